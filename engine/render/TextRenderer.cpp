/*
 * Turns label strings with inline tags into positioned runs, sprite slots and link rectangles, and
 * draws them through one cached texture per label. Entry looks up a label by text and style; on a
 * miss, Build splits it into pieces with Parse, fills lines and stores a block in its own
 * coordinates, which Place then moves into the caller's rectangle. Draw adds the texture the first
 * time a block is shown and reuses it afterwards, while sprites are drawn as separate quads on
 * each call. Layout and Draw share the cache and its frame counter, so EndFrame has to run once a
 * frame for unused labels to age out.
 */
#include "engine/render/TextRenderer.h"

#include "engine/core/Diagnostics.h"
#include "engine/core/Resources.h"
#include "engine/render/RenderDevice.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#ifndef ROUNDUP_FONT_DIR
#define ROUNDUP_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif
#ifndef ROUNDUP_DISPLAY_FONT
// FontFor compares the chosen font path with this value: light hinting and the bold stroke apply
// only on an exact match whose path does not contain "DejaVu". With this default neither applies.
#define ROUNDUP_DISPLAY_FONT ROUNDUP_FONT_DIR "/DejaVuSans-Bold.ttf"
#endif

// Links are tried in the order their tags were opened, and the first rectangle holding the point
// wins. The returned view points into this layout's own strings, so it must not outlive the
// layout.
std::string_view TextLayout::LinkAt(float x, float y) const {
    for (const Link& l : links)
        for (const UiRect& r : l.rects)
            if (r.Contains(x, y)) return l.id;
    return {};
}

namespace {

// Opens the file rather than asking for its status, so a file that exists but cannot be read is
// passed over too.
bool FileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA"; false when malformed.
bool ParseHexColor(std::string_view s, Color& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    float ch[4] = {1, 1, 1, 1};
    // Each step reads the two digits after position i: for "#FF8000", i = 0, 2, 4 give 255, 128
    // and 0. With nine characters a fourth step at i = 6 fills the alpha, which otherwise stays 1.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
}

// Accepts plain decimal digits, optionally in double quotes; signs and blanks are refused. The
// limit of six digits keeps the value at 999999 or less, so the sum cannot overflow an int. out is
// written only on success.
bool ParseIndex(std::string_view s, int& out) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Length in bytes of the UTF-8 sequence starting with byte c (1 for stray bytes).
size_t Utf8Length(unsigned char c) {
    // The tests run from the highest lead byte down, so 0xE2 gives 3. Continuation bytes, 0x80 to
    // 0xBF, fall through to 1, which keeps a caller stepping forward through malformed text.
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// The unit of line filling. Pieces are built by position in braces, so the order of the fields
// matters. link indexes the links collected by Parse, with -1 for none, and sprite is used only by
// the Sprite kind.
struct Piece {
    enum Kind : uint8_t { Word, Space, Sprite, Break } kind;
    std::string text;
    Color color;
    int link = -1;
    int sprite = -1;
    float width = 0;
};

// A label laid out with its top-left corner at (0, 0). Neither the caller's position nor the
// vertical alignment is baked in, so one cached block serves the same label wherever it is drawn.
struct Block {
    std::vector<TextLayout::Run> runs;
    std::vector<TextLayout::SpriteSlot> sprites;
    std::vector<TextLayout::Link> links;
    float width = 0, height = 0, lineHeight = 0;
    int lines = 0;
};

struct CacheEntry {
    Block block;
    TextureHandle texture;
    RenderDevice* device = nullptr;  // where the texture lives; only touched while IsLive
    // Checked together with the pointer, so a later device that happens to have the same address
    // but another serial is not taken for the one that owns the texture.
    uint64_t deviceSerial = 0;
    // Set once rasterizing has been tried, even if no texture came of it, so an empty or oversized
    // label is not tried again on every draw.
    bool rasterized = false;
    // Frame number of the last lookup by Layout or Draw; EndFrame measures a label's age from it.
    uint64_t lastUsed = 0;
};

}  // namespace

// Frees an entry's texture if its device still exists (it may have gone first).
static void FreeTexture(CacheEntry& e) {
    // IsLive has to come first, because the pointer may refer to a device that is already gone.
    // The fields are cleared either way; the block stays, so the next Draw only has to rasterize
    // again.
    if (e.device && e.texture && RenderDevice::IsLive(e.device, e.deviceSerial)) e.device->DestroyTexture(e.texture);
    e.device = nullptr;
    e.texture = {};
    e.rasterized = false;
}

struct TextRenderer::Impl {
    std::string fontPath;
    bool ttfStarted = false;
    bool ready = false;
    // Holds a null pointer for a size that failed to open, so the attempt is not repeated for each
    // label.
    std::map<int, TTF_Font*> fonts;  // key: pixel size * 4 + plain * 2 + bold
    // The font file, read once: every size and style opens from memory, not the disk.
    std::vector<char> fontBytes;
    // References to entries stay valid while others are inserted, since an unordered_map does not
    // move its elements. They end when EndFrame erases the entry.
    std::unordered_map<std::string, CacheEntry> cache;
    uint64_t frame = 1;
    int fontErrors = 0;

