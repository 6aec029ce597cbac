/*
 * Builds the engine's part of a world and lets a caller press a button by name, with each way a
 * click can fail logged as its own warning.
 */
#include "engine/app/EngineSetup.h"

#include "engine/core/TextGuard.h"
#include "engine/core/World.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"
#include "engine/physics/Physics.h"
#include "engine/rope/RopeSystem.h"
#include "engine/ui/Ui.h"

RenderSystem* InstallEngineSystems(World& world, std::unique_ptr<RenderDevice> device) {
    world.AddSystem<TweenSystem>();
    world.AddSystem<PhysicsWorld>();
    world.AddSystem<RopeSystem>();
    RenderSystem* render = world.AddSystem<RenderSystem>(std::move(device));
    // The device now belongs to the render system, so it is reached through render; this must come
    // after the line above.
    world.AddSystem<UiSystem>(render->device());
    Sprites::RegisterProcedural(*render->device());
    return render;
}

bool EngineClickButton(const std::string& name) {
    EventSystem* es = EventSystem::current();
    if (!es) {
        Log::Warn("click " + Quoted(name) + ": the scene has no event system");
        return false;
    }
    UiClick c = es->ClickObject(name);
    if (!c.clicked) {
        Log::Warn("click " + Quoted(name) + ": no such active button");
        return false;
    }
    // False does not mean nothing happened: the covering object has already taken the press.
    if (c.name != name) {
        Log::Warn("click " + Quoted(name) + ": covered by " + Quoted(c.name) + ", which took the press");
        return false;
    }
    return true;
}
