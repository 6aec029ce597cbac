#pragma once
// Interface images drawn by code (no image files): RGBA, straight alpha, antialiased.
// Sizes are in pixels and clamped to 4..2048. Single-colour icons are white unless a
// colour is given, so they can be tinted by the quad colour.
#include "engine/core/Math.h"
#include "engine/render/Image.h"

enum class SpriteIcon {
    Star,
    RopeLoop,
    HandPointer,  // a pointing hand with a dark outline, for the tutorial
    Alert,        // a warning triangle with an exclamation mark cut out
    Check,
    Cross,
    Lock,
    Gear,  // eight teeth round a disc with a hole, for settings
};

namespace ProceduralSprites {
// Gold coin: rim, shaded face and an embossed star.
Image Coin(int size = 128);
// Rounded rectangle for 9-slicing: the corners fit in `radius` pixels from each edge,
// so slice it with a border of radius (+ border width). Optional outline of
// borderWidth pixels in borderColor.
Image RoundedPanel(int width = 64, int height = 64, float radius = 16.0f, Color fill = Color::White(),
                   float borderWidth = 0.0f, Color borderColor = Color::Black());
Image Circle(int size = 64, Color color = Color::White());
// A disc whose alpha falls off smoothly from the centre to the edge.
Image SoftBlob(int size = 64, Color color = Color::White());
// A soft diagonal band of light on a clear field that tiles horizontally: scrolled
// across a banner it reads as a moving shine.
Image Shine(int width = 128, int height = 32);
Image Icon(SpriteIcon icon, int size = 128, Color color = Color::White());
// A speech bubble with a dark outline, a lit top-left and a tail whose tip points down
// and to the left, at kBubbleTip (image fractions, y up): pivot a pop there to point at
// a spot. Its body's centre is at kBubbleBody.
constexpr Vector2 kBubbleTip{0.3f, 0.03f}, kBubbleBody{0.52f, 0.56f};
Image Bubble(int size = 128, Color fill = Color(0.93f, 0.27f, 0.2f), Color outline = Color(0.16f, 0.08f, 0.1f));
}  // namespace ProceduralSprites
