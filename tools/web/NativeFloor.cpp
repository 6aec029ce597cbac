// What every frame costs natively before any game: a window the game's size, cleared,
// shown and waited for (glFinish), as the game's --uncapped frame ends. The web bench
// sets it against the browser's own floor, so the game's share of each side is known.
// Usage: native-floor WIDTH HEIGHT [FRAMES]; prints the mean ms a frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using FinishFn = void (*)();
constexpr unsigned kColorBit = 0x4000, kDepthBit = 0x100;
}  // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 0, h = argc > 2 ? std::atoi(argv[2]) : 0;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 600;
    if (w <= 0 || h <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: native-floor WIDTH HEIGHT [FRAMES]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "native-floor: %s\n", SDL_GetError());
        return 1;
    }
    // The game's context: GL 3.3 core, a 24-bit depth buffer, no vertical sync.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, w, h, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
    if (!context || !clearColor || !clear || !finish) {
        std::fprintf(stderr, "native-floor: no GL 3.3 context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    const int warm = 60;
    Uint64 start = 0;
    for (int n = 0; n < warm + frames; ++n) {
        if (n == warm) start = SDL_GetPerformanceCounter();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        clearColor(static_cast<float>(n % 2), 0.5f, 0.2f, 1.0f);
        clear(kColorBit | kDepthBit);
        SDL_GL_SwapWindow(window);
        finish();
    }
    const double ms = 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) /
                      static_cast<double>(SDL_GetPerformanceFrequency()) / frames;
    std::printf("%.3f\n", ms);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
