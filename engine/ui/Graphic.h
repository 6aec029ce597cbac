#pragma once
// Things the interface draws: the Graphic base, images and sprites.
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/TextRenderer.h"
#include "engine/ui/RectTransform.h"

class Canvas;

// A picture for images and text sprite tags: a texture (or none: plain colour) and the
// part of it to show. Shared and immutable; hold it by SpriteRef.
struct Sprite {
    std::string name;
    mutable TextureHandle texture;  // null: the quad is drawn in plain colour
    UvRect uv;                      // the part of the texture shown
    Vector2 size{0, 0};             // native size in pixels (SetNativeSize, layout)
    float border = 0;               // 9-slice border in texture pixels, all sides
    float cornerRadius = 0;         // rounding in canvas units when drawn without a texture
    // A procedural sprite paints its texture when first drawn rather than when found, so
    // a start paints only what its first frames show (panels built hidden wait).
    // Returns a null texture while it cannot paint yet (no device); empty once painted.
    mutable std::function<TextureHandle()> paint;
    // The texture, painted first if it is still to be.
    TextureHandle Texture() const;
};
using SpriteRef = std::shared_ptr<const Sprite>;

// Sprites by name, so content can refer to them ("Coin", "Panel"). The procedural set
// is made on a render device (textures owned by that device).
namespace Sprites {
void Register(const std::string& name, SpriteRef sprite);
// A sprite made by `make` the first time it is found.
void RegisterLazy(const std::string& name, std::function<SpriteRef()> make);
SpriteRef Find(const std::string& name);  // null when unknown
void Clear();
// Registers the standard procedural sprites (Coin, Panel, Circle, SoftBlob, Shine and the
// icons Star, RopeLoop, HandPointer, Alert, Check, Cross, Lock), each painted and uploaded
// when first drawn (Sprite::Texture), on the running world's render device.
void RegisterProcedural(RenderDevice& device);
// Uploads an image as a sprite; repeat-wrapped textures suit scrolling shines.
SpriteRef FromImage(RenderDevice& device, const std::string& name, const Image& image, float border = 0,
                    const TextureOptions& options = {});
}  // namespace Sprites

// A label as the draw pass hands it to the TextRenderer.
struct UiTextDraw {
    std::string text;
    TextStyle style;
    UiRect rect;
    TextSpriteSet sprites;
    float alpha = 1;
};

// What one frame of the interface draws, in submission order (pixels, origin top-left).
struct UiDrawList {
    struct Command {
        bool text;
        int index;  // into quads or texts
    };
    std::vector<UiQuad> quads;
    std::vector<UiTextDraw> texts;
    std::vector<Command> order;
    int screenWidth = 0, screenHeight = 0;

    void AddQuad(const UiQuad& q);
    void AddText(UiTextDraw t);
    void Clear();
    // Screen rectangle (bottom-left origin) -> device rectangle (top-left origin).
    UiRect ToDevice(const Rect& r) const;
};

// Base of images and text. color multiplies with the transition tint (buttons) and the
// canvas-group alphas. Drawing follows hierarchy order, later siblings on top.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;  // false: hits go through it

    void Update() override;  // advances a tint cross-fade

    RectTransform* rectTransform() const;  // added on first use if the object lacks one
    Canvas* canvas() const;                // the nearest canvas above, or null

    // Tint from transitions, multiplied into the colour when drawn.
    Color tint() const { return tint_; }
    // Fades the tint to target over duration seconds (0: at once), in real time unless
    // ignoreTimeScale is false.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale = true);

    // Whether a hit at the screen point counts (inside the rectangle by default).
    virtual bool Raycast(Vector2 screenPoint) const;
    // Appends this graphic's quads; alpha is the product of the canvas-group alphas.
    virtual void Draw(UiDrawList& list, float alpha) = 0;
    // Sizes a layout uses (canvas units); negative means "no opinion".
    virtual float preferredWidth() { return -1; }
    virtual float preferredHeight() { return -1; }

    // The drawing colour: color x tint, alpha x group alpha.
    Color DrawColor(float groupAlpha) const;
    // Screen rectangle it draws into: the rectangle's centre with its size scaled by the
    // transform's scale (rotation is not drawn; hit tests do honour it).
    Rect DrawRect() const;

private:
    Color tint_ = Color::White();
    Color fadeFrom_ = Color::White(), fadeTo_ = Color::White();
    float fadeTime_ = 0, fadeDuration_ = 0;
    bool fadeRealtime_ = true;
};

// An interface image (named apart from the render module's pixel Image).
class UiImage : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // fillOrigin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top. Radial360 pies
    // always start at 12 o'clock (the device's only start); fillClockwise picks the way.
    enum Origin { Left = 0, Right = 1, Bottom = 0, Top = 1 };

    SpriteRef sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1.0f;  // scales the 9-slice border
    float cornerRadius = 0;                // canvas units, for untextured panels

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f);  // clamped to [0, 1]; NaN is refused
    // Texture offset added to the sprite's uv (scrolling shines); wraps with the texture.
    Vector2 uvOffset{0, 0};

    void SetNativeSize();  // size of the sprite, canvas units
    void Draw(UiDrawList& list, float alpha) override;
    float preferredWidth() override { return sprite ? sprite->size.x : 0.0f; }
    float preferredHeight() override { return sprite ? sprite->size.y : 0.0f; }

private:
    float fillAmount_ = 1.0f;
};
