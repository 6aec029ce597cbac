#pragma once
// Engine-internal: the walk over a canvas's tree in drawing order, shared by the hit
// tester and the draw pass so both agree on what is on top.
#include <vector>

class Canvas;
class Graphic;

struct UiTreeEntry {
    Graphic* graphic;
    float alpha;         // product of the canvas-group alphas above it
    bool raycastable;    // no group above it has blocksRaycasts off
    bool interactable;   // no group above it has interactable off
};

// Graphics under a drawing root (a root canvas or an overriding nested one) in drawing
// order, bottom first. Rectangles are synced on the way down. Inactive objects and
// disabled graphics are left out; nested overriding canvases are walked on their own.
void CollectCanvasGraphics(Canvas* drawRoot, std::vector<UiTreeEntry>& out);
