/*
 * Links a component to its owner and to World::Current(), which runs the enable and disable
 * callbacks and the routines once the checks here pass. A component without an owner has a null
 * transform and starts no routines. Type numbers for ComponentCast's tables are also handed out
 * here.
 */
#include "engine/core/Component.h"

#include <typeindex>
#include <unordered_map>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

Component::~Component() = default;

int component_cast_detail::TypeNumber(const std::type_info& type) {
    static std::unordered_map<std::type_index, int> numbers;
    // size() is read before the insert, so the first type gets 0 and the next 1; a known type
    // keeps its number.
    auto [it, added] = numbers.try_emplace(std::type_index(type), static_cast<int>(numbers.size()));
    return it->second;
}

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!owner_ || IsDestroying()) return;
    if (on) {
        if (awoken_ && owner_->activeInHierarchy()) World::Current().CallEnable(this);
    } else {
        World::Current().CallDisable(this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && !IsDestroying() && owner_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // enabled_ is not tested, so a disabled component can still start routines.
    if (!owner_ || IsDestroying() || !owner_->activeInHierarchy()) {
        CoreWarn("routine not started: object '" + (owner_ ? owner_->name : std::string("?")) + "' is inactive");
        return {};
    }
    return RoutineHandle(World::Current().routines().Start(this, std::move(routine)));
}

void Component::StopRoutine(const RoutineHandle& h) {
    if (auto s = h.lock()) World::Current().routines().Stop(s);
}

void Component::StopAllRoutines() { World::Current().routines().StopAllOf(this); }
