// SDL events as the game sees them after one frame: the mouse as touch 0, a right drag
// as a mirrored pinch, fingers in press order with their slots reused, keys and quit.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/platform_sdl/WindowInput.h"

namespace {
SDL_Event Mouse(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

// "id phase x y" for each touch after one frame.
std::vector<std::string> TouchesAfter(World& world, WindowInput& in, const std::vector<SDL_Event>& events) {
    for (const SDL_Event& e : events) in.Handle(e);
    world.RunFrame(1.0f / 60.0f);
    std::vector<std::string> out;
    for (const Touch& t : Input::touches())
        out.push_back(std::to_string(t.fingerId) + " " + std::to_string(static_cast<int>(t.phase)) + " " +
                      std::to_string(static_cast<int>(t.position.x)) + " " +
                      std::to_string(static_cast<int>(t.position.y)));
    return out;
}
}  // namespace

TEST(WindowInput, MouseFingersAndKeysReachTheGameAsTouchesAndKeyNames) {
    Screen::Set(1080, 1920);
    World world;
    WindowInput in(nullptr);  // window points are screen pixels, y down
    const std::string began = std::to_string(static_cast<int>(TouchPhase::Began));
    const std::string moved = std::to_string(static_cast<int>(TouchPhase::Moved));
    const std::string ended = std::to_string(static_cast<int>(TouchPhase::Ended));

    EXPECT_EQ(TouchesAfter(world, in, {Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200)}),
              std::vector<std::string>{"0 " + began + " 100 1720"});
    EXPECT_EQ(TouchesAfter(world, in, {Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 200)}),
              std::vector<std::string>{"0 " + ended + " 100 1720"});
    TouchesAfter(world, in, {});

    // A right drag is two fingers mirrored around the centre: they move apart together.
    EXPECT_EQ(TouchesAfter(world, in, {Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 440, 860)}),
              (std::vector<std::string>{"0 " + began + " 440 1060", "1 " + began + " 640 860"}));
    EXPECT_EQ(TouchesAfter(world, in, {Mouse(SDL_MOUSEMOTION, 0, 340, 760)}),
              (std::vector<std::string>{"0 " + moved + " 340 1160", "1 " + moved + " 740 760"}));
    EXPECT_EQ(TouchesAfter(world, in, {Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 340, 760)}),
              (std::vector<std::string>{"0 " + ended + " 340 1160", "1 " + ended + " 740 760"}));
    TouchesAfter(world, in, {});

    // Fingers: SDL's ids become 0, 1 in press order; a freed slot is taken again.
    EXPECT_EQ(TouchesAfter(world, in, {Finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f), Finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f)}),
              (std::vector<std::string>{"0 " + began + " 540 1440", "1 " + began + " 270 960"}));
    TouchesAfter(world, in, {Finger(SDL_FINGERUP, 9001, 0.5f, 0.25f)});
    const auto again = TouchesAfter(world, in, {Finger(SDL_FINGERDOWN, 5, 0.0f, 0.0f)});
    EXPECT_NE(std::find(again.begin(), again.end(), "0 " + began + " 0 1920"), again.end());

    // Keys by SDL name; Escape quits unless turned off; F11 without a window is harmless.
    in.Handle(Key(SDLK_m));
    in.Handle(Key(SDLK_F11));
    world.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(Input::GetKeyDown("M"));
    EXPECT_TRUE(in.Pump());
    in.SetEscapeQuits(false);
    in.Handle(Key(SDLK_ESCAPE));
    EXPECT_TRUE(in.Pump());
    in.SetEscapeQuits(true);
    in.Handle(Key(SDLK_ESCAPE));
    EXPECT_FALSE(in.Pump());
}
