/*
 * Draws sprites in code, from coins and panels to icons, mostly by turning signed distances into
 * antialiased pixels. The Sd functions return a distance that is negative inside; Canvas maps each
 * pixel centre into shape space, converts the distance to coverage and blends a colour over what
 * is already there, so paint order is layer order. Shapes are joined by taking the smallest
 * distance, and adding or subtracting a constant shrinks or grows them. RoundedPanel works in
 * pixel units and borrows only the blend, while SoftBlob and Shine write their pixels directly.
 */
#include "engine/render/ProceduralSprites.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Zero and negative sizes become 4, which keeps the later divisions by the size finite.
int ClampSize(int s) { return std::clamp(s, 4, 2048); }

// Signed distances in shape space, where the image spans [-1, 1] on both axes, y up.
float SdCircle(Vector2 p, Vector2 c, float r) { return glm::length(p - c) - r; }
// `half` includes the rounding: the box is shrunk by r, measured, then grown back by r. A half
// size of (0.4, 0.36) with r = 0.2 measures against an inner box of (0.2, 0.16). The length term
// handles points outside that inner box, the min term those within it.
float SdRoundBox(Vector2 p, Vector2 c, Vector2 half, float r) {
    Vector2 q = glm::abs(p - c) - half + Vector2(r);
    return glm::length(glm::max(q, Vector2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// A line with round ends of radius r. h is how far along a to b the nearest point lies, held to
// 0..1; the floor on the divisor turns a zero-length segment into a circle.
float SdSegment(Vector2 p, Vector2 a, Vector2 b, float r) {
    Vector2 pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-12f), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Distance to a closed polygon, negative inside (even-odd rule).
float SdPolygon(Vector2 p, const Vector2* v, int n) {
    float d = glm::dot(p - v[0], p - v[0]);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        Vector2 e = v[j] - v[i], w = p - v[i];
        // Offset from p to the nearest point on this edge. Neighbouring corners must differ, since
        // dot(e, e) is the divisor.
        Vector2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Flips for each edge crossed by a ray towards +x. Comparing both ends with the same
        // strict test counts a shared corner once and skips level edges, so the division never
        // meets a zero height.
        if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return (inside ? -1.0f : 1.0f) * std::sqrt(d);
}
// A five-pointed star: its corners and edge terms made once per shape, not per pixel,
// and points further out than a pixel beyond the tips answered by the distance to the
// tips' circle (a lower bound; it gives the same zero coverage as the exact distance).
struct Star {
    Vector2 v[10], e[10];
    float invLen2[10], slope[10];
    float outer, farSq;
    Star(float outerRadius, float inner, float pixel) : outer(outerRadius) {
        for (int i = 0; i < 10; ++i) {
            float a = kPi / 2.0f + static_cast<float>(i) * kPi / 5.0f;
            float r = i % 2 == 0 ? outer : inner;
            v[i] = Vector2(std::cos(a), std::sin(a)) * r;
        }
        for (int i = 0, j = 9; i < 10; j = i++) {
            e[i] = v[j] - v[i];
            invLen2[i] = 1.0f / glm::dot(e[i], e[i]);
            slope[i] = v[j].y != v[i].y ? (v[j].x - v[i].x) / (v[j].y - v[i].y) : 0.0f;
        }
        // Beyond this circle the distance exceeds one pixel, and Coverage already reaches zero at
        // half a pixel. That holds only if `pixel` comes from the canvas being painted.
        farSq = (outer + pixel) * (outer + pixel);
    }
    // The same edge walk as SdPolygon with the divisions done beforehand. The star sits at the
    // origin, so callers move it by subtracting an offset from p.
    float Sd(Vector2 p) const {
        const float r2 = glm::dot(p, p);
        if (r2 > farSq) return std::sqrt(r2) - outer;
        float d = glm::dot(p - v[0], p - v[0]);
        bool inside = false;
        for (int i = 0, j = 9; i < 10; j = i++) {
            Vector2 w = p - v[i];
            Vector2 b = w - e[i] * std::clamp(glm::dot(w, e[i]) * invLen2[i], 0.0f, 1.0f);
            d = std::min(d, glm::dot(b, b));
            if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < slope[i] * (p.y - v[i].y) + v[i].x) inside = !inside;
        }
        return (inside ? -1.0f : 1.0f) * std::sqrt(d);
    }
};

// Paints shapes over an image with straight-alpha "over" compositing.
struct Canvas {
    Image image;
    float pixelsPerUnitX, pixelsPerUnitY;

    explicit Canvas(int w, int h) : image(w, h), pixelsPerUnitX(w * 0.5f), pixelsPerUnitY(h * 0.5f) {}

    // Samples the pixel's centre and flips y, since image rows run downward. On a 4x4 canvas pixel
    // (0, 0) maps to (-0.75, 0.75).
    Vector2 ShapePoint(int x, int y) const {
        return {(static_cast<float>(x) + 0.5f) / pixelsPerUnitX - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) / pixelsPerUnitY};
    }
    float PixelInShapeUnits() const { return 1.0f / std::min(pixelsPerUnitX, pixelsPerUnitY); }
    // Coverage of a distance given in shape units, antialiased over one pixel.
    float Coverage(float d) const { return std::clamp(0.5f - d * std::min(pixelsPerUnitX, pixelsPerUnitY), 0.0f, 1.0f); }

    // `sdf` takes a shape-space point and returns a distance; `shade` gives the colour there and
    // runs only where something is covered. A pixel centre exactly on the edge has coverage 0.5,
    // so a colour of alpha 0.5 is blended there at 0.25.
    template <class Sdf, class Shade>
    void Paint(Sdf sdf, Shade shade) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                Vector2 p = ShapePoint(x, y);
                float cov = Coverage(sdf(p));
                if (cov <= 0.0f) continue;
                Color c = shade(p);
                Blend(image.At(x, y), c, cov * c.a);
            }
        }
    }
    template <class Sdf>
    void Paint(Sdf sdf, Color c) {
        Paint(sdf, [c](Vector2) { return c; });
    }
    // Removes coverage (cut-outs).
    template <class Sdf>
    void Erase(Sdf sdf) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                float cov = Coverage(sdf(ShapePoint(x, y)));
                uint8_t* px = image.At(x, y);
                px[3] = static_cast<uint8_t>(std::lround(px[3] * (1.0f - cov)));
            }
        }
    }
    // Rounds a value in [0, 255] (lround's libm call was a tenth of painting a sprite).
    static uint8_t ToByte(float v) { return static_cast<uint8_t>(static_cast<int>(v + 0.5f)); }
    // `a` must lie in 0..1. Each channel is weighted by the new alpha and by what remains of the
    // old one, then divided by the combined alpha because stored colours are not premultiplied.
    // White at 0.5 over opaque black gives oa = 1 and a channel of 127.5, stored as 128.
    static void Blend(uint8_t* px, const Color& c, float a) {
        float da = px[3] / 255.0f;
        float oa = a + da * (1.0f - a);
        if (oa <= 0.0f) return;
        const float src[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            float d = px[i] / 255.0f;
            float o = (std::clamp(src[i], 0.0f, 1.0f) * a + d * da * (1.0f - a)) / oa;
            px[i] = ToByte(o * 255.0f);
        }
        px[3] = ToByte(oa * 255.0f);
    }
};

}  // namespace

