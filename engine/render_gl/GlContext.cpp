#include "engine/render_gl/GlContext.h"

#include "engine/core/Diagnostics.h"
#include "engine/render_gl/GlFunctions.h"

#include <SDL.h>

#include <cstring>

namespace {
// Video and the GL driver stay loaded for the rest of the process once a context was
// made (the app's SDL_Quit ends them): reloading Mesa for every window is slow, and its
// allocations become unreachable (leaks under LeakSanitizer) each time it is unloaded.
bool videoHeld = false;
bool driverHeld = false;
}  // namespace

std::unique_ptr<GlContext> GlContext::Create(const GlContextDesc& desc, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GlContext> {
        CoreError("GlContext: " + why);
        if (error) *error = why;
        return nullptr;
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO)) videoHeld = driverHeld = false;  // someone called SDL_Quit
    if (!videoHeld) {
        // The driver is fixed when video starts; an explicit offscreen request beats
        // SDL_VIDEODRIVER in the environment.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            if (desc.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("video init failed: ") + SDL_GetError());
        videoHeld = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool isOffscreen = driver && std::strcmp(driver, "offscreen") == 0;
    if (desc.offscreen && !isOffscreen)
        return fail(std::string("offscreen rendering asked for, but video already runs on '") + (driver ? driver : "?") + "'");

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, desc.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, desc.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // Multisampling is done in the renderer's own framebuffer, so quality can change live.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    if (!driverHeld) driverHeld = SDL_GL_LoadLibrary(nullptr) == 0;

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    const int w = desc.width > 0 ? desc.width : 540, h = desc.height > 0 ? desc.height : 960;
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) return fail(std::string("window creation failed: ") + SDL_GetError());
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
        std::string why = std::string(desc.gles ? "GLES 3.0" : "GL 3.3 core") + " context creation failed: " + SDL_GetError();
        SDL_DestroyWindow(window);
        return fail(why);
    }
    std::unique_ptr<GlContext> c(new GlContext());
    c->window = window;
    c->context = ctx;
    c->gles = desc.gles;
    c->offscreen = isOffscreen;
    SDL_GL_MakeCurrent(window, ctx);
    std::string missing;
    if (!LoadGlFunctions(&missing)) return fail("GL entry points missing: " + missing);
    auto str = [](GLenum e) {
        const GLubyte* s = gl.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    c->version = str(GL_VERSION);
    c->renderer = str(GL_RENDERER);
    c->SetVsync(desc.vsync && !isOffscreen);
    CoreLog(0, "GlContext: " + c->version + " on " + c->renderer + (isOffscreen ? " (offscreen)" : ""));
    return c;
}

GlContext::~GlContext() {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    if (window) SDL_DestroyWindow(window);
}

void GlContext::MakeCurrent() { SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)); }

void GlContext::Present() { SDL_GL_SwapWindow(window); }

void GlContext::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window, &width, &height); }

void GlContext::WindowSize(int& width, int& height) const { SDL_GetWindowSize(window, &width, &height); }

void GlContext::SetVsync(bool on) {
    // Adaptive vsync first where offered, then plain.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}
