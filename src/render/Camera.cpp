/*
 * Keeps each camera registered with its runtime's SceneRenderer, which does the drawing, while
 * Render only picks the image: the target texture's or, with no target, the frame buffer's.
 */
#include "render/Camera.h"

#include "engine/Runtime.h"
#include "render/FrameBuffer.h"
#include "render/SceneRenderer.h"

namespace vandra::render {

void Camera::Awake() { SceneRenderer::Of(runtime()).Add(this); }

void Camera::OnDestroy() {
    if (auto* scene = SceneRenderer::Find(runtime())) scene->Remove(this);
}

void Camera::Render() {
    if (targetTexture) {
        // A released target draws nothing; it does not fall back to the screen.
        if (!targetTexture->released()) RenderInto(targetTexture->image());
        return;
    }
    RenderInto(FrameBuffer::Of(runtime()).image());
}

void Camera::RenderInto(Image& image) { SceneRenderer::Of(runtime()).RenderCamera(*this, image); }

Camera* Camera::main(engine::Runtime& runtime) {
    auto* scene = SceneRenderer::Find(runtime);
    if (!scene) return nullptr;
    auto* object = runtime.FindWithTag("MainCamera");
    auto* cam = object ? object->GetComponent<Camera>() : nullptr;
    // Only the object found first is tried, even when its camera is switched off.
    return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

}  // namespace vandra::render
