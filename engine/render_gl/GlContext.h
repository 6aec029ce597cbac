#pragma once
// A window with an OpenGL context (SDL2). Desktop builds get GL 3.3 core; `gles`
// asks for a GLES 3.0 context instead (what phones and WebGL2 offer). With
// `offscreen` SDL's offscreen video driver renders through EGL with no display at all
// (Mesa's llvmpipe on a machine without a GPU), for headless screenshots and tests.
#include <memory>
#include <string>

struct SDL_Window;

struct GlContextDesc {
    int width = 540;
    int height = 960;
    std::string title = "Roundup";
    bool resizable = true;
    bool highDpi = true;
    bool hidden = false;
    bool offscreen = false;  // must be chosen before SDL's video starts in this process
    bool gles = false;
    bool vsync = true;
};

class GlContext {
public:
    // Opens the window and context and makes it current; null with a reason on failure.
    [[nodiscard]] static std::unique_ptr<GlContext> Create(const GlContextDesc& desc, std::string* error = nullptr);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void MakeCurrent();
    void Present();  // swaps buffers; read pixels before this
    // Size of the framebuffer in pixels (larger than the window on high-DPI screens).
    void DrawableSize(int& width, int& height) const;
    void WindowSize(int& width, int& height) const;
    void SetVsync(bool on);
    bool IsGles() const { return gles; }
    bool IsOffscreen() const { return offscreen; }
    const std::string& Version() const { return version; }    // GL_VERSION
    const std::string& Renderer() const { return renderer; }  // GL_RENDERER
    SDL_Window* Window() const { return window; }              // for the engine's input layer

private:
    GlContext() = default;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    bool gles = false;
    bool offscreen = false;
    std::string version, renderer;
};
