#pragma once
// Wires the engine's systems into a World in their frame order, and the few engine
// services the app loop needs from modules above core. (The window's input is
// engine/platform_sdl/WindowInput.h.)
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
