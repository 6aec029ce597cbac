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
}  // namespace ProceduralSprites