namespace ProceduralSprites {

Image Coin(int size) {
    size = ClampSize(size);
    Canvas cv(size, size);
    const Color rim(0.78f, 0.52f, 0.08f), faceLight(1.0f, 0.87f, 0.35f), faceDark(0.96f, 0.70f, 0.14f);
    const Color mark(0.84f, 0.58f, 0.10f), markLight(1.0f, 0.93f, 0.55f);
    cv.Paint([](Vector2 p) { return SdCircle(p, {0, 0}, 0.96f); }, rim);
    // Face lit from the top-left.
    cv.Paint([](Vector2 p) { return SdCircle(p, {0, 0}, 0.78f); },
             [&](Vector2 p) { return Color::Lerp(faceDark, faceLight, 0.5f + 0.5f * (p.y - p.x) * 0.7f); });
    // Embossed star: a light edge offset up-left under the darker mark.
    const Star star(0.48f, 0.2f, cv.PixelInShapeUnits());
    cv.Paint([&star](Vector2 p) { return star.Sd(p - Vector2(-0.03f, 0.03f)); }, markLight);
    cv.Paint([&star](Vector2 p) { return star.Sd(p); }, mark);
    // A member of a local is not moved implicitly on return; without std::move the pixels would be
    // copied.
    return std::move(cv.image);
}

Image RoundedPanel(int width, int height, float radius, Color fill, float borderWidth, Color borderColor) {
    width = ClampSize(width);
    height = ClampSize(height);
    Image img(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float r = std::clamp(radius, 0.0f, 0.5f * std::min(w, h));
    // With round corners the border stops at the radius, so radius 12 and border 20 give 12;
    // square corners allow half the shorter side.
    const float bw = std::clamp(borderWidth, 0.0f, r > 0 ? r : 0.5f * std::min(w, h));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel units here, so the corners stay round whatever the aspect.
            Vector2 p(static_cast<float>(x) + 0.5f - w * 0.5f, static_cast<float>(y) + 0.5f - h * 0.5f);
            float d = SdRoundBox(p, {0, 0}, {w * 0.5f, h * 0.5f}, r);
            float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (cov <= 0.0f) continue;
            uint8_t* px = img.At(x, y);
            if (bw > 0.0f) {
                // The border colour fills the whole shape and the fill goes over it, inset by bw.
                // This leaves no gap between them, and a translucent fill shows the border colour
                // through.
                Canvas::Blend(px, borderColor, cov * borderColor.a);
                float inner = std::clamp(0.5f - (d + bw), 0.0f, 1.0f);
                if (inner > 0.0f) Canvas::Blend(px, fill, inner * fill.a);
            } else {
                Canvas::Blend(px, fill, cov * fill.a);
            }
        }
    }
    return img;
}

