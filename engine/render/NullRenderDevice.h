#pragma once
// A renderer that draws nothing: it validates and counts every submission exactly as the
// GL back-end would see them, for tests and headless runs.
#include "engine/render/RenderDevice.h"

class NullRenderDevice final : public RenderDevice {
public:
    NullRenderDevice() = default;
    ~NullRenderDevice() override;
    const char* Name() const override { return "null"; }
    bool ShowsPixels() const override { return false; }
    bool ReadPixels(Image& out) override;  // always false: there are no pixels
    int FramesSubmitted() const { return framesSubmitted; }

protected:
    bool OnCreateMesh(uint32_t, const Mesh&, bool) override { return true; }
    bool OnUpdateMesh(uint32_t, const Mesh&) override { return true; }
    void OnDestroyMesh(uint32_t) override {}
    bool OnCreateTexture(uint32_t, const Image&, const TextureOptions&) override { return true; }
    bool OnUpdateTexture(uint32_t, const Image&) override { return true; }
    void OnDestroyTexture(uint32_t) override {}
    void Submit(const FrameData& frame, FrameStats& stats) override;

private:
    int framesSubmitted = 0;
};
