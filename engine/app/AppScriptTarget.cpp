/*
 * Turns an input script's steps into calls on the running engine: points are looked up through the
 * main camera and the scene's objects, while touches and keys are queued on Input. RunHeadless
 * hands this target to the script player before each world frame, so input queued here precedes
 * that frame.
 */
#include "engine/app/AppScriptTarget.h"

#include <SDL.h>

#include <nlohmann/json.hpp>

#include "engine/app/AppHost.h"
#include "engine/app/EngineSetup.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/headless/EventStream.h"
#include "engine/services/Application.h"
#include "engine/scene/Camera.h"

std::optional<glm::vec2> AppScriptTarget::WorldToScreen(float x, float z) {
    Camera* cam = Camera::main();
    if (!cam) return std::nullopt;
    Vector3 s = cam->WorldToScreenPoint({x, 0.1f, z});
    return glm::vec2(s.x, s.y);
}

std::optional<glm::vec2> AppScriptTarget::FindObjectPosition(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    if (!go) return std::nullopt;
    Vector3 p = go->transform()->position();
    // The ground-plane pair that WorldToScreen takes; height is dropped, so an object at (2, 5, 3)
    // gives (2, 3), which projects from (2, 0.1, 3).
    return glm::vec2(p.x, p.z);
}

glm::vec2 AppScriptTarget::ScreenCenter() { return {Screen::width() * 0.5f, Screen::height() * 0.5f}; }

bool AppScriptTarget::ClickButton(const std::string& name) { return EngineClickButton(name); }

bool AppScriptTarget::PressKey(const std::string& name) {
    // A name SDL doesn't know is refused before anything is queued, so the caller gets false.
    if (SDL_GetKeyFromName(name.c_str()) == SDLK_UNKNOWN) return false;
    Input::QueueKey(name);
    return true;
}

void AppScriptTarget::Dump() {
    if (events_ && hooks_) events_->State(StateLine(*hooks_));
}

void AppScriptTarget::TouchDown(int id, glm::vec2 s) { Input::QueueTouchDown(id, {s.x, s.y}); }
void AppScriptTarget::TouchMove(int id, glm::vec2 s) { Input::QueueTouchMove(id, {s.x, s.y}); }
void AppScriptTarget::TouchUp(int id, glm::vec2 s) { Input::QueueTouchUp(id, {s.x, s.y}); }
bool AppScriptTarget::DrawAllowed() { return hooks_ && hooks_->DrawAllowed(); }
uint64_t AppScriptTarget::EventCount(const std::string& type) { return events_ ? events_->Count(type) : 0; }
void AppScriptTarget::Quit() { Application::Quit(); }
