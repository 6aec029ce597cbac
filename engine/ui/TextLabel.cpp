/*
 * Turns a label's text and public fields into a laid-out block in device pixels and queues it for
 * drawing. Queries about the drawn result, such as links or the font size used, go through Refresh
 * first, which rebuilds only when a key made of the inputs differs from the stored one. Preferred
 * sizes take a separate path in canvas units, each with a one-entry cache, and leave the drawn
 * layout alone.
 */
#include "engine/ui/TextLabel.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

TextRenderer& TextLabel::Renderer() {
    if (World* w = World::CurrentOrNull())
        if (UiSystem* ui = w->GetSystem<UiSystem>()) return ui->text();
    // Measuring only (it never draws, so it holds no textures); kept for the whole run.
    static TextRenderer* measuring = new TextRenderer();
    return *measuring;
}

void TextLabel::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    valid_ = false;
}

// The absolute value keeps a mirrored label's font size positive. A non-finite scale becomes 0,
// which Refresh treats as nothing to lay out.
float TextLabel::PixelScale() const {
    const float s = std::abs(transform()->lossyScale().y);
    return std::isfinite(s) ? s : 0.0f;
}

TextStyle TextLabel::Style(float pixelFontSize, const Rect& deviceRect) const {
    TextStyle st;
    st.fontSize = pixelFontSize;
    // The anchor value is read as row * 3 + column: 5 gives 5 % 3 = 2 (Right) and 5 / 3 = 1
    // (Middle).
    const int a = static_cast<int>(alignment);
    st.alignH = a % 3 == 0 ? TextAlignH::Left : a % 3 == 1 ? TextAlignH::Center : TextAlignH::Right;
    st.alignV = a / 3 == 0 ? TextAlignV::Top : a / 3 == 1 ? TextAlignV::Middle : TextAlignV::Bottom;
    st.wrapWidth = enableWordWrapping ? deviceRect.width : -1.0f;
    st.lineSpacing = lineSpacing > 0 ? lineSpacing : 1.0f;
    st.bold = bold;
    return st;
}

TextSpriteSet TextLabel::SpriteSet() const {
    TextSpriteSet set;
    for (const SpriteRef& s : sprites) {
        TextSprite ts;
        if (s) {
            ts.texture = s->Texture();
            ts.uv = s->uv;
            ts.aspect = s->size.y > 0 ? s->size.x / s->size.y : 1.0f;
        }
        // An empty reference still adds a default entry, so the N in <sprite=N> keeps matching the
        // index in sprites.
        set.sprites.push_back(ts);
    }
    return set;
}

TextLabel::Key TextLabel::MakeKey(const Rect& deviceRect) const {
    Key k;
    k.text = text_;
    // Using the scaled size makes a change of transform scale alter the key even when fontSize
    // stays the same.
    k.fontSize = fontSize * PixelScale();
    k.rect = deviceRect;
    k.alignment = static_cast<int>(alignment);
    k.wrap = enableWordWrapping;
    k.autoSize = enableAutoSizing;
    k.bold = bold;
    k.sizeMin = fontSizeMin;
    k.sizeMax = fontSizeMax;
    k.lineSpacing = lineSpacing;
    k.spriteCount = sprites.size();
    return k;
}

void TextLabel::Refresh() {
    const Rect r = DrawRect();
    // Flips from a bottom-left to a top-left origin: on a 1080-pixel-high screen, y 100 with
    // height 50 gives a top edge of 1080 - 150 = 930.
    const UiRect dev{r.x, static_cast<float>(Screen::height()) - (r.y + r.height), r.width, r.height};
    const Rect devRect(dev.x, dev.y, dev.width, dev.height);
    Key k = MakeKey(devRect);
    if (valid_ && k == key_) return;
    key_ = std::move(k);
    // Set before the early return below, so an empty result is cached too and not worked out again
    // on each query.
    valid_ = true;
    deviceRect_ = devRect;
    layout_ = TextLayout{};
    fontUsed_ = 0;
    const float scale = PixelScale();
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through.
    if (text_.empty() || !(r.width > 0) || !(r.height > 0) || !(scale > 0)) return;

    TextRenderer& tr = Renderer();
    const TextSpriteSet set = SpriteSet();
    float size = fontSize * scale;
    if (enableAutoSizing) {
        // Largest size that fits, to a tenth of a pixel.
        float lo = std::max(1.0f, std::min(fontSizeMin, fontSizeMax) * scale);
        // Swapped limits are tolerated, and hi never falls below lo, which is itself at least one
        // pixel.
        float hi = std::max(lo, std::max(fontSizeMin, fontSizeMax) * scale);
        auto fits = [&](float s) {
            const TextLayout l = tr.Layout(text_, Style(s, devRect), dev, &set);
            return l.bounds.width <= dev.width + 0.5f && l.bounds.height <= dev.height + 0.5f;
        };
        if (fits(hi)) {
            size = hi;
        } else {
            // Bisection, with hi known not to fit. A range of 18 to 72 pixels is 54 wide and takes
            // ten halvings to drop below 0.1. If even the minimum does not fit, lo never moves and
            // the text overflows at that size.
            for (int i = 0; i < 12 && hi - lo > 0.1f; ++i) {
                const float mid = 0.5f * (lo + hi);
                (fits(mid) ? lo : hi) = mid;
            }
            size = lo;
        }
    }
    fontUsed_ = size;
    layout_ = tr.Layout(text_, Style(size, devRect), dev, &set);
}

