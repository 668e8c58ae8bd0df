#pragma once
// What a renderer draws with: a colour, named colour properties ("_TintColor"), a main
// texture with offset and scale (tiling), and a blend. Materials are shared between
// renderers; Renderer::material() gives a renderer its own copy, as effects that animate
// their material need.
#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "render/Image.h"

namespace vandra::render {

enum class Blend { Alpha, Additive };

class Material {
public:
    std::string name;
    engine::Color color{1, 1, 1, 1};
    std::shared_ptr<Image> mainTexture;
    engine::Vector2 mainTextureOffset{0, 0};
    engine::Vector2 mainTextureScale{1, 1};
    Blend blend = Blend::Alpha;

    void SetColor(const std::string& property, const engine::Color& value);
    // "_Color" is `color`; another property never set reads as white.
    engine::Color GetColor(const std::string& property) const;
    bool HasColor(const std::string& property) const;

    // The colour the texture is multiplied by when drawn: `color` times "_TintColor" if set.
    engine::Color DrawColor() const;

    // A destroyed material draws nothing; renderers holding it treat it as absent.
    void Destroy() { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }

    std::shared_ptr<Material> Copy() const;

private:
    std::map<std::string, engine::Color> colors_;
    bool destroyed_ = false;
};

}  // namespace vandra::render
