#pragma once
// The one set of interface building blocks the game's scenes are made of (canvas units
// of the 1080-unit short side; see ScreenLayout). One set, so a panel built by the HUD,
// the shop or a mini-game behaves the same: boxes are centred on their pivot, panels
// take presses unless told otherwise, and labels shrink to fit instead of spilling.
#include <string>

#include "engine/core/Math.h"

class Transform;
class RectTransform;
class UiImage;
class TextLabel;
class Canvas;

namespace UiKit {

// Canvases drawn over the main one, lowest first: the coin counter (over the end
// screens, which coins fly out of), the panels that dim the game (pause, settings, a
// content error: over the counter too), the scene transition over everything.
enum Layer : int { kCoinLayer = 1, kPanelLayer = 2, kTransitionLayer = 10 };
// Gives rt a nested canvas of its own, drawn and hit-tested at that layer.
Canvas* Raise(RectTransform* rt, Layer layer);

// A rectangle of `size` whose centre sits `pos` from the anchor point.
RectTransform* Box(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size);
// A rectangle filling its parent.
RectTransform* Fill(const std::string& name, Transform* parent);

// Panels are hit-test targets by default: a press on a HUD panel is a press on the
// interface, not on the arena below it. Decorations inside a panel pass false.
UiImage* Paint(RectTransform* rt, Color c, float cornerRadius = 0, bool raycast = true);

// A single-line label that never takes presses and shrinks (down to 40 %) rather than
// overflow its rectangle. Multi-line text sets enableWordWrapping itself.
TextLabel* Write(RectTransform* rt, const std::string& text, float size, Color c);

}  // namespace UiKit