const TextLayout& TextLabel::layout() {
    Refresh();
    return layout_;
}

float TextLabel::fontSizeUsed() {
    Refresh();
    const float s = PixelScale();
    // Converts pixels back to canvas units; at zero scale there is nothing to divide by, so the
    // requested size is returned.
    return s > 0 ? fontUsed_ / s : fontSize;
}

int TextLabel::FindIntersectingLink(Vector2 screenPoint) {
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return -1;
    Refresh();
    const float x = screenPoint.x;
    const float y = static_cast<float>(Screen::height()) - screenPoint.y;
    for (size_t i = 0; i < layout_.links.size(); ++i)
        for (const UiRect& r : layout_.links[i].rects)
            if (r.Contains(x, y)) return static_cast<int>(i);
    return -1;
}

std::string TextLabel::linkId(int index) {
    Refresh();
    if (index < 0 || index >= static_cast<int>(layout_.links.size())) return {};
    return layout_.links[static_cast<size_t>(index)].id;
}

int TextLabel::linkCount() {
    Refresh();
    return static_cast<int>(layout_.links.size());
}

float TextLabel::preferredWidth() {
    if (text_.empty()) return 0;
    // The last member is the result, which operator== ignores, so this can be compared with the
    // cache before anything is measured.
    Measure m{text_, fontSize, 0, lineSpacing, bold, false, sprites.size(), 0};
    if (m == prefWidth_) return prefWidth_.value;
    TextStyle st = Style(fontSize, Rect());
    st.wrapWidth = -1;
    const TextSpriteSet set = SpriteSet();
    // No transform scale is applied, so the result is in canvas units; the huge box leaves the
    // line effectively unbounded.
    m.value = Renderer().Layout(text_, st, UiRect{0, 0, 1e5f, 1e5f}, &set).bounds.width;
    prefWidth_ = m;
    return m.value;
}

float TextLabel::preferredHeight() {
    if (text_.empty()) return 0;
    const Rect r = rectTransform()->rect();
    const bool wrap = enableWordWrapping && r.width > 0;
    Measure m{text_, fontSize, wrap ? r.width : 0, lineSpacing, bold, wrap, sprites.size(), 0};
    if (m == prefHeight_) return prefHeight_.value;
    TextStyle st = Style(fontSize, r);
    // Style decides on enableWordWrapping alone, so a rectangle without a positive width has to
    // have wrapping turned off here.
    if (!wrap) st.wrapWidth = -1;
    const TextSpriteSet set = SpriteSet();
    m.value = Renderer().Layout(text_, st, UiRect{0, 0, wrap ? r.width : 1e5f, 1e5f}, &set).bounds.height;
    prefHeight_ = m;
    return m.value;
}

void TextLabel::Draw(UiDrawList& list, float alpha) {
    Refresh();
    // fontUsed_ stays 0 when Refresh found no usable rectangle or scale.
    if (text_.empty() || fontUsed_ <= 0) return;
    const Color c = DrawColor(alpha);
    UiTextDraw t;
    t.text = text_;
    t.style = Style(fontUsed_, deviceRect_);
    // Opacity travels in t.alpha, so the style colour is made opaque and the fade is not carried
    // twice.
    t.style.color = Color(c.r, c.g, c.b, 1.0f);
    t.rect = UiRect{deviceRect_.x, deviceRect_.y, deviceRect_.width, deviceRect_.height};
    t.sprites = SpriteSet();
    t.alpha = c.a;
    list.AddText(std::move(t));
}
