#pragma once
// The interface pass of the frame: layouts and rectangles are brought up to date after
// LateUpdate, and the canvases are drawn over the 3D scene at the render stage, inside
// the frame the RenderSystem (order 800) opened and ends at the end-of-frame stage.
//
// Device: the one given to SetDevice, else the World's RenderSystem's. Cached text
// textures live on that device, so it must outlive this system or be replaced with
// SetDevice(nullptr) first (the World tears systems down from the highest order, so a
// RenderSystem's device outlives the UiSystem).
#include <memory>

#include "engine/core/World.h"
#include "engine/render/TextRenderer.h"
#include "engine/ui/Graphic.h"

class RenderDevice;

class UiSystem : public EngineSystem {
public:
    static constexpr int kOrder = 900;  // after the 3D pass

    // device may be null (or set later): the walk still runs, nothing is submitted.
    explicit UiSystem(RenderDevice* device = nullptr);
    ~UiSystem() override;
    int order() const override { return kOrder; }

    void SetDevice(RenderDevice* device);
    RenderDevice* device() const;  // the device drawn on, or null
    TextRenderer& text() { return *text_; }

    void PostLateUpdate() override;  // layouts, rectangles
    void Render() override;          // canvases in sort order, within the device's frame
    void EndFrame() override;        // frees text textures not drawn lately

    // Walks every canvas and records what it draws (no device needed).
    void BuildDrawList(UiDrawList& out);
    // What the last Render recorded.
    const UiDrawList& lastDrawList() const { return list_; }

private:
    RenderDevice* device_;
    std::unique_ptr<TextRenderer> text_;
    UiDrawList list_;
};
