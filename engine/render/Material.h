#pragma once
// A material: which shader draws the mesh and the named values it is drawn with.
//
// Property names follow the shader's uniform names: a float "_Grow" feeds
// `uniform float _Grow`, a colour "_Color" feeds `uniform vec4 _Color`, a texture
// offset "_MainTex" feeds `uniform vec2 _MainTex_Offset`. Names the shader does not
// use are kept (scripts may read them back) and simply not sent.
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

#include <span>
#include <string_view>
#include <vector>

enum class ShaderKind : uint8_t {
    ToonLit,     // cel-shaded directional light plus ambient, optional outline
    UnlitColor,  // flat colour (times texture and vertex colour)
    Ui,          // world-space interface: drawn last, no depth test
    Particles,   // blended, depth-tested but not written
};

// Interned property names: the same text gives the same id for the whole run.
using PropertyId = int;
PropertyId ShaderPropertyId(std::string_view name);
std::string_view ShaderPropertyName(PropertyId id);  // "" for an unknown id

enum class PropertyType : uint8_t { Float, Color, TextureOffset };

struct MaterialProperty {
    PropertyId id = -1;
    PropertyType type = PropertyType::Float;
    float value[4] = {0, 0, 0, 0};
};

class Material {
public:
    explicit Material(ShaderKind kind = ShaderKind::ToonLit) : kind(kind) {}

    ShaderKind kind;
    TextureHandle mainTexture;  // optional; none draws as white
    bool doubleSided = false;   // no back-face culling (flat cards, ribbons made as meshes)
    bool outline = true;        // takes part in the outline pass when it is on

    // Setting a name that holds another type replaces it with the new type.
    void SetFloat(std::string_view name, float v) { SetFloat(ShaderPropertyId(name), v); }
    void SetColor(std::string_view name, const Color& c) { SetColor(ShaderPropertyId(name), c); }
    void SetTextureOffset(std::string_view name, const Vector2& o) { SetTextureOffset(ShaderPropertyId(name), o); }
    void SetFloat(PropertyId id, float v);
    void SetColor(PropertyId id, const Color& c);
    void SetTextureOffset(PropertyId id, const Vector2& o);

    // Getters return `fallback` when the name is missing or holds another type.
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    Color GetColor(std::string_view name, Color fallback = Color::White()) const;
    Vector2 GetTextureOffset(std::string_view name, Vector2 fallback = Vector2(0)) const;
    bool HasProperty(std::string_view name) const;
    bool HasProperty(std::string_view name, PropertyType type) const;
    const MaterialProperty* Find(PropertyId id) const;  // null when missing; valid until the next Set

    // The main colour, "_Color".
    Color color() const { return GetColor("_Color"); }
    void SetMainColor(const Color& c) { SetColor(ColorId(), c); }

    std::span<const MaterialProperty> Properties() const { return properties; }
    static PropertyId ColorId();

private:
    MaterialProperty& Slot(PropertyId id, PropertyType type);
    std::vector<MaterialProperty> properties;
};
