/*
 * Keeps a material's named values in a small unsorted list keyed by integer ids, and holds the one
 * table that turns names into those ids. The setters go through Slot, which finds or adds an
 * entry; the typed getters look the name up with Find and check the stored type before reading.
 * Lookups by name intern it too, so asking about an unknown property still adds its text to the
 * table. The table has no lock, so callers must not intern names from several threads at once.
 */
#include "engine/render/Material.h"

#include <string>
#include <unordered_map>

namespace {
// The two members mirror each other: names[id] is the text and ids[text] the id. Entries are not
// removed, so an id keeps its meaning.
struct PropertyNames {
    std::unordered_map<std::string, PropertyId> ids;
    std::vector<std::string> names;
};
// Built on first use, so static initialisers in other files can already intern names.
PropertyNames& Names() {
    static PropertyNames table;
    return table;
}
}  // namespace

PropertyId ShaderPropertyId(std::string_view name) {
    PropertyNames& t = Names();
    auto it = t.ids.find(std::string(name));
    if (it != t.ids.end()) return it->second;
    // The next id is the current count, giving 0, 1, 2 and so on; it must be read before the name
    // is appended.
    PropertyId id = static_cast<PropertyId>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(t.names.back(), id);
    return id;
}

// The view points into the table, so copy the text if it must outlive the interning of another new
// name, which can move the strings.
std::string_view ShaderPropertyName(PropertyId id) {
    const PropertyNames& t = Names();
    if (id < 0 || static_cast<size_t>(id) >= t.names.size()) return {};
    return t.names[static_cast<size_t>(id)];
}

PropertyId Material::ColorId() {
    static const PropertyId id = ShaderPropertyId("_Color");
    return id;
}

// An existing entry keeps its old numbers when its type changes, so callers must write all four
// values. The reference lasts until the list next grows.
MaterialProperty& Material::Slot(PropertyId id, PropertyType type) {
    for (MaterialProperty& p : properties) {
        if (p.id == id) {
            p.type = type;
            return p;
        }
    }
    MaterialProperty& p = properties.emplace_back();
    p.id = id;
    p.type = type;
    return p;
}

void Material::SetFloat(PropertyId id, float v) {
    MaterialProperty& p = Slot(id, PropertyType::Float);
    p.value[0] = v;
    // Clears what a colour may have left: (1, 0.5, 0, 1) set to the float 2 becomes (2, 0, 0, 0).
    p.value[1] = p.value[2] = p.value[3] = 0;
}

void Material::SetColor(PropertyId id, const Color& c) {
    MaterialProperty& p = Slot(id, PropertyType::Color);
    p.value[0] = c.r;
    p.value[1] = c.g;
    p.value[2] = c.b;
    p.value[3] = c.a;
}

void Material::SetTextureOffset(PropertyId id, const Vector2& o) {
    MaterialProperty& p = Slot(id, PropertyType::TextureOffset);
    p.value[0] = o.x;
    p.value[1] = o.y;
    p.value[2] = p.value[3] = 0;
}

const MaterialProperty* Material::Find(PropertyId id) const {
    for (const MaterialProperty& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

float Material::GetFloat(std::string_view name, float fallback) const {
    const MaterialProperty* p = Find(ShaderPropertyId(name));
    return p && p->type == PropertyType::Float ? p->value[0] : fallback;
}

Color Material::GetColor(std::string_view name, Color fallback) const {
    const MaterialProperty* p = Find(ShaderPropertyId(name));
    if (!p || p->type != PropertyType::Color) return fallback;
    return {p->value[0], p->value[1], p->value[2], p->value[3]};
}

Vector2 Material::GetTextureOffset(std::string_view name, Vector2 fallback) const {
    const MaterialProperty* p = Find(ShaderPropertyId(name));
    return p && p->type == PropertyType::TextureOffset ? Vector2(p->value[0], p->value[1]) : fallback;
}

bool Material::HasProperty(std::string_view name) const { return Find(ShaderPropertyId(name)) != nullptr; }

bool Material::HasProperty(std::string_view name, PropertyType type) const {
    const MaterialProperty* p = Find(ShaderPropertyId(name));
    return p && p->type == type;
}
