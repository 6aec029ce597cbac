#pragma once
// The OpenGL back-end (GL 3.3 core or GLES 3.0). Renders a recorded frame in passes:
// opaque meshes, outlines, blob shadows, line ribbons, transparent meshes (back to
// front), particles, world-space interface meshes, then the interface quads in order.
// Opaque static meshes are merged into batches of one draw call each (the outline
// shells of a batch take one more), and the interface's small images share atlas
// pages, so a busy frame costs a handful of calls, not one per object.
// With multisampling or a viewport that differs from the window, the frame is drawn
// into the device's own framebuffer and copied to the window afterwards.
#include "engine/render/RenderDevice.h"

#include <memory>
#include <string>

class GlContext;

class GlRenderDevice final : public RenderDevice {
public:
    // Builds the programs on the context (which must outlive the device and be current);
    // null with a reason when a shader does not compile or GL is unusable. With
    // checkEveryCall every GL call is followed by an error check (see GlFunctions.h).
    [[nodiscard]] static std::unique_ptr<GlRenderDevice> Create(GlContext& context, std::string* error = nullptr,
                                                                bool checkEveryCall = false);
    ~GlRenderDevice() override;

    const char* Name() const override { return "gl"; }
    bool ReadPixels(Image& out) override;
    void Finish() override;
    void Flush() override;
    int MaxMsaaSamples() const;

protected:
    bool OnCreateMesh(uint32_t slot, const Mesh& mesh, bool dynamic) override;
    bool OnUpdateMesh(uint32_t slot, const Mesh& mesh) override;
    void OnDestroyMesh(uint32_t slot) override;
    bool OnCreateTexture(uint32_t slot, const Image& image, const TextureOptions& options) override;
    bool OnUpdateTexture(uint32_t slot, const Image& image) override;
    void OnDestroyTexture(uint32_t slot) override;
    void Submit(const FrameData& frame, FrameStats& stats) override;

private:
    struct Impl;
    explicit GlRenderDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
