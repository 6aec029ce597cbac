#pragma once
// Wires the engine's systems into a World in their frame order, and the few engine
// services the app loop needs from modules above core.
#include <memory>
#include <string>

class World;
class RenderDevice;
class RenderSystem;

// Adds every engine system (tweens, physics, rope, cameras, interface, renderer).
RenderSystem* InstallEngineSystems(World& world, std::unique_ptr<RenderDevice> device);

// Presses and releases the named button at its centre through the real hit test.
// False when there is no such active button or something covers its centre.
bool EngineClickButton(const std::string& name);

struct SDL_Window;
// SDL events to the engine: mouse as touch 0, fingers, keys, window focus.
class WindowInput {
public:
    explicit WindowInput(SDL_Window* window);
    // Handles pending events; false when the program should quit.
    bool Pump();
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
    SDL_Window* window_;
    bool paused_ = false;
    bool controllersChanged_ = false;
    bool escapeQuits_ = true;
    bool mouseDown_ = false, rightDown_ = false;
    int fingerIds_[16];
    long long fingerKeys_[16];
};
