/*
 * Keeps named colours in a map, but routes "_Color" to the public `color` field, so the two ways
 * of setting it always agree. DrawColor multiplies in the tint, and Copy gives a material that can
 * change alone while still sharing its texture.
 */
#include "render/Material.h"

namespace vandra::render {

void Material::SetColor(const std::string& property, const engine::Color& value) {
    if (property == "_Color")
        color = value;
    else
        colors_[property] = value;
}

engine::Color Material::GetColor(const std::string& property) const {
    if (property == "_Color") return color;
    auto it = colors_.find(property);
    return it == colors_.end() ? engine::Color{1, 1, 1, 1} : it->second;
}

bool Material::HasColor(const std::string& property) const {
    return property == "_Color" || colors_.count(property) > 0;
}

engine::Color Material::DrawColor() const {
    engine::Color c = color;
    // Alpha is multiplied too: 0.5 in `color` and 0.5 in the tint draw at 0.25.
    if (auto it = colors_.find("_TintColor"); it != colors_.end())
        c = {c.r * it->second.r, c.g * it->second.g, c.b * it->second.b, c.a * it->second.a};
    return c;
}

std::shared_ptr<Material> Material::Copy() const {
    auto m = std::make_shared<Material>(*this);
    m->name = name + " (Instance)";
    m->destroyed_ = false;
    return m;
}

}  // namespace vandra::render
