#include "engine/ui/UiSystem.h"

#include "engine/core/Input.h"
#include "engine/render/RenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

UiSystem::UiSystem(RenderDevice* device) : device_(device), text_(std::make_unique<TextRenderer>()) {}

UiSystem::~UiSystem() = default;  // the TextRenderer frees its textures on their device

void UiSystem::SetDevice(RenderDevice* device) {
    if (device == device_) return;
    // Cached text textures belong to the old device.
    text_->ReleaseTextures();
    device_ = device;
}

RenderDevice* UiSystem::device() const {
    if (device_) return device_;
    World* w = World::CurrentOrNull();
    RenderSystem* rs = w ? w->GetSystem<RenderSystem>() : nullptr;
    return rs ? rs->device() : nullptr;
}

void UiSystem::PostLateUpdate() { Canvas::ForceUpdateCanvases(); }

void UiSystem::BuildDrawList(UiDrawList& out) {
    out.Clear();
    out.screenWidth = Screen::width();
    out.screenHeight = Screen::height();
    std::vector<UiTreeEntry> entries;
    for (Canvas* root : Canvas::SortedDrawRoots()) {
        entries.clear();
        CollectCanvasGraphics(root, entries);
        for (const UiTreeEntry& e : entries)
            if (e.alpha > 0) e.graphic->Draw(out, e.alpha);
    }
}

void UiSystem::Render() {
    // Nothing is drawn (a headless run between screenshots): no draw list. Labels lay
    // themselves out when asked (hit tests, links, sizes), so nothing depends on it.
    RenderDevice* dev = device();
    if (!dev || !dev->InFrame()) return;
    BuildDrawList(list_);
    for (const UiDrawList::Command& c : list_.order) {
        if (!c.text) {
            dev->DrawUiQuad(list_.quads[static_cast<size_t>(c.index)]);
            continue;
        }
        const UiTextDraw& t = list_.texts[static_cast<size_t>(c.index)];
        text_->Draw(*dev, t.text, t.style, t.rect, &t.sprites, t.alpha);
    }
}

void UiSystem::EndFrame() { text_->EndFrame(); }