Image Circle(int size, Color color) {
    size = ClampSize(size);
    Canvas cv(size, size);
    // One pixel in shape units, which keeps the soft edge inside the image: at size 64 the radius
    // is 1 - 1/32.
    const float margin = 1.0f / cv.pixelsPerUnitX;
    cv.Paint([margin](Vector2 p) { return SdCircle(p, {0, 0}, 1.0f - margin); }, color);
    return std::move(cv.image);
}

Image SoftBlob(int size, Color color) {
    size = ClampSize(size);
    Image img(size, size);
    const float half = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = (static_cast<float>(x) + 0.5f - half) / half, dy = (static_cast<float>(y) + 0.5f - half) / half;
            float r = std::sqrt(dx * dx + dy * dy);
            float t = std::clamp(1.0f - r, 0.0f, 1.0f);
            float a = t * t * (3.0f - 2.0f * t);  // smoothstep: no hard rim
            uint8_t* px = img.At(x, y);
            px[0] = static_cast<uint8_t>(std::lround(std::clamp(color.r, 0.0f, 1.0f) * 255.0f));
            px[1] = static_cast<uint8_t>(std::lround(std::clamp(color.g, 0.0f, 1.0f) * 255.0f));
            px[2] = static_cast<uint8_t>(std::lround(std::clamp(color.b, 0.0f, 1.0f) * 255.0f));
            px[3] = static_cast<uint8_t>(std::lround(a * std::clamp(color.a, 0.0f, 1.0f) * 255.0f));
        }
    }
    return img;
}

Image Shine(int width, int height) {
    width = ClampSize(width);
    height = ClampSize(height);
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Band centre moves with y (a slant); distance wraps so the tile repeats.
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            // remainder gives -0.5..0.5, so near the top, with the centre about 0.35, u = 0.95 is
            // 0.4 away and not 0.6.
            float d = std::fabs(std::remainder(u - 0.35f - v * 0.18f, 1.0f));
            float t = std::clamp(1.0f - d / 0.09f, 0.0f, 1.0f);
            uint8_t* px = img.At(x, y);
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<uint8_t>(std::lround(t * t * (3.0f - 2.0f * t) * 255.0f));
        }
    return img;
}

