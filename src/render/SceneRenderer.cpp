/*
 * Turns trees of scene objects into Cairo drawing. Renderers are collected with their world z,
 * sorted, then drawn one by one through a projection that maps world units to pixels. A runtime's
 * cameras go through two hooks on its frame buffer: the pre-render hook draws cameras with a
 * target texture, and the layer draws the rest onto the screen image. DrawObjectTree follows the
 * same collect, sort and draw path without a camera.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "engine/Runtime.h"
#include "render/Canvas.h"
#include "render/FrameBuffer.h"
#include "render/Renderer.h"

namespace vandra::render {
namespace {

// An inactive object prunes its whole subtree. Parents are added before their children, and that
// order decides ties in the sort.
void Collect(const engine::SceneObject& object, std::vector<std::pair<Renderer*, float>>& out) {
    if (!object.activeSelf()) return;
    for (auto& c : object.components())
        if (auto* r = dynamic_cast<Renderer*>(c.get()); r && r->enabled() && !r->destroyed()) {
            float z = 0;
            WorldTransform(object, &z);
            out.emplace_back(r, z);
        }
    for (auto& child : object.children()) Collect(*child, out);
}

void SortForDrawing(std::vector<std::pair<Renderer*, float>>& renderers) {
    // The sort must be stable: with equal sortingOrder and z, tree order survives and a child
    // draws over its parent.
    std::stable_sort(renderers.begin(), renderers.end(), [](auto& a, auto& b) {
        if (a.first->sortingOrder != b.first->sortingOrder) return a.first->sortingOrder < b.first->sortingOrder;
        return a.second > b.second;  // far first
    });
}

}  // namespace

void DrawObjectTree(Canvas& canvas, const engine::SceneObject& object, float pixelsPerUnit) {
    std::vector<std::pair<Renderer*, float>> renderers;
    Collect(object, renderers);
    SortForDrawing(renderers);
    Projection projection{pixelsPerUnit, 0, 0, 0, 0};
    for (auto& [renderer, z] : renderers) renderer->Draw(canvas, projection);
}

// Applies this transform first, then `o`. Moving by (1, 0) and then scaling by 2 gives tx = 2 * 1
// = 2.
Affine Affine::Then(const Affine& o) const {
    return {o.a * a + o.c * b, o.b * a + o.d * b,          o.a * c + o.c * d,
            o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
}

Affine WorldTransform(const engine::SceneObject& object, float* worldZ) {
    Affine m;
    float z = 0;
    // Goes from the object up to its root, so each ancestor's transform is applied outside those
    // gathered so far.
    for (const engine::SceneObject* o = &object; o; o = o->parent()) {
        double r = o->localEulerAngles.z * std::numbers::pi / 180.0;
        float cs = float(std::cos(r)), sn = float(std::sin(r));
        Affine local{cs * o->localScale.x, sn * o->localScale.x, -sn * o->localScale.y,
                     cs * o->localScale.y, o->localPosition.x,   o->localPosition.y};
        m = m.Then(local);
        // A child at z 3 under a parent at z 10 with z scale 2 ends at 3 * 2 + 10 = 16.
        z = z * o->localScale.z + o->localPosition.z;
    }
    if (worldZ) *worldZ = z;
    return m;
}

SceneRenderer& SceneRenderer::Of(engine::Runtime& runtime) {
    auto& scene = runtime.Singleton<SceneRenderer>();
    // A null runtime_ doubles as the "not set up" mark, so the layer and the hook are registered
    // once per runtime.
    if (!scene.runtime_) {
        scene.runtime_ = &runtime;
        auto& fb = FrameBuffer::Of(runtime);
        fb.AddLayer(kLayerOrder, [&scene](Canvas& canvas) { scene.RenderScreen(canvas); });
        fb.AddPreRender([&scene] { scene.PreRender(); });
    }
    return scene;
}

SceneRenderer* SceneRenderer::Find(engine::Runtime& runtime) {
    auto& scene = runtime.Singleton<SceneRenderer>();
    return scene.runtime_ ? &scene : nullptr;  // not set up until the first camera wakes
}

void SceneRenderer::Add(Camera* camera) {
    if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) cameras_.push_back(camera);
}

void SceneRenderer::Remove(Camera* camera) { std::erase(cameras_, camera); }

std::vector<Camera*> SceneRenderer::Ordered(bool withTarget) const {
    std::vector<Camera*> out;
    for (auto* c : cameras_)
        if (c->isActiveAndEnabled() && !c->destroyed() && bool(c->targetTexture) == withTarget) out.push_back(c);
    // Cameras of equal depth keep the order in which they were added.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

void SceneRenderer::PreRender() {
    for (auto* c : Ordered(true)) c->Render();
    if (!Ordered(false).empty()) FrameBuffer::Of(*runtime_).MarkDirty();
}

void SceneRenderer::RenderCamera(Camera& camera, Image& image) {
    Canvas canvas(image);
    float W = float(image.width()), H = float(image.height());
    const engine::Rect& r = camera.rect;
    float vx = r.x * W, vw = r.width * W, vh = r.height * H;
    // With r.y = 0, r.height = 0.5 and H = 200, vy is 100: the lower half of the image.
    float vy = (1 - r.y - r.height) * H;  // viewports count from the bottom
    if (vw <= 0 || vh <= 0) return;
    canvas.ClipRect({vx, vy, vw, vh});
    if (camera.clear) {
        // The background replaces what was there (a viewport is its own picture).
        Canvas::Scope scope(canvas);
        cairo_t* cr = canvas.cairo();
        const auto& bg = camera.backgroundColor;
        // SOURCE writes the alpha as well, so a transparent background erases pixels instead of
        // leaving them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
        cairo_paint(cr);
    }
    float cx = 0, cy = 0;
    {
        // Just the camera's world position is used; its rotation and scale do not change the view.
        Affine at = WorldTransform(camera.gameObject());
        cx = at.tx, cy = at.ty;
    }
    // orthographicSize is half the visible height: a 600 pixel viewport with size 5 gives 60
    // pixels per unit. The lower bound keeps a zero size from dividing by zero.
    Projection projection{vh / (2 * std::max(1e-6f, camera.orthographicSize)), vx + vw / 2, vy + vh / 2, cx, cy};

    std::vector<std::pair<Renderer*, float>> renderers;
    for (auto& root : runtime_->roots()) Collect(*root, renderers);
    SortForDrawing(renderers);
    for (auto& [renderer, z] : renderers) renderer->Draw(canvas, projection);
    ++framesRendered;
}

void SceneRenderer::RenderScreen(Canvas& canvas) {
    for (auto* c : Ordered(false)) RenderCamera(*c, canvas.target());
}

std::shared_ptr<Image> SceneRenderer::ReadPixels() const {
    // A released target counts as none, so the read falls back to the screen.
    const Image& source =
        activeTarget && !activeTarget->released() ? activeTarget->image() : FrameBuffer::Of(*runtime_).image();
    return source.Copy(0, 0, source.width(), source.height());
}

}  // namespace vandra::render
