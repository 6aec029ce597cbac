#include "engine/app/EngineSetup.h"

#include <SDL.h>

#include "engine/core/Input.h"
#include "engine/core/TextGuard.h"
#include "engine/core/World.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Application.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/physics/Physics.h"
#include "engine/rope/RopeSystem.h"
#include "engine/ui/Ui.h"

RenderSystem* InstallEngineSystems(World& world, std::unique_ptr<RenderDevice> device) {
    world.AddSystem<TweenSystem>();
    world.AddSystem<PhysicsWorld>();
    world.AddSystem<RopeSystem>();
    RenderSystem* render = world.AddSystem<RenderSystem>(std::move(device));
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
    if (c.name != name) {
        Log::Warn("click " + Quoted(name) + ": covered by " + Quoted(c.name) + ", which took the press");
        return false;
    }
    return true;
}

namespace {
Vector2 ToScreen(SDL_Window* w, float wx, float wy) {
    int ww, wh, dw, dh;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    // Engine screen points have their origin at the bottom-left.
    return {wx * sx, static_cast<float>(dh) - wy * sy};
}
}  // namespace

WindowInput::WindowInput(SDL_Window* window) : window_(window) {
    for (int i = 0; i < 16; ++i) {
        fingerIds_[i] = -1;
        fingerKeys_[i] = 0;
    }
}

bool WindowInput::Pump() {
    SDL_Event e;
    bool keepRunning = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: keepRunning = false; break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED: controllersChanged_ = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                    e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    if (!paused_) {
                        Prefs::Flush();  // going to the background
                        Application::NotifyLifecycle(e.window.event == SDL_WINDOWEVENT_FOCUS_LOST
                                                         ? AppLifecycle::FocusLost
                                                         : AppLifecycle::Background);
                    }
                    paused_ = true;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                           e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
                    paused_ = false;
                }
                break;
            case SDL_KEYDOWN: {
                if (e.key.repeat) break;
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE && escapeQuits_) keepRunning = false;
                if (k == SDLK_F11) {
                    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                }
                Input::QueueKey(SDL_GetKeyName(k));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown_ = true;
                    Input::QueueTouchDown(0, ToScreen(window_, e.button.x, e.button.y));
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    // Right drag: two fingers mirrored around the screen centre (pinch).
                    rightDown_ = true;
                    Vector2 p = ToScreen(window_, e.button.x, e.button.y);
                    Vector2 c(Screen::width() * 0.5f, Screen::height() * 0.5f);
                    Input::QueueTouchDown(0, p);
                    Input::QueueTouchDown(1, 2.0f * c - p);
                }
                break;
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Vector2 p = ToScreen(window_, e.motion.x, e.motion.y);
                if (mouseDown_) Input::QueueTouchMove(0, p);
                if (rightDown_) {
                    Vector2 c(Screen::width() * 0.5f, Screen::height() * 0.5f);
                    Input::QueueTouchMove(0, p);
                    Input::QueueTouchMove(1, 2.0f * c - p);
                }
                break;
            }
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    Input::QueueTouchUp(0, ToScreen(window_, e.button.x, e.button.y));
                } else if (e.button.button == SDL_BUTTON_RIGHT && rightDown_) {
                    rightDown_ = false;
                    Vector2 p = ToScreen(window_, e.button.x, e.button.y);
                    Vector2 c(Screen::width() * 0.5f, Screen::height() * 0.5f);
                    Input::QueueTouchUp(0, p);
                    Input::QueueTouchUp(1, 2.0f * c - p);
                }
                break;
            case SDL_MOUSEWHEEL: Input::QueueScroll(static_cast<float>(e.wheel.y)); break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL finger ids are large numbers; the game sees 0, 1, 2... in press order.
                long long key = static_cast<long long>(e.tfinger.fingerId);
                int slot = -1;
                for (int i = 0; i < 16; ++i)
                    if (fingerIds_[i] >= 0 && fingerKeys_[i] == key) slot = i;
                if (slot < 0 && e.type == SDL_FINGERDOWN) {
                    for (int i = 0; i < 16 && slot < 0; ++i)
                        if (fingerIds_[i] < 0) {
                            slot = i;
                            fingerIds_[i] = i;
                            fingerKeys_[i] = key;
                        }
                }
                if (slot < 0) break;
                Vector2 p(e.tfinger.x * static_cast<float>(Screen::width()),
                          (1.0f - e.tfinger.y) * static_cast<float>(Screen::height()));
                if (e.type == SDL_FINGERDOWN) Input::QueueTouchDown(slot, p);
                if (e.type == SDL_FINGERMOTION) Input::QueueTouchMove(slot, p);
                if (e.type == SDL_FINGERUP) {
                    Input::QueueTouchUp(slot, p);
                    fingerIds_[slot] = -1;
                }
                break;
            }
            default: break;
        }
    }
    return keepRunning;
}