Image Bubble(int size, Color fill, Color outline) {
    size = ClampSize(size);
    Canvas cv(size, size);
    // Shape space spans [-1, 1]: the fractions of the header, mapped.
    const Vector2 body = kBubbleBody * 2.0f - Vector2(1), tip = kBubbleTip * 2.0f - Vector2(1);
    const float r = 0.74f;
    // Both base corners lie within the body circle, about 0.64 and 0.66 from its centre against a
    // radius of 0.74, so the tail joins it without a gap.
    const Vector2 tail[3] = {body + Vector2(-0.52f, -0.38f), body + Vector2(0.02f, -0.66f), tip};
    auto shape = [&](Vector2 p) { return std::min(SdCircle(p, body, r), SdPolygon(p, tail, 3)); };
    const Color shade(fill.r * 0.82f, fill.g * 0.82f, fill.b * 0.82f, fill.a);  // the lower body, turned from the light
    // Grown by 0.02 here and shrunk by 0.11 for the fill, which leaves an outline about 0.13 wide.
    cv.Paint([&](Vector2 p) { return shape(p) - 0.02f; }, outline);
    cv.Paint([&](Vector2 p) { return shape(p) + 0.11f; },
             [&](Vector2 p) { return Color::Lerp(shade, fill, std::clamp(0.6f + (p.y - body.y) * 0.6f, 0.0f, 1.0f)); });
    // A soft gleam on the top-left of the body.
    const Color gleam(1.0f, 1.0f, 1.0f, 0.35f);
    cv.Paint([&](Vector2 p) {
        // Dividing by the half axes makes the ellipse a unit circle. Scaling back by 0.13 gives a
        // true distance only along the short axis, elsewhere an approximation.
        const Vector2 q = (p - (body + Vector2(-0.3f, 0.36f))) / Vector2(0.24f, 0.13f);
        return (glm::length(q) - 1.0f) * 0.13f;
    }, gleam);
    return std::move(cv.image);
}

