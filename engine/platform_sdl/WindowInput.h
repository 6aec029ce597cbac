#pragma once
// SDL events to the engine: the mouse as touch 0 (a right drag as a pinch of two
// fingers mirrored around the screen centre, the wheel as a scroll), fingers as
// touches 0, 1, 2... in press order, keys by SDL name, window focus and visibility.
struct SDL_Window;
union SDL_Event;

class WindowInput {
public:
    // window: the one whose pixels touches are in; null maps window points 1:1.
    explicit WindowInput(SDL_Window* window);
    // Handles pending events; false when the program should quit.
    bool Pump();
    // One event (Pump's step; tests feed events here).
    void Handle(const SDL_Event& e);
    bool quitRequested() const { return quit_; }
    bool paused() const { return paused_; }
    // True once after a game controller was connected or removed.
    bool TakeControllersChanged() {
        bool c = controllersChanged_;
        controllersChanged_ = false;
        return c;
    }
    // Escape quits unless turned off (in a browser tab, where quitting means nothing).
    void SetEscapeQuits(bool on) { escapeQuits_ = on; }

private:
    enum class Phase { Down, Move, Up };
    void OnWindowEvent(const SDL_Event& e);
    void OnKey(const SDL_Event& e);
    void OnMouseButton(const SDL_Event& e, bool down);
    void OnMouseMotion(const SDL_Event& e);
    void OnFinger(const SDL_Event& e);
    // Touch 0 at p and touch 1 mirrored around the screen centre.
    static void QueuePinch(Phase phase, float x, float y);

    SDL_Window* window_;
    bool quit_ = false;
    bool paused_ = false;
    bool controllersChanged_ = false;
    bool escapeQuits_ = true;
    bool mouseDown_ = false, rightDown_ = false;
    int fingerIds_[16];
    long long fingerKeys_[16];
};