    // plain: without the display face's extra weight (the fill drawn inside it).
    TTF_Font* FontFor(float size, bool bold, bool plain = false);
    std::vector<Piece> Parse(std::string_view text, const TextStyle& style, std::vector<TextLayout::Link>& links,
                             TTF_Font* font, float spriteHeight, const TextSpriteSet* sprites) const;
    Block Build(std::string_view text, const TextStyle& style, float wrap, const TextSpriteSet* sprites);
    CacheEntry& Entry(std::string_view text, const TextStyle& style, const UiRect& rect, const TextSpriteSet* sprites);
    // paint false: the image of the right size, left blank (for a device that shows no pixels).
    Image Raster(const Block& block, const TextStyle& style, float offsetX, float offsetY, bool paint = true);
};

TTF_Font* TextRenderer::Impl::FontFor(float size, bool bold, bool plain) {
    if (!ready) return nullptr;
    // Rounds to whole pixels within 4 to 400, and a size that is not finite becomes 32. Sizes 31.6
    // and 32.2 therefore share one font.
    const int px = std::clamp(static_cast<int>(std::lround(std::isfinite(size) ? size : 32.0f)), 4, 400);
    // The two low bits carry the style, so keys cannot clash between sizes: 32 pixels bold is 129,
    // and its plain fill is 131.
    const int key = px * 4 + (bold ? 1 : 0) + (plain ? 2 : 0);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = nullptr;
    if (!fontBytes.empty()) {
        // The font keeps reading from this memory for as long as it is open, so fontBytes must not
        // change or go away before the font is closed. The 1 passed to TTF_OpenFontRW hands the
        // stream itself over to SDL_ttf.
        if (SDL_RWops* rw = SDL_RWFromConstMem(fontBytes.data(), static_cast<int>(fontBytes.size())))
            f = TTF_OpenFontRW(rw, 1, px);
    } else {
        f = TTF_OpenFont(fontPath.c_str(), px);
    }
    if (!f && fontErrors++ < 5) CoreError("TextRenderer: cannot open " + fontPath + ": " + TTF_GetError());
    // Synthetic bold is added only when the file name does not already say "Bold"; otherwise a
    // bold face would be thickened twice.
    if (f && bold && fontPath.find("Bold") == std::string::npos) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    // The display face is drawn large and rounded: light hinting suits it, and skips the
    // font's bytecode, which cost more than the rest of the text work at start-up.
    if (f && fontPath == ROUNDUP_DISPLAY_FONT && fontPath.find("DejaVu") == std::string::npos)
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // The display face's own bold is light for a game's counters: each glyph is grown by
    // a stroke of a twenty-second of its size, which reads as a heavier weight of the face.
    // The stroke is only the glyph's border; Raster fills it with the plain glyph.
    if (f && bold && !plain && fontPath == ROUNDUP_DISPLAY_FONT && fontPath.find("DejaVu") == std::string::npos)
        TTF_SetFontOutline(f, std::max(1, px / 22));
    fonts[key] = f;
    return f;
}

// Scans the text once, keeping a stack of colours and one of links, and returns measured pieces in
// reading order. Spans opened by link tags are appended to links, and the pieces refer to them by
// index.
std::vector<Piece> TextRenderer::Impl::Parse(std::string_view text, const TextStyle& style,
                                             std::vector<TextLayout::Link>& links, TTF_Font* font,
                                             float spriteHeight, const TextSpriteSet* sprites) const {
    std::vector<Piece> pieces;
    std::vector<Color> colors{style.color};
    std::vector<int> linkStack;
    std::string pending;  // text between tags
    // Turns the collected text into pieces with the colour and link now on top of the stacks. Each
    // recognised tag therefore flushes before it changes a stack; otherwise text ahead of the tag
    // would take on the new colour or link.
    auto flush = [&]() {
        // Split into words and runs of spaces; widths come from the font.
        size_t i = 0;
        while (i < pending.size()) {
            const bool space = pending[i] == ' ';
            size_t j = i;
            while (j < pending.size() && (pending[j] == ' ') == space) ++j;
            Piece p{space ? Piece::Space : Piece::Word, pending.substr(i, j - i), colors.back(),
                    linkStack.empty() ? -1 : linkStack.back()};
            int w = 0, h = 0;
            // When measuring fails the piece keeps width 0 and still goes into the list.
            if (TTF_SizeUTF8(font, p.text.c_str(), &w, &h) == 0) p.width = static_cast<float>(w);
            pieces.push_back(std::move(p));
            i = j;
        }
        pending.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            flush();
            pieces.push_back({Piece::Break, {}, colors.back()});
            ++i;
            continue;
        }
        if (c == '\r' || c == '\t') {  // tabs read as a space, carriage returns vanish
            if (c == '\t') pending += ' ';
            ++i;
            continue;
        }
        if (c == '<') {
            size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool known = true;
                int index = 0;
                Color col;
                if ((tag.starts_with("sprite=") && ParseIndex(tag.substr(7), index)) ||
                    (tag.starts_with("sprite index=") && ParseIndex(tag.substr(13), index))) {
                    flush();
                    Piece p{Piece::Sprite, {}, colors.back(), linkStack.empty() ? -1 : linkStack.back(), index};
                    // An index the set does not have still takes up a square slot, so the text
                    // around it stays laid out; Draw later skips that slot.
                    float aspect = 1.0f;
                    if (sprites && index < static_cast<int>(sprites->sprites.size()))
                        aspect = std::clamp(sprites->sprites[static_cast<size_t>(index)].aspect, 0.05f, 20.0f);
                    // The height passed in is the font's ascent: at an ascent of 30, an aspect of
                    // 2 gives a slot 60 pixels wide.
                    p.width = spriteHeight * aspect;
                    pieces.push_back(std::move(p));
                } else if (tag.starts_with("link=")) {
                    std::string_view id = tag.substr(5);
                    // Single or double quotes are removed only as a matching pair; an id without
                    // them is taken as it stands.
                    if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
                        id = id.substr(1, id.size() - 2);
                    flush();
                    // The link is recorded when it opens, even if no text follows, so indices
                    // follow the order of the opening tags. The stack makes text belong to the
                    // innermost open link.
                    links.push_back({std::string(id), {}});
                    linkStack.push_back(static_cast<int>(links.size()) - 1);
                } else if (tag == "/link") {
                    flush();
                    // A closing tag with nothing open is swallowed without effect.
                    if (!linkStack.empty()) linkStack.pop_back();
                } else if (tag.starts_with("color=") && ParseHexColor(tag.substr(6), col)) {
                    flush();
                    // The label's alpha still applies to coloured spans.
                    col.a *= style.color.a;
                    colors.push_back(col);
                } else if (tag == "/color") {
                    flush();
                    // The label's own colour at the bottom is never popped, so colors.back() is
                    // valid throughout, even after surplus closing tags.
                    if (colors.size() > 1) colors.pop_back();
                } else if (tag == "br") {
                    flush();
                    pieces.push_back({Piece::Break, {}, colors.back()});
                } else {
                    // A known tag name with a malformed value ends up here as well, so
                    // "<color=red>" is shown as written.
                    known = false;
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the bracket itself is taken as text, and scanning goes on right after it. In
        // "<<br>" the first bracket is shown and the tag behind it still breaks the line.
        pending += c;
        ++i;
    }
    flush();
    return pieces;
}

// Measures with the same font that Raster draws with, so the positions fit the glyphs. It parses,
// fills lines, then walks each line to give out coordinates. Without a font it returns an empty
// block with zero lines.
Block TextRenderer::Impl::Build(std::string_view text, const TextStyle& style, float wrap,
                                const TextSpriteSet* sprites) {
    Block b;
    TTF_Font* font = FontFor(style.fontSize, style.bold);
    if (!font) return b;
    const float fontHeight = static_cast<float>(TTF_FontHeight(font));
    const float ascent = static_cast<float>(TTF_FontAscent(font));
    const float spacing = std::isfinite(style.lineSpacing) ? std::clamp(style.lineSpacing, 0.1f, 10.0f) : 1.0f;
    b.lineHeight = static_cast<float>(TTF_FontLineSkip(font)) * spacing;
    std::vector<Piece> pieces = Parse(text, style, b.links, font, ascent, sprites);

    // Greedy line filling; a word wider than the whole line is cut between characters.
    std::vector<std::vector<Piece>> lines(1);
    // Runs parallel to lines; newLine extends both, so the two always have the same length.
    std::vector<float> widths(1, 0.0f);
    const bool wrapping = wrap > 0.0f;
    size_t i = 0;
    std::vector<Piece> spaces;  // spaces waiting for the next word on this line
    float spaceWidth = 0.0f;
    auto newLine = [&]() {
        lines.emplace_back();
        widths.push_back(0.0f);
        spaces.clear();
        spaceWidth = 0.0f;
    };
    // Waiting spaces join the line only when something follows them. Spaces at the end of a line
    // therefore never reach it and do not count towards its width, which keeps centred and
    // right-aligned lines exact.
    auto place = [&](Piece&& p) {
        for (Piece& s : spaces) lines.back().push_back(std::move(s));
        widths.back() += spaceWidth + p.width;
        spaces.clear();
        spaceWidth = 0.0f;
        lines.back().push_back(std::move(p));
    };
    while (i < pieces.size()) {
        Piece& p = pieces[i];
        if (p.kind == Piece::Break) {
            newLine();
            ++i;
            continue;
        }
        if (p.kind == Piece::Space) {
            spaceWidth += p.width;
            spaces.push_back(std::move(p));
            ++i;
            continue;
        }
        // Words and sprites with no space between them form one unit, even across colour or link
        // tags, so a word with one coloured letter does not break at the tag.
        size_t end = i;
        float wordWidth = 0.0f;
        while (end < pieces.size() && (pieces[end].kind == Piece::Word || pieces[end].kind == Piece::Sprite))
            wordWidth += pieces[end++].width;
        const bool lineEmpty = lines.back().empty();
        // With a wrap of 100, a line of 60, a space of 5 and a word of 40, the sum of 105 starts a
        // new line and the space is dropped. An empty line takes the word anyway, since breaking
        // there would only leave a blank line.
        if (wrapping && !lineEmpty && widths.back() + spaceWidth + wordWidth > wrap) newLine();
        if (wrapping && wordWidth > wrap) {
            // Character by character, starting new lines as they fill.
            for (size_t k = i; k < end; ++k) {
                Piece& wp = pieces[k];
                if (wp.kind == Piece::Sprite) {
                    // The test for an empty line ensures that each piece gets placed: a sprite or
                    // character wider than the wrap stands alone on its line instead of starting
                    // new lines without end.
                    if (!lines.back().empty() && widths.back() + spaceWidth + wp.width > wrap) newLine();
                    place(std::move(wp));
                    continue;
                }
                size_t c = 0;
                while (c < wp.text.size()) {
                    // Capped at the bytes that remain, so a sequence cut off at the end of the
                    // word does not run past it. Cutting by whole sequences keeps each part valid
                    // UTF-8.
                    size_t len = std::min(Utf8Length(static_cast<unsigned char>(wp.text[c])), wp.text.size() - c);
                    Piece ch{Piece::Word, wp.text.substr(c, len), wp.color, wp.link};
                    int w = 0, h = 0;
                    if (TTF_SizeUTF8(font, ch.text.c_str(), &w, &h) == 0) ch.width = static_cast<float>(w);
                    if (!lines.back().empty() && widths.back() + spaceWidth + ch.width > wrap) newLine();
                    place(std::move(ch));
                    c += len;
                }
            }
        } else {
            for (size_t k = i; k < end; ++k) place(std::move(pieces[k]));
        }
        i = end;
    }

    // There is always at least one line, so an empty string still has the height of one, and a
    // break at the end adds an empty line.
    b.lines = static_cast<int>(lines.size());
    for (float w : widths) b.width = std::max(b.width, w);
    // The last line counts with the font's height rather than the line step: three lines with a
    // step of 38 and a height of 37 make 113.
    b.height = static_cast<float>(b.lines - 1) * b.lineHeight + fontHeight;
    // Rows of link rectangles, merged per line.
    for (size_t li = 0; li < lines.size(); ++li) {
        const float y = static_cast<float>(li) * b.lineHeight;
        float x = 0.0f;
        // Lines are aligned here within the widest one, and Place later aligns the whole block.
        // With widths of 100 and 60, the centred shorter line starts at 20; floor keeps the start
        // on a whole pixel.
        if (style.alignH == TextAlignH::Center) x = std::floor((b.width - widths[li]) * 0.5f);
        else if (style.alignH == TextAlignH::Right) x = b.width - widths[li];
        std::vector<Piece>& line = lines[li];
        size_t k = 0;
        // Merging only ever widens a rectangle: text from 0 to 40 followed by a sprite of 20 gives
        // one of 60. A new line, or a gap of more than half a pixel, starts another.
        auto addLinkRect = [&](int link, const UiRect& r) {
            if (link < 0) return;
            auto& rects = b.links[static_cast<size_t>(link)].rects;
            // Extend the rectangle of this link on this line when the pieces touch.
            if (!rects.empty() && std::fabs(rects.back().y - r.y) < 0.5f &&
                r.x <= rects.back().x + rects.back().width + 0.5f) {
                float right = std::max(rects.back().x + rects.back().width, r.x + r.width);
                rects.back().width = right - rects.back().x;
            } else {
                rects.push_back(r);
            }
        };
        while (k < line.size()) {
            Piece& p = line[k];
            if (p.kind == Piece::Sprite) {
                // One ascent high, standing on the baseline like a capital letter.
                TextLayout::SpriteSlot slot;
                slot.index = p.sprite;
                slot.rect = {x, y, p.width, ascent};
                slot.known = sprites && p.sprite < static_cast<int>(sprites->sprites.size());
                slot.link = p.link;
                b.sprites.push_back(slot);
                // The link area uses the full font height, not the sprite's ascent, so it matches
                // the height of the text rectangles it may merge with.
                addLinkRect(p.link, {x, y, p.width, fontHeight});
                x += p.width;
                ++k;
                continue;
            }
            // Merge neighbouring text of one colour and link into one run, so kerning
            // across words matches what the font would do.
            std::string merged;
            size_t e = k;
            while (e < line.size() && line[e].kind != Piece::Sprite && line[e].link == p.link &&
                   line[e].color == p.color) {
                merged += line[e].text;
                ++e;
            }
            // Spaces ending a line take no room.
            if (e == line.size()) {
                while (!merged.empty() && merged.back() == ' ') merged.pop_back();
            }
            int w = 0, h = 0;
            float width = 0.0f;
            if (!merged.empty() && TTF_SizeUTF8(font, merged.c_str(), &w, &h) == 0) width = static_cast<float>(w);
            // A run of spaces alone, such as one before a sprite, only moves x on; it gets no run
            // and no link rectangle.
            const bool blank = merged.find_first_not_of(' ') == std::string::npos;
            if (!blank) {
                b.runs.push_back({merged, {x, y, width, fontHeight}, p.color, p.link});
                addLinkRect(p.link, {x, y, width, fontHeight});
            }
            x += width;
            k = e;
        }
    }
    return b;
}

// Takes the first candidate that opens as a font, with the caller's path first, then the content
// folder, then the system's font folder. ready is set last, so each early return leaves an object
// whose Layout, Draw and Rasterize return empty results.
TextRenderer::TextRenderer(std::string fontPath) : impl(std::make_unique<Impl>()) {
    if (TTF_Init() != 0) {
        CoreError(std::string("TextRenderer: SDL_ttf failed to start: ") + TTF_GetError() + "; text is skipped");
        return;
    }
    impl->ttfStarted = true;
    // The font is content like any other: a content folder's Fonts/ wins over the
    // system's font folder (where the packages put it, and where the page packs it).
    std::vector<std::string> candidates;
    if (!fontPath.empty()) candidates.push_back(fontPath);
    const std::string display = ROUNDUP_DISPLAY_FONT;
    // The display font's bare file name is tried first, so a content folder can supply that same
    // face.
    for (const std::string& name :
         {display.substr(display.find_last_of('/') + 1), std::string("DejaVuSans-Bold.ttf"), std::string("DejaVuSans.ttf")})
        if (auto found = Resources::FindFile("Fonts/" + name)) candidates.push_back(*found);
    candidates.push_back(display);
    candidates.push_back(std::string(ROUNDUP_FONT_DIR) + "/DejaVuSans-Bold.ttf");
    candidates.push_back(std::string(ROUNDUP_FONT_DIR) + "/DejaVuSans.ttf");
    for (const std::string& c : candidates) {
        if (!FileExists(c)) continue;
        // Open it once to be sure it is a font and not some other file.
        TTF_Font* probe = TTF_OpenFont(c.c_str(), 16);
        if (!probe) {
            CoreWarn("TextRenderer: " + c + " is not a usable font: " + TTF_GetError());
            continue;
        }
        TTF_CloseFont(probe);
        impl->fontPath = c;
        if (std::FILE* file = std::fopen(c.c_str(), "rb")) {
            std::vector<char> bytes;
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.insert(bytes.end(), buf, buf + n);
            std::fclose(file);
            // If the file could not be reopened, fontBytes stays empty and FontFor opens fonts by
            // path instead.
            impl->fontBytes = std::move(bytes);
        }
        break;
    }
    if (impl->fontPath.empty()) {
        CoreError("TextRenderer: no font found (looked for " + candidates.front() + " and the DejaVu fonts in " +
                  ROUNDUP_FONT_DIR + "; install fonts-dejavu-core); text is skipped");
        return;
    }
    if (!fontPath.empty() && impl->fontPath != fontPath)
        CoreWarn("TextRenderer: font " + fontPath + " not usable, using " + impl->fontPath);
    impl->ready = true;
}

// The order matters: fonts must be closed before TTF_Quit, and while fontBytes, which they read
// from, still exists. TTF_Quit is called only if TTF_Init succeeded.
TextRenderer::~TextRenderer() {
    ReleaseTextures();
    for (auto& [key, f] : impl->fonts)
        if (f) TTF_CloseFont(f);
    if (impl->ttfStarted) TTF_Quit();
}

bool TextRenderer::Ready() const { return impl->ready; }
const std::string& TextRenderer::FontPath() const { return impl->fontPath; }

// Finds the block for this label or builds it, and marks it as used in the current frame. What
// changes the block or its pixels goes into the key; a new input to Build or Raster has to be
// added there too, or labels would share a wrong block.
CacheEntry& TextRenderer::Impl::Entry(std::string_view text, const TextStyle& style, const UiRect& rect,
                                      const TextSpriteSet* sprites) {
    // Reduces the three cases to one number, where 0 means no wrapping: -1 gives 0, 250 gives 250,
    // and 0 takes the rectangle's width.
    const float wrap = style.wrapWidth < 0.0f ? 0.0f : (style.wrapWidth > 0.0f ? style.wrapWidth : rect.width);
    const Color& c = style.color;
    // The key quantises as the layout does (whole pixels, colour to 1/1000), written as
    // raw numbers: formatting it with printf was a tenth of a frame with a few labels.
    std::string key;
    key.reserve(48 + text.size());
    auto put = [&key](long v) {
        const auto w = static_cast<int32_t>(v);
        key.append(reinterpret_cast<const char*>(&w), sizeof w);
    };
    put(std::lround(style.fontSize));
    put(style.bold ? 1 : 0);
    for (float ch : {c.r, c.g, c.b, c.a}) put(std::lround(ch * 1000.0f));
    put(std::lround(wrap));
    // Horizontal alignment is part of the key because the line offsets are stored in the block.
    // Vertical alignment is left out, since Place applies it afterwards.
    put(static_cast<int>(style.alignH));
    put(std::lround(style.lineSpacing * 100.0f));
    if (sprites) {
        put(static_cast<long>(sprites->sprites.size()));
        // Only the number and the aspects of the sprites affect layout. Texture, uv and tint are
        // read from the set on each draw, so they can change without a rebuild.
        for (const TextSprite& s : sprites->sprites) put(static_cast<int>(s.aspect * 100));
    }
    key += '|';
    key.append(text);
    auto it = cache.find(key);
    if (it == cache.end()) {
        CacheEntry e;
        e.block = Build(text, style, wrap, sprites);
        it = cache.emplace(std::move(key), std::move(e)).first;
    }
    it->second.lastUsed = frame;
    return it->second;
}

namespace {
// Copies the block and shifts its rectangles into the caller's space. A block larger than the
// rectangle is not clipped: when centred it sticks out on both sides.
TextLayout Place(const Block& b, const TextStyle& style, const UiRect& rect) {
    TextLayout out;
    float ox = rect.x, oy = rect.y;
    if (style.alignH == TextAlignH::Center) ox += (rect.width - b.width) * 0.5f;
    else if (style.alignH == TextAlignH::Right) ox += rect.width - b.width;
    if (style.alignV == TextAlignV::Middle) oy += (rect.height - b.height) * 0.5f;
    else if (style.alignV == TextAlignV::Bottom) oy += rect.height - b.height;
    // Whole pixels keep the text texture sharp.
    ox = std::round(ox);
    // Text, sprites and link areas share this one rounded offset, so they keep their positions
    // relative to each other.
    oy = std::round(oy);
    auto move = [&](UiRect r) { return UiRect{r.x + ox, r.y + oy, r.width, r.height}; };
    out.runs = b.runs;
    for (auto& r : out.runs) r.rect = move(r.rect);
    out.sprites = b.sprites;
    for (auto& s : out.sprites) s.rect = move(s.rect);
    out.links = b.links;
    for (auto& l : out.links)
        for (auto& r : l.rects) r = move(r);
    out.bounds = {ox, oy, b.width, b.height};
    out.lineCount = b.lines;
    out.lineHeight = b.lineHeight;
    return out;
}
}  // namespace

TextLayout TextRenderer::Layout(std::string_view text, const TextStyle& style, const UiRect& rect,
                                const TextSpriteSet* sprites) {
    if (!impl->ready) return {};
    return Place(impl->Entry(text, style, rect, sprites).block, style, rect);
}

// Paints the runs into a transparent image of the block's size, rounded up to whole pixels. The
// offset is subtracted from the run positions, so both a block and a placed layout can be passed.
// style supplies just the font; colours come from the runs.
Image TextRenderer::Impl::Raster(const Block& block, const TextStyle& style, float offsetX, float offsetY,
                                 bool paint) {
    const int w = static_cast<int>(std::ceil(block.width)), h = static_cast<int>(std::ceil(block.height));
    if (w <= 0 || h <= 0) return {};
    if (w > 4096 || h > 4096) {
        CoreWarn("TextRenderer: label of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too big; skipped");
        return {};
    }
    if (!paint) return Image(w, h);
    TTF_Font* font = FontFor(style.fontSize, style.bold);
    if (!font) return {};
    Image img(w, h);
    const int stroke = TTF_GetFontOutline(font);
    // Only an outlined font needs a second one for the inside of its glyphs. If that one is
    // missing, the runs are drawn in a single pass.
    TTF_Font* fill = stroke > 0 ? FontFor(style.fontSize, style.bold, true) : nullptr;
    for (const TextLayout::Run& run : block.runs) {
        for (int pass = 0; pass < (fill ? 2 : 1); ++pass) {
            // Rendered in white because only the alpha is used, as coverage; the run's colour is
            // mixed in below.
            SDL_Surface* s = TTF_RenderUTF8_Blended(pass ? fill : font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
            if (!s) continue;
            // This format fixes the bytes as red, green, blue, alpha on any machine, so the
            // coverage is at offset 3 of each pixel.
            SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (!rgba) continue;
            SDL_LockSurface(rgba);
            // At 44 pixels the stroke is 2, so the plain glyph is moved 2 right and down to sit in
            // the middle of its outline.
            const int inset = pass ? stroke : 0;  // the stroke grows the glyph by this on each side
            const int x0 = static_cast<int>(std::lround(run.rect.x - offsetX)) + inset;
            const int y0 = static_cast<int>(std::lround(run.rect.y - offsetY)) + inset;
            const uint8_t cr = static_cast<uint8_t>(std::lround(std::clamp(run.color.r, 0.0f, 1.0f) * 255));
            const uint8_t cg = static_cast<uint8_t>(std::lround(std::clamp(run.color.g, 0.0f, 1.0f) * 255));
            const uint8_t cb = static_cast<uint8_t>(std::lround(std::clamp(run.color.b, 0.0f, 1.0f) * 255));
            const float ca = std::clamp(run.color.a, 0.0f, 1.0f);
            for (int y = 0; y < rgba->h; ++y) {
                const int dy = y0 + y;
                if (dy < 0 || dy >= h) continue;
                // Rows are stepped by pitch, since a surface may pad them beyond four bytes per
                // pixel.
                const uint8_t* src = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
                for (int x = 0; x < rgba->w; ++x) {
                    const int dx = x0 + x;
                    if (dx < 0 || dx >= w) continue;
                    const float a = src[x * 4 + 3] / 255.0f * ca;
                    // Besides saving work, this keeps oa above zero, which mix divides by.
                    if (a <= 0.0f) continue;
                    uint8_t* d = img.At(dx, dy);
                    const float da = d[3] / 255.0f;
                    // Source-over blending with straight alpha. Half coverage over a half-opaque
                    // pixel gives 0.5 + 0.5 * 0.5 = 0.75, and the new colour makes up 0.5 / 0.75,
                    // two thirds, of the result.
                    const float oa = a + da * (1.0f - a);
                    auto mix = [&](uint8_t s, uint8_t dst) {
                        return static_cast<uint8_t>(std::lround((s * a + dst * da * (1.0f - a)) / oa));
                    };
                    d[0] = mix(cr, d[0]);
                    d[1] = mix(cg, d[1]);
                    d[2] = mix(cb, d[2]);
                    d[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
                }
            }
            SDL_UnlockSurface(rgba);
            SDL_FreeSurface(rgba);
        }
    }
    return img;
}

Image TextRenderer::Rasterize(const TextLayout& layout, const TextStyle& style) {
    if (!impl->ready) return {};
    Block b;
    b.runs = layout.runs;
    b.width = layout.bounds.width;
    b.height = layout.bounds.height;
    // The layout's bounds serve as the offset, which brings its runs back to the image's origin.
    // The cache is not involved, so each call paints anew.
    return impl->Raster(b, style, layout.bounds.x, layout.bounds.y);
}

TextLayout TextRenderer::Draw(RenderDevice& device, std::string_view text, const TextStyle& style, const UiRect& rect,
                              const TextSpriteSet* sprites, float alpha) {
    if (!impl->ready) return {};
    CacheEntry& e = impl->Entry(text, style, rect, sprites);
    TextLayout layout = Place(e.block, style, rect);
    // The layout is made first, so a fully faded label still reports its link areas, yet costs no
    // texture.
    if (alpha <= 0.0f) return layout;
    if (e.rasterized && (e.device != &device || e.deviceSerial != device.Serial())) {
        // Drawn on another device than before: its texture lives there.
        FreeTexture(e);
    }
    if (!e.rasterized) {
        // Set before rasterizing, so a missing result is remembered too. Device and serial are
        // stored with it for FreeTexture and for the check above.
        e.rasterized = true;
        e.device = &device;
        e.deviceSerial = device.Serial();
        if (!e.block.runs.empty()) {
            // Glyph rasterising (with its outline stroke) is most of a new label's cost,
            // and a device that shows no pixels needs only the texture's size.
            Image img = impl->Raster(e.block, style, 0.0f, 0.0f, device.ShowsPixels());
            if (img.Valid()) e.texture = device.CreateTexture(img);
        }
    }
    if (e.texture) {
        UiQuad q;
        // Rounded up just as Raster sizes its image, so with the whole-pixel origin one texel
        // covers one screen pixel.
        q.rect = {layout.bounds.x, layout.bounds.y, std::ceil(layout.bounds.width), std::ceil(layout.bounds.height)};
        // White leaves the run colours in the texture unchanged. alpha is applied here and is not
        // part of the cache key, so a fade reuses the same texture.
        q.color = Color(1, 1, 1, alpha);
        q.texture = e.texture;
        device.DrawUiQuad(q);
    }
    if (sprites) {
        for (const TextLayout::SpriteSlot& s : layout.sprites) {
            if (!s.known) continue;
            // The index is in range because known was worked out for a set of this size, and the
            // size is part of the cache key.
            const TextSprite& sp = sprites->sprites[static_cast<size_t>(s.index)];
            UiQuad q;
            q.rect = s.rect;
            q.color = Color(sp.tint.r, sp.tint.g, sp.tint.b, sp.tint.a * alpha);
            q.texture = sp.texture;
            q.uv = sp.uv;
            device.DrawUiQuad(q);
        }
    }
    return layout;
}

void TextRenderer::EndFrame(int keepFrames) {
    // Values below 1 count as 1, so a label missed for a single frame is still kept.
    const uint64_t keep = static_cast<uint64_t>(std::max(keepFrames, 1));
    for (auto it = impl->cache.begin(); it != impl->cache.end();) {
        // With 120 frames to keep, a label last used in frame 10 survives the call in frame 130
        // and goes in the one in frame 131.
        if (impl->frame - it->second.lastUsed > keep) {
            // The texture must be freed before the entry is erased, because the entry holds its
            // only handle here and has no destructor that would do it.
            FreeTexture(it->second);
            it = impl->cache.erase(it);
        } else {
            ++it;
        }
    }
    // Advanced last, so labels used in the frame just ending have age 0 in the loop above.
    ++impl->frame;
}

void TextRenderer::ReleaseTextures() {
    // The entries stay with their blocks, so later calls skip the layout work and Draw makes new
    // textures as needed.
    for (auto& [key, e] : impl->cache) FreeTexture(e);
}

int TextRenderer::CachedTextures() const {
    int n = 0;
    for (const auto& [key, e] : impl->cache)
        if (e.texture) ++n;
    return n;
}
