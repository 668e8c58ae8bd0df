#pragma once
// What makes a scene object visible to cameras. A renderer holds a material (shared with
// others until material() gives it its own copy) and a sorting order; cameras draw renderers
// by sorting order, then far (greater z) before near.
//
// From a template, every renderer kind takes: "color", "tintColor" (sets "_TintColor"),
// "texture" (a name in render::Textures), "textureOffset", "textureScale", "additive",
// "sortingOrder".
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/ComponentKinds.h"
#include "render/Material.h"

namespace vandra::render {

class Canvas;
struct Projection;

class Renderer : public engine::Component {
public:
    // The material as shared; may be null.
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material) {
        material_ = std::move(material);
        own_ = false;
    }
    // This renderer's own material: copied from the shared one on first use (a fresh white
    // material when there is none), then kept.
    std::shared_ptr<Material> material();

    int sortingOrder = 0;

    // Template fields (read in Awake to make the first material).
    engine::Color color{1, 1, 1, 1};
    engine::Color tintColor{-1, -1, -1, -1};  // r < 0: not set
    std::string texture;
    engine::Vector2 textureOffset{0, 0};
    engine::Vector2 textureScale{1, 1};
    bool additive = false;

    void Awake() override;
    // Draws this renderer for a camera.
    virtual void Draw(Canvas& canvas, const Projection& projection) = 0;

    template <class T>
    static void RendererFields(engine::FieldList<T>& f) {
        f.Add("color", &Renderer::color);
        f.Add("tintColor", &Renderer::tintColor);
        f.Add("texture", &Renderer::texture);
        f.Add("textureOffset", &Renderer::textureOffset);
        f.Add("textureScale", &Renderer::textureScale);
        f.Add("additive", &Renderer::additive);
        f.Add("sortingOrder", &Renderer::sortingOrder);
    }

protected:
    // Copies this renderer's settings and material into a fresh one (Runtime::Instantiate):
    // the copy shares the material it draws with.
    void CopyInto(Renderer& copy) const;
    // The texture of a material, or the missing-texture placeholder when the material names
    // one that could not be found.
    const Image* TextureOf(const Material& m) const;

private:
    std::shared_ptr<Material> material_;
    bool own_ = false;
    bool textureMissing_ = false;
};

// Draws the mesh of its object's MeshFilter.
class MeshRenderer : public Renderer {
public:
    std::shared_ptr<engine::Component> Clone() const override;
    void Draw(Canvas& canvas, const Projection& projection) override;
    static void Fields(engine::FieldList<MeshRenderer>& f) { RendererFields(f); }
};

}  // namespace vandra::render
