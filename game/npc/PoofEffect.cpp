/*
 * Places one-shot effects in the scene at a given position and scale. Awake claims the shared
 * instance and fills in the templates that were not set; the two public methods then pass their
 * own template to one common helper.
 */
#include "game/npc/PoofEffect.h"

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/services/Log.h"

namespace {
void Spawn(const std::shared_ptr<const Template>& effect, const char* what, Vector3 position, float scale) {
    if (!effect) {
        Log::Warn(std::string("PoofEffect: no ") + what + " effect to spawn");
        return;
    }
    if (GameObject* go = Instantiate(*effect, position, Quat::Identity())) go->transform()->SetLocalScale(Vector3(scale));
}

std::shared_ptr<const Template> Registered(const char* path) {
    TemplateResult r = Resources::Load(path);
    return r.value;
}
}  // namespace

void PoofEffect::Awake() {
    if (instance && instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    // A failed lookup leaves the pointer empty, and Spawn then logs a warning instead of creating
    // anything.
    if (!poofEffect) poofEffect = Registered("Effects/Poof");
    if (!evilEffect) evilEffect = Registered("Effects/Evil");
}

void PoofEffect::SpawnPoof(Vector3 position, float scale) { Spawn(poofEffect, "poof", position, scale); }

void PoofEffect::SpawnEvil(Vector3 position, float scale) { Spawn(evilEffect, "evil", position, scale); }
