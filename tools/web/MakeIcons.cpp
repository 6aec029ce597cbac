// Draws the web app's home-screen icons with the game's own procedural sprites: a gold
// rope loop around a coin, on the page's theme colour, full bleed with the art inside
// the middle 70%, so a launcher may cut it to any mask shape.
//
// Usage: make-icons OUT_DIR SIZE...   writes OUT_DIR/icon-SIZE.png for each size
// Built and run by tools/web/build.sh with the host compiler.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/Png.h"
#include "engine/render/ProceduralSprites.h"

namespace {

// The page's colours (tools/web/index.html): background and the loading bar's gold.
const Color kTheme(0x1d / 255.0f, 0x2b / 255.0f, 0x3a / 255.0f, 1.0f);
const Color kGold(0xf2 / 255.0f, 0xb3 / 255.0f, 0x3d / 255.0f, 1.0f);

// Straight-alpha src over dst at (x, y).
void Over(Image& dst, const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        for (int sx = 0; sx < src.width; ++sx) {
            const int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            const uint8_t* s = src.At(sx, sy);
            uint8_t* d = dst.At(dx, dy);
            const float a = s[3] / 255.0f, da = d[3] / 255.0f;
            const float oa = a + da * (1.0f - a);
            for (int c = 0; c < 3; ++c) {
                const float v = oa > 0.0f ? (s[c] * a + d[c] * da * (1.0f - a)) / oa : 0.0f;
                d[c] = static_cast<uint8_t>(v + 0.5f);
            }
            d[3] = static_cast<uint8_t>(oa * 255.0f + 0.5f);
        }
    }
}

Image Icon(int size) {
    Image img(size, size);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = static_cast<uint8_t>(kTheme.r * 255 + 0.5f);
        img.rgba[i + 1] = static_cast<uint8_t>(kTheme.g * 255 + 0.5f);
        img.rgba[i + 2] = static_cast<uint8_t>(kTheme.b * 255 + 0.5f);
        img.rgba[i + 3] = 255;
    }
    auto centred = [&](const Image& sprite, int dx = 0, int dy = 0) {
        Over(img, sprite, (size - sprite.width) / 2 + dx, (size - sprite.height) / 2 + dy);
    };
    // A closed rope loop (a gold ring) tied with a knot, around a coin: the game in one picture.
    const int outer = size * 66 / 100, inner = size * 52 / 100;
    centred(ProceduralSprites::Circle(outer, kGold));
    centred(ProceduralSprites::Circle(inner, kTheme));
    const int knot = size * 13 / 100, r = (outer + inner) / 4;
    centred(ProceduralSprites::Circle(knot, kGold), -r * 707 / 1000, r * 707 / 1000);
    centred(ProceduralSprites::Coin(size * 34 / 100));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-icons OUT_DIR SIZE...\n");
        return 2;
    }
    const std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "make-icons: size %s is outside 16..1024\n", argv[i]);
            return 2;
        }
        const std::string file = out + "/icon-" + std::to_string(size) + ".png";
        std::string err;
        if (!SavePng(file, Icon(size), &err)) {
            std::fprintf(stderr, "make-icons: %s: %s\n", file.c_str(), err.c_str());
            return 1;
        }
    }
    return 0;
}
