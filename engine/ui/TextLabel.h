#pragma once
// Text labels on the interface, laid out and drawn by the render module's TextRenderer
// (rich text: <sprite=N>, <link="id">...</link>, <color=#hex>, <br>).
#include <memory>
#include <string>
#include <vector>

#include "engine/render/TextRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

class TextLabel : public Graphic {
public:
    float fontSize = 36.0f;        // canvas units per em
    bool enableAutoSizing = false; // largest size in [fontSizeMin, fontSizeMax] that fits
    float fontSizeMin = 18.0f;
    float fontSizeMax = 72.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool enableWordWrapping = true;
    float lineSpacing = 1.0f;
    bool bold = true;
    // The label's sprite set: <sprite=N> shows sprites[N], one line high.
    std::vector<SpriteRef> sprites;

    const std::string& text() const { return text_; }
    void SetText(std::string text);

    // Index of the link under a screen point (bottom-left origin pixels), or -1.
    int FindIntersectingLink(Vector2 screenPoint);
    // The id of link `index` of the present layout; "" when out of range.
    std::string linkId(int index);
    int linkCount();
    // Font size the label draws with (after auto-sizing), canvas units.
    float fontSizeUsed();
    // Layout of the present text in device pixels (origin top-left), as drawn.
    const TextLayout& layout();

    void Draw(UiDrawList& list, float alpha) override;
    float preferredWidth() override;   // one unwrapped line, canvas units
    float preferredHeight() override;  // at the present width

    // The renderer labels measure with: the one the UiSystem draws with, or a
    // process-wide measuring one when there is no UiSystem.
    static TextRenderer& Renderer();

private:
    struct Key {
        std::string text;
        float fontSize = 0;
        Rect rect;
        int alignment = 0;
        bool wrap = false, autoSize = false, bold = false;
        float sizeMin = 0, sizeMax = 0, lineSpacing = 0;
        size_t spriteCount = 0;
        bool operator==(const Key&) const = default;
    };
    Key MakeKey(const Rect& deviceRect) const;
    TextStyle Style(float pixelFontSize, const Rect& deviceRect) const;
    TextSpriteSet SpriteSet() const;
    float PixelScale() const;
    void Refresh();

    std::string text_;
    Key key_;
    // Preferred sizes are read by every layout pass; measured again only on change.
    struct Measure {
        std::string text;
        float fontSize = -1, width = -1, lineSpacing = 0;
        bool bold = false, wrap = false;
        size_t spriteCount = 0;
        float value = 0;
        bool operator==(const Measure& o) const {
            return text == o.text && fontSize == o.fontSize && width == o.width && lineSpacing == o.lineSpacing &&
                   bold == o.bold && wrap == o.wrap && spriteCount == o.spriteCount;
        }
    };
    Measure prefWidth_, prefHeight_;
    bool valid_ = false;
    TextLayout layout_;
    float fontUsed_ = 0;  // pixels per em in the layout
    Rect deviceRect_;
};