Image Icon(SpriteIcon icon, int size, Color color) {
    size = ClampSize(size);
    Canvas cv(size, size);
    switch (icon) {
        case SpriteIcon::Star:
        {
            // Building the star in the capture computes its corners once for the whole paint.
            // Moving it down by 0.08 evens out the margins: the tips then reach from 0.87 to about
            // -0.85.
            cv.Paint([star = Star(0.95f, 0.42f, cv.PixelInShapeUnits())](Vector2 p) {
                return star.Sd(p - Vector2(0, -0.08f));
            }, color);
            break;
        }
        case SpriteIcon::RopeLoop: {
            // A lasso: a wide flat loop, a knot, and a tail that swings down and away.
            auto lasso = [](Vector2 p) {
                // Stretches the ellipse into a unit circle, whose outline fabs turns into a band.
                // Scaled by 0.5, the band extends 0.08 either way at the top and bottom and about
                // 0.136 at the sides.
                Vector2 q = (p - Vector2(0.05f, 0.32f)) / Vector2(0.85f, 0.5f);
                float loop = (std::fabs(glm::length(q) - 1.0f) * 0.5f) - 0.08f;
                float knot = SdCircle(p, {-0.3f, -0.12f}, 0.14f);
                float tail = std::min({SdSegment(p, {-0.3f, -0.12f}, {-0.5f, -0.45f}, 0.08f),
                                       SdSegment(p, {-0.5f, -0.45f}, {-0.3f, -0.7f}, 0.08f),
                                       SdSegment(p, {-0.3f, -0.7f}, {-0.55f, -0.92f}, 0.08f)});
                return std::min({loop, knot, tail});
            };
            cv.Paint(lasso, color);
            break;
        }
        case SpriteIcon::HandPointer: {
            auto hand = [](Vector2 p) {
                float finger = SdSegment(p, {-0.12f, -0.05f}, {-0.12f, 0.72f}, 0.14f);
                float palm = SdRoundBox(p, {0.08f, -0.42f}, {0.4f, 0.36f}, 0.2f);
                float knuckles = std::min({SdCircle(p, {0.12f, -0.08f}, 0.13f), SdCircle(p, {0.35f, -0.12f}, 0.12f)});
                float thumb = SdSegment(p, {-0.28f, -0.4f}, {-0.58f, -0.12f}, 0.12f);
                return std::min({finger, palm, knuckles, thumb});
            };
            // The hand grown by 0.08 goes first as a dark outline, with the alpha of `color` so
            // both fade together.
            cv.Paint([&](Vector2 p) { return hand(p) - 0.08f; }, Color(0.12f, 0.1f, 0.14f, color.a));
            cv.Paint(hand, color);
            break;
        }
        case SpriteIcon::Alert: {
            const Vector2 tri[3] = {{0, 0.88f}, {0.95f, -0.78f}, {-0.95f, -0.78f}};
            cv.Paint([&](Vector2 p) { return SdPolygon(p, tri, 3) - 0.06f; }, color);
            // Must follow the paint, because Erase only lowers alpha that is already there.
            cv.Erase([](Vector2 p) {
                return std::min(SdSegment(p, {0, 0.42f}, {0, -0.2f}, 0.1f), SdCircle(p, {0, -0.48f}, 0.11f));
            });
            break;
        }
        case SpriteIcon::Check:
            cv.Paint([](Vector2 p) {
                return std::min(SdSegment(p, {-0.65f, 0.02f}, {-0.2f, -0.5f}, 0.14f),
                                SdSegment(p, {-0.2f, -0.5f}, {0.7f, 0.55f}, 0.14f));
            }, color);
            break;
        case SpriteIcon::Cross:
            cv.Paint([](Vector2 p) {
                return std::min(SdSegment(p, {-0.6f, -0.6f}, {0.6f, 0.6f}, 0.14f),
                                SdSegment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, 0.14f));
            }, color);
            break;
        case SpriteIcon::Lock: {
            auto shackle = [](Vector2 p) {
                Vector2 c(0, 0.25f);
                // A ring of radius 0.38 and half width 0.1, upper half only. Below its centre the
                // huge value drops out of the min and the straight legs take over.
                float arc = p.y >= c.y ? std::fabs(glm::length(p - c) - 0.38f) - 0.1f : 1e9f;
                float legs = std::min(SdSegment(p, {-0.38f, 0.25f}, {-0.38f, -0.1f}, 0.1f),
                                      SdSegment(p, {0.38f, 0.25f}, {0.38f, -0.1f}, 0.1f));
                return std::min(arc, legs);
            };
            cv.Paint(shackle, color);
            cv.Paint([](Vector2 p) { return SdRoundBox(p, {0, -0.42f}, {0.62f, 0.48f}, 0.12f); }, color);
            cv.Erase([](Vector2 p) {
                return std::min(SdCircle(p, {0, -0.32f}, 0.12f), SdRoundBox(p, {0, -0.52f}, {0.05f, 0.18f}, 0.03f));
            });
            break;
        }
        case SpriteIcon::Gear: {
            constexpr int kTeeth = 8;
            auto gear = [](Vector2 p) {
                float d = SdCircle(p, {0, 0}, 0.66f);
                const float step = 6.2831853f / static_cast<float>(kTeeth);
                // Fold the point into the nearest tooth's frame, which points up +y.
                float a = std::atan2(p.x, p.y);
                // Angle of the nearest tooth, measured from +y towards +x by the swapped atan2
                // arguments. Teeth are 45 degrees apart, so a point at 50 degrees gets k = 45 and
                // is turned back to 5, letting one box at the top stand for all eight.
                float k = std::round(a / step) * step;
                float c = std::cos(k), s = std::sin(k);
                Vector2 q(c * p.x - s * p.y, s * p.x + c * p.y);
                // The tooth starts at 0.54, inside the 0.66 disc, so the two merge.
                return std::min(d, SdRoundBox(q, {0, 0.74f}, {0.15f, 0.2f}, 0.05f));
            };
            cv.Paint(gear, color);
            cv.Erase([](Vector2 p) { return SdCircle(p, {0, 0}, 0.27f); });
            break;
        }
    }
    return std::move(cv.image);
}

}  // namespace ProceduralSprites
