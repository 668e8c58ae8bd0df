#pragma once
// Draws the scene for the cameras of a runtime. Made when the first camera wakes: it adds a
// layer under the UI to the frame buffer, and each frame (before the frame is drawn) renders
// cameras that have targets and marks the frame changed while any screen camera is active.
// It also keeps the active target that reads take their pixels from.
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "render/Camera.h"
#include "render/RenderTarget.h"

namespace vandra::engine {
class Runtime;
class SceneObject;
}  // namespace vandra::engine

namespace vandra::render {

class Canvas;

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    engine::Vector2 Apply(engine::Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine Then(const Affine& outer) const;  // outer ∘ this
};

// The object's transform to world space, in x and y (rotation about z only), and its world z.
Affine WorldTransform(const engine::SceneObject& object, float* worldZ = nullptr);

// Draws the renderers of an object and its active descendants straight onto a canvas, with
// world (0, 0) at the canvas's current origin, `pixelsPerUnit` pixels per world unit and y up
// (native scene content shown inside a UI object).
void DrawObjectTree(Canvas& canvas, const engine::SceneObject& object, float pixelsPerUnit = 1);

class SceneRenderer {
public:
    static constexpr int kLayerOrder = -1000;  // under the UI
    static SceneRenderer& Of(engine::Runtime& runtime);
    static SceneRenderer* Find(engine::Runtime& runtime);

    void Add(Camera* camera);
    void Remove(Camera* camera);

    // Draws the scene as `camera` sees it into `image`.
    void RenderCamera(Camera& camera, Image& image);
    // Draws every screen camera (no target), in depth order, into the screen picture.
    void RenderScreen(Canvas& canvas);

    // The target reads come from (null: the screen).
    std::shared_ptr<RenderTarget> activeTarget;
    // A copy of what the active target, or the screen (the frame buffer), holds now.
    std::shared_ptr<Image> ReadPixels() const;

    // Frames in which the scene was drawn (for tests and benchmarks).
    long long framesRendered = 0;

private:
    std::vector<Camera*> Ordered(bool withTarget) const;
    void PreRender();
    engine::Runtime* runtime_ = nullptr;
    std::vector<Camera*> cameras_;
};

}  // namespace vandra::render
