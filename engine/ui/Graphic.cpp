/*
 * Keeps a process-wide store of sprites by name and turns images into quads for the frame's draw
 * list. A sprite can wait twice: its maker runs when the name is first found, and its texture may
 * be painted later still, when a draw first asks for it. Graphics hold a tint that Update moves
 * along a running fade; drawing multiplies it with the graphic's own colour and the group alpha.
 * An image's Draw starts from the screen rectangle, fits, colours and textures one quad, then
 * submits it whole, sliced or partly filled. The list records quads and texts separately, plus the
 * order that interleaves them.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/ProceduralSprites.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Canvas.h"

// ---------------------------------------------------------------- sprites

namespace {
std::map<std::string, SpriteRef>& Registry() {
    static std::map<std::string, SpriteRef> r;
    return r;
}
// Sprites painted on first use: a start-up paints only what its first screens show.
std::map<std::string, std::function<SpriteRef()>>& Pending() {
    static std::map<std::string, std::function<SpriteRef()>> p;
    return p;
}
}  // namespace

// A name sits in at most one of the two maps: registering either way removes it from the other, so
// the latest registration wins. RegisterLazy depends on this, since Find looks at finished sprites
// first and would keep returning the old one.
void Sprites::Register(const std::string& name, SpriteRef sprite) {
    Pending().erase(name);
    Registry()[name] = std::move(sprite);
}

void Sprites::RegisterLazy(const std::string& name, std::function<SpriteRef()> make) {
    Registry().erase(name);
    Pending()[name] = std::move(make);
}

SpriteRef Sprites::Find(const std::string& name) {
    if (auto it = Registry().find(name); it != Registry().end()) return it->second;
    auto p = Pending().find(name);
    if (p == Pending().end()) return nullptr;
    SpriteRef s = p->second();
    // A null result is not stored and the maker stays pending, so a later Find tries again.
    if (!s) return nullptr;  // cannot be made yet
    Pending().erase(name);
    Registry()[name] = s;
    return s;
}

void Sprites::Clear() {
    Registry().clear();
    Pending().clear();
}

// Uploads at once but does not register the sprite; the name is just stored in it. A negative
// border becomes 0.
SpriteRef Sprites::FromImage(RenderDevice& device, const std::string& name, const Image& image, float border,
                             const TextureOptions& options) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->texture = device.CreateTexture(image, options);
    s->size = Vector2(static_cast<float>(image.width), static_cast<float>(image.height));
    s->border = std::max(0.0f, border);
    return s;
}

TextureHandle Sprite::Texture() const {
    // Once a texture exists, the painter is dropped along with whatever it captured. A null result
    // keeps it, so the next call paints again.
    if (paint && !texture) {
        texture = paint();
        if (texture) paint = nullptr;
    }
    return texture;
}

namespace {
RenderDevice* RunningDevice() {
    World* w = World::CurrentOrNull();
    RenderSystem* rs = w ? w->GetSystem<RenderSystem>() : nullptr;
    return rs ? rs->device() : nullptr;
}
}  // namespace

void Sprites::RegisterProcedural(RenderDevice&) {
    // Found only while a world with a device runs (null before: the sprite stays
    // pending); painted and uploaded when first drawn, to the device of the world
    // running then, never to a device that may be gone by then. A device that shows no
    // pixels (the null one of headless runs) gets a blank image of the size: painting
    // is most of a headless start's work and nobody would see it.
    auto add = [](const char* name, int width, int height, std::function<Image(int, int)> paint, float border = 0,
                  TextureOptions options = {}) {
        // The name is captured as a bare pointer and read when the sprite is made, so it must
        // outlive this call; the string literals passed below do.
        RegisterLazy(name, [=, paint = std::move(paint)]() -> SpriteRef {
            if (!RunningDevice()) return nullptr;
            auto s = std::make_shared<Sprite>();
            s->name = name;
            s->size = Vector2(static_cast<float>(width), static_cast<float>(height));
            s->border = std::max(0.0f, border);
            // Captures copies of the painter, size and options but not s, so the sprite does not
            // hold a reference to itself.
            s->paint = [=]() -> TextureHandle {
                RenderDevice* device = RunningDevice();
                if (!device) return {};
                return device->CreateTexture(device->ShowsPixels() ? paint(width, height) : Image(width, height),
                                             options);
            };
            return s;
        });
    };
    add("Coin", 128, 128, [](int size, int) { return ProceduralSprites::Coin(size); });
    // The 16 pixel border on each side leaves 32 of the 64 pixels in the middle to stretch.
    add("Panel", 64, 64, [](int w, int h) { return ProceduralSprites::RoundedPanel(w, h, 16.0f); }, 16.0f);
    add("Circle", 64, 64, [](int size, int) { return ProceduralSprites::Circle(size); });
    add("SoftBlob", 64, 64, [](int size, int) { return ProceduralSprites::SoftBlob(size); });
    add("Shine", 128, 32, [](int w, int h) { return ProceduralSprites::Shine(w, h); }, 0, {true, true});
    add("Bubble", 128, 128, [](int size, int) { return ProceduralSprites::Bubble(size); });
    const std::pair<const char*, SpriteIcon> icons[] = {
        {"Star", SpriteIcon::Star},   {"RopeLoop", SpriteIcon::RopeLoop}, {"HandPointer", SpriteIcon::HandPointer},
        {"Alert", SpriteIcon::Alert}, {"Check", SpriteIcon::Check},       {"Cross", SpriteIcon::Cross},
        {"Lock", SpriteIcon::Lock},   {"Gear", SpriteIcon::Gear},
    };
    // The icon is copied into the lambda because it runs long after this local array is gone.
    for (const auto& [name, icon] : icons)
        add(name, 128, 128, [icon = icon](int size, int) { return ProceduralSprites::Icon(icon, size); });
}

// ---------------------------------------------------------------- draw list

void UiDrawList::AddQuad(const UiQuad& q) {
    // The size before the push is the new quad's index: with two quads stored, the third gets 2.
    order.push_back({false, static_cast<int>(quads.size())});
    quads.push_back(q);
}

void UiDrawList::AddText(UiTextDraw t) {
    order.push_back({true, static_cast<int>(texts.size())});
    texts.push_back(std::move(t));
}

void UiDrawList::Clear() {
    quads.clear();
    texts.clear();
    order.clear();
}

UiRect UiDrawList::ToDevice(const Rect& r) const {
    // Flips y and moves the anchor corner from bottom to top: on a 1080 pixel high screen, y 100
    // with height 50 becomes 930.
    return UiRect{r.x, static_cast<float>(screenHeight) - (r.y + r.height), r.width, r.height};
}

// ---------------------------------------------------------------- graphic

RectTransform* Graphic::rectTransform() const {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    return rt;
}

Canvas* Graphic::canvas() const { return GetComponentInParent<Canvas>(); }

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale) {
    // Written as a negation so NaN also takes the immediate path. Zeroing the duration also stops
    // a fade already running.
    if (!(duration > 0)) {
        tint_ = target;
        fadeDuration_ = 0;
        return;
    }
    // Starts from the tint shown now, so interrupting a fade causes no jump.
    fadeFrom_ = tint_;
    fadeTo_ = target;
    fadeTime_ = 0;
    fadeDuration_ = duration;
    fadeRealtime_ = ignoreTimeScale;
}

void Graphic::Update() {
    // A duration of 0 means no fade is running.
    if (fadeDuration_ <= 0) return;
    fadeTime_ += fadeRealtime_ ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float t = std::min(1.0f, fadeTime_ / fadeDuration_);
    tint_ = Color::Lerp(fadeFrom_, fadeTo_, t);
    if (t >= 1.0f) fadeDuration_ = 0;
}

bool Graphic::Raycast(Vector2 screenPoint) const { return rectTransform()->ContainsScreenPoint(screenPoint); }

Color Graphic::DrawColor(float groupAlpha) const {
    return Color(color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * groupAlpha);
}

Rect Graphic::DrawRect() const {
    const RectTransform* rt = rectTransform();
    const Rect r = rt->rect();
    const Matrix4 m = transform()->localToWorldMatrix();
    // The centre goes through the matrix, while the size uses absolute scale so mirroring never
    // makes it negative: 100 x 40 at scale (-2, 2) gives 200 x 80.
    const Vector2 c(m * Vector4(r.center(), 0.0f, 1.0f));
    const Vector3 s = transform()->lossyScale();
    const Vector2 size(r.width * std::abs(s.x), r.height * std::abs(s.y));
    return Rect(c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y);
}

// ---------------------------------------------------------------- image

void UiImage::SetFillAmount(float f) {
    // std::clamp would let NaN through; returning keeps the previous amount.
    if (std::isnan(f)) return;
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

void UiImage::SetNativeSize() {
    if (!sprite) return;
    RectTransform* rt = rectTransform();
    // With the anchors brought together, the size delta is the whole size rather than an addition
    // to a stretched span.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(sprite->size);
}

void UiImage::Draw(UiDrawList& list, float alpha) {
    Rect r = DrawRect();
    // Also rejects NaN sizes, and returns before the sprite's texture is asked for, so an empty
    // rectangle does not trigger painting.
    if (!(r.width > 0) || !(r.height > 0)) return;
    const float pixelScale = std::abs(transform()->lossyScale().y);
    const bool textured = sprite && sprite->Texture();

    if (preserveAspect && sprite && sprite->size.x > 0 && sprite->size.y > 0 && type != Type::Sliced) {
        // Fit the sprite's shape inside the rectangle, keeping the pivot where it is.
        const Vector2 pivot = rectTransform()->pivot();
        const float aspect = sprite->size.x / sprite->size.y;
        // The rectangle is too wide for the sprite, so width shrinks. A square sprite in 200 x 100
        // becomes 100 wide; pivot 0.5 shifts x by 50, pivot 0 keeps the left edge.
        if (r.width / r.height > aspect) {
            const float w = r.height * aspect;
            r.x += (r.width - w) * pivot.x;
            r.width = w;
        } else {
            const float h = r.width / aspect;
            r.y += (r.height - h) * pivot.y;
            r.height = h;
        }
    }

    UiQuad q;
    q.rect = list.ToDevice(r);
    q.color = DrawColor(alpha);
    if (sprite) {
        q.texture = sprite->Texture();
        q.uv = sprite->uv;
    }
    // Both ends move equally, so the span shown keeps its size and only slides.
    q.uv.u0 += uvOffset.x;
    q.uv.u1 += uvOffset.x;
    q.uv.v0 += uvOffset.y;
    q.uv.v1 += uvOffset.y;
    if (!textured) {
        // The image's own radius wins over the sprite's; both are in canvas units, hence the
        // scaling to pixels.
        const float radius = cornerRadius > 0 ? cornerRadius : (sprite ? sprite->cornerRadius : 0.0f);
        q.cornerRadius = radius * pixelScale;
    }

    switch (type) {
        case Type::Simple:
            list.AddQuad(q);
            break;
        case Type::Sliced: {
            // Without a texture or border there is nothing to slice, so one quad covers the
            // rectangle. The height test also guards the division below.
            if (!textured || sprite->border <= 0 || sprite->size.y <= 0) {
                list.AddQuad(q);
                break;
            }
            const float multiplier = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f;
            // The border is needed in two units. For border 16, multiplier 2 and scale 3 it is 24
            // screen pixels; on a 64 pixel high sprite with a full uv range it is 0.25 in uv,
            // which the multiplier does not affect.
            const float borderPx = sprite->border / multiplier * pixelScale;
            const float borderUv = sprite->border / sprite->size.y * (sprite->uv.v1 - sprite->uv.v0);
            UiQuad parts[9];
            const int n = NineSliceQuads(q, borderPx, borderUv, parts);
            for (int i = 0; i < n; ++i) list.AddQuad(parts[i]);
            break;
        }
        case Type::Filled:
            if (fillAmount_ <= 0) break;
            q.fillAmount = fillAmount_;
            switch (fillMethod) {
                case FillMethod::Horizontal:
                    // The leading :: picks the device's enum, which the class's own FillMethod
                    // hides here.
                    q.fillMethod = ::FillMethod::Horizontal;
                    q.fillFromEnd = fillOrigin == Right;
                    break;
                case FillMethod::Vertical:
                    q.fillMethod = ::FillMethod::Vertical;
                    q.fillFromEnd = fillOrigin == Top;
                    break;
                case FillMethod::Radial360:
                    // The device's pies start at 12 o'clock; other origins draw from there.
                    q.fillMethod = ::FillMethod::Radial360;
                    // The origin is not read for pies; the end flag carries the direction instead.
                    q.fillFromEnd = !fillClockwise;
                    break;
            }
            list.AddQuad(q);
            break;
    }
}
