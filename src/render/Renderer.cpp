/*
 * Gives a renderer its material and turns a mesh into one canvas draw. Awake builds the first
 * material from the template fields unless one is already set, and material() replaces a shared
 * one with the renderer's own copy before a caller changes it. MeshRenderer::Draw reads the
 * material through sharedMaterial(), which reports a destroyed one as null, so nothing is drawn.
 */
#include "render/Renderer.h"

#include <vector>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "render/Camera.h"
#include "render/Canvas.h"
#include "render/MeshFilter.h"
#include "render/SceneRenderer.h"
#include "render/Textures.h"

namespace vandra::render {
namespace {

// A small magenta-and-black checker for textures that could not be found.
const Image& MissingTexture() {
    static std::shared_ptr<Image> image = [] {
        auto i = Image::Create(8, 8);
        // Squares of 4 pixels: (0, 0) is black and (4, 0) is magenta.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                i->SetPixel(x, y, ((x / 4 + y / 4) % 2) ? Rgba8{255, 0, 255, 255} : Rgba8{0, 0, 0, 255});
        return i;
    }();
    return *image;
}

}  // namespace

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return material_ && !material_->destroyed() ? material_ : nullptr;
}

std::shared_ptr<Material> Renderer::material() {
    // A destroyed material is dropped first, so the caller gets a fresh white one instead of a
    // copy of it.
    if (material_ && material_->destroyed()) {
        material_.reset();
        own_ = false;
    }
    if (!own_) {
        material_ = material_ ? material_->Copy() : std::make_shared<Material>();
        own_ = true;
    }
    return material_;
}

void Renderer::Awake() {
    if (material_) return;
    auto m = std::make_shared<Material>();
    m->name = gameObject().name();
    m->color = color;
    // Only a negative red means unset; a black tint, with red 0, is applied.
    if (tintColor.r >= 0) m->SetColor("_TintColor", tintColor);
    m->mainTextureOffset = textureOffset;
    m->mainTextureScale = textureScale;
    m->blend = additive ? Blend::Additive : Blend::Alpha;
    if (!texture.empty()) {
        m->mainTexture = Textures::Of(runtime()).Find(texture);
        if (!m->mainTexture) {
            textureMissing_ = true;
            engine::Log::Warning("renderer on " + gameObject().name() + ": texture \"" + texture +
                                 "\" is not loaded; drawing a placeholder");
        }
    }
    // own_ stays false, so the first call of material() still makes a copy of this one.
    material_ = std::move(m);
}

void Renderer::CopyInto(Renderer& copy) const {
    copy.sortingOrder = sortingOrder;
    copy.color = color;
    copy.tintColor = tintColor;
    copy.texture = texture;
    copy.textureOffset = textureOffset;
    copy.textureScale = textureScale;
    copy.additive = additive;
    // A destroyed material is passed on as null, so Awake on the copy would build a new one from
    // the fields above.
    copy.material_ = sharedMaterial();
    copy.own_ = false;
    copy.textureMissing_ = textureMissing_;
}

std::shared_ptr<engine::Component> MeshRenderer::Clone() const {
    auto copy = std::make_shared<MeshRenderer>();
    CopyInto(*copy);
    return copy;
}

const Image* Renderer::TextureOf(const Material& m) const {
    if (m.mainTexture) return m.mainTexture.get();
    return textureMissing_ ? &MissingTexture() : nullptr;
}

void MeshRenderer::Draw(Canvas& canvas, const Projection& projection) {
    auto* filter = gameObject().GetComponent<MeshFilter>();
    auto m = sharedMaterial();
    if (!filter || !filter->mesh || !m) return;
    const Mesh& mesh = *filter->mesh;
    // Checked at each draw because `mesh` is public and may be replaced after MeshFilter::Awake
    // checked it.
    if (mesh.vertices.empty() || !mesh.Valid()) return;
    Affine world = WorldTransform(gameObject());
    std::vector<engine::Vector2> points;
    points.reserve(mesh.vertices.size());
    // One point per vertex in the same order, so the mesh's indices fit the points too. The vertex
    // z is not used.
    for (auto& v : mesh.vertices) {
        auto w = world.Apply({v.x, v.y});
        points.push_back(projection.ToPixels(w.x, w.y));
    }
    MeshPaint paint;
    paint.texture = TextureOf(*m);
    paint.color = m->DrawColor();
    paint.uvOffset = m->mainTextureOffset;
    paint.uvScale = m->mainTextureScale;
    paint.additive = m->blend == Blend::Additive;
    canvas.DrawMesh(points, mesh.uv, mesh.triangles, paint);
}

}  // namespace vandra::render
