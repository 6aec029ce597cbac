/*
 * Feeds SDL events into the engine's input queue and lifecycle calls. Pump drains the pending
 * events through Handle, which picks a handler by event type; handlers queue touches, keys and
 * scrolls, or set flags read later through Pump's result and the accessors. Button flags and a
 * table of finger slots carry the state that ties a press to its moves and release. Positions are
 * flipped on the way, because SDL counts y downwards and the engine upwards.
 */
#include "engine/platform_sdl/WindowInput.h"

#include <SDL.h>

#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "engine/services/Application.h"
#include "engine/services/Prefs.h"

namespace {
// Window units differ from drawable pixels on high-density displays: with an 800x600 window and a
// 1600x1200 drawable, (100, 50) becomes (200, 1100). A window size of zero uses a scale of 1
// instead of dividing by it.
Vector2 ToScreen(SDL_Window* w, float wx, float wy) {
    if (!w) return {wx, static_cast<float>(Screen::height()) - wy};
    int ww = 0, wh = 0, dw = 0, dh = 0;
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
        // -1 marks a free slot; the key is only meaningful while the slot is taken.
        fingerIds_[i] = -1;
        fingerKeys_[i] = 0;
    }
}

bool WindowInput::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    // The flag is cleared once copied, so one quit request makes one Pump return false.
    bool keepRunning = !quit_;
    quit_ = false;
    return keepRunning;
}

void WindowInput::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: controllersChanged_ = true; break;
        case SDL_WINDOWEVENT: OnWindowEvent(e); break;
        case SDL_KEYDOWN: OnKey(e); break;
        case SDL_MOUSEBUTTONDOWN: OnMouseButton(e, true); break;
        case SDL_MOUSEBUTTONUP: OnMouseButton(e, false); break;
        case SDL_MOUSEMOTION: OnMouseMotion(e); break;
        case SDL_MOUSEWHEEL: Input::QueueScroll(static_cast<float>(e.wheel.y)); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: OnFinger(e); break;
        default: break;
    }
}

void WindowInput::OnWindowEvent(const SDL_Event& e) {
    const auto ev = e.window.event;
    if (ev == SDL_WINDOWEVENT_FOCUS_LOST || ev == SDL_WINDOWEVENT_MINIMIZED || ev == SDL_WINDOWEVENT_HIDDEN) {
        // One action can raise several of these events, such as losing focus and then being
        // hidden; paused_ lets only the first flush and notify.
        if (!paused_) {
            Prefs::Flush();  // going to the background
            Application::NotifyLifecycle(ev == SDL_WINDOWEVENT_FOCUS_LOST ? AppLifecycle::FocusLost
                                                                          : AppLifecycle::Background);
        }
        paused_ = true;
    } else if (ev == SDL_WINDOWEVENT_FOCUS_GAINED || ev == SDL_WINDOWEVENT_RESTORED || ev == SDL_WINDOWEVENT_SHOWN) {
        paused_ = false;
    }
}

void WindowInput::OnKey(const SDL_Event& e) {
    // Dropping repeats leaves one queued key per press and stops a held F11 from toggling back and
    // forth.
    if (e.key.repeat) return;
    SDL_Keycode k = e.key.keysym.sym;
    if (k == SDLK_ESCAPE && escapeQuits_) quit_ = true;
    if (k == SDLK_F11 && window_) {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    Input::QueueKey(SDL_GetKeyName(k));
}

void WindowInput::QueuePinch(Phase phase, float x, float y) {
    const Vector2 p(x, y);
    // On an 800x600 screen, (500, 400) mirrors to (300, 200).
    const Vector2 mirrored = Vector2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) - p;
    switch (phase) {
        case Phase::Down:
            Input::QueueTouchDown(0, p);
            Input::QueueTouchDown(1, mirrored);
            break;
        case Phase::Move:
            Input::QueueTouchMove(0, p);
            Input::QueueTouchMove(1, mirrored);
            break;
        case Phase::Up:
            Input::QueueTouchUp(0, p);
            Input::QueueTouchUp(1, mirrored);
            break;
    }
}

void WindowInput::OnMouseButton(const SDL_Event& e, bool down) {
    if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry it
    const Vector2 p = ToScreen(window_, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
    // Comparing with the stored state drops a repeated press or a release without a press, so
    // downs and ups alternate for each button.
    if (e.button.button == SDL_BUTTON_LEFT && down != mouseDown_) {
        mouseDown_ = down;
        if (down)
            Input::QueueTouchDown(0, p);
        else
            Input::QueueTouchUp(0, p);
    } else if (e.button.button == SDL_BUTTON_RIGHT && down != rightDown_) {
        // Right drag: two fingers mirrored around the screen centre (pinch).
        rightDown_ = down;
        QueuePinch(down ? Phase::Down : Phase::Up, p.x, p.y);
    }
}

void WindowInput::OnMouseMotion(const SDL_Event& e) {
    if (e.motion.which == SDL_TOUCH_MOUSEID) return;
    const Vector2 p = ToScreen(window_, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
    if (mouseDown_) Input::QueueTouchMove(0, p);
    if (rightDown_) QueuePinch(Phase::Move, p.x, p.y);
}

void WindowInput::OnFinger(const SDL_Event& e) {
    // SDL finger ids are large numbers; the game sees 0, 1, 2... in press order.
    const long long key = static_cast<long long>(e.tfinger.fingerId);
    // A known finger keeps its slot. A new press takes the lowest free one, so if touch 0 lifts
    // while 1 stays down, the next press becomes 0.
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
    // No slot means a seventeenth finger at once, or a move or release whose press was not
    // recorded; the event is ignored.
    if (slot < 0) return;
    // SDL gives finger positions as fractions from 0 to 1, so they scale by the screen size
    // directly, without ToScreen.
    const Vector2 p(e.tfinger.x * static_cast<float>(Screen::width()),
                    (1.0f - e.tfinger.y) * static_cast<float>(Screen::height()));
    if (e.type == SDL_FINGERDOWN) Input::QueueTouchDown(slot, p);
    if (e.type == SDL_FINGERMOTION) Input::QueueTouchMove(slot, p);
    if (e.type == SDL_FINGERUP) {
        Input::QueueTouchUp(slot, p);
        fingerIds_[slot] = -1;
    }
}
