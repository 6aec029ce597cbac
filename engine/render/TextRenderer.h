#pragma once
// Text labels over SDL2_ttf: layout (alignment, wrapping, line breaks, rich-text tags)
// and drawing through a cached text texture.
//
// Rich text understood in label strings:
//   <sprite=N> or <sprite index=N>   sprite N of the label's sprite set, inline, one line high
//   <link="id">...</link>            a link span; Layout() returns its rectangles
//   <color=#RRGGBB[AA]>...</color>   colour of the enclosed text (nests)
//   <br> and "\n"                    line break
// Anything else between < and > is shown as written.
//
// Layout needs no GL context or window (fonts are measured with SDL_ttf alone), so it
// runs headless with the null device.
#include "engine/core/Math.h"
#include "engine/render/Image.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RenderDevice;

enum class TextAlignH : uint8_t { Left, Center, Right };
enum class TextAlignV : uint8_t { Top, Middle, Bottom };

struct TextStyle {
    float fontSize = 32.0f;      // pixels per em
    Color color = Color::White();
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    // Lines break at spaces to fit this many pixels: 0 takes the rectangle's width,
    // a negative value never wraps (explicit breaks still apply).
    float wrapWidth = 0.0f;
    float lineSpacing = 1.0f;    // multiplies the font's line height
    bool bold = true;
};

// One image a <sprite=N> tag can show.
struct TextSprite {
    TextureHandle texture;
    UvRect uv;
    float aspect = 1.0f;  // width / height
    Color tint = Color::White();
};

struct TextSpriteSet {
    std::vector<TextSprite> sprites;
};

// A laid-out label. Every rectangle is in the caller's pixel space (the rect given
// to Layout), origin top-left.
struct TextLayout {
    struct Run {
        std::string text;  // UTF-8, tags removed
        UiRect rect;
        Color color;
        int link = -1;     // index into links, or -1
    };
    struct SpriteSlot {
        int index = 0;     // the N of <sprite=N>
        UiRect rect;
        bool known = false;  // the sprite set has this index
        int link = -1;
    };
    struct Link {
        std::string id;
        std::vector<UiRect> rects;  // one per line the link spans
    };

    std::vector<Run> runs;
    std::vector<SpriteSlot> sprites;
    std::vector<Link> links;
    UiRect bounds;       // the block of text placed inside the rect by the alignment
    int lineCount = 0;
    float lineHeight = 0.0f;

    // The id of the link under a point, or "" when there is none.
    std::string_view LinkAt(float x, float y) const;
};

class TextRenderer {
public:
    // Opens the interface font: `fontPath` if given, else DejaVuSans-Bold.ttf /
    // DejaVuSans.ttf from the configured font folder. Without a font every call is a
    // logged no-op (empty layouts, nothing drawn).
    explicit TextRenderer(std::string fontPath = {});
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool Ready() const;
    const std::string& FontPath() const;

    TextLayout Layout(std::string_view text, const TextStyle& style, const UiRect& rect,
                      const TextSpriteSet* sprites = nullptr);
    // Draws the label: its text texture (made once per distinct text, size, colour,
    // wrap and alignment, then reused) and its inline sprites. alpha fades both.
    // Returns the layout it drew.
    TextLayout Draw(RenderDevice& device, std::string_view text, const TextStyle& style, const UiRect& rect,
                    const TextSpriteSet* sprites = nullptr, float alpha = 1.0f);
    // The glyphs of a layout as an image the size of its bounds (straight alpha).
    Image Rasterize(const TextLayout& layout, const TextStyle& style);

    // Call once a frame: frees textures of labels not drawn for `keepFrames` frames.
    void EndFrame(int keepFrames = 120);
    // Frees every cached texture (also done by the destructor). A device destroyed
    // first is noticed and left alone.
    void ReleaseTextures();
    int CachedTextures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
