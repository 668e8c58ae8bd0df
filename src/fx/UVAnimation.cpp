/*
 * Scrolls a texture by moving its material's offset each frame. Awake finds the renderer and
 * applies the tint, or disables the component without one; Start takes the material that Update
 * moves and OnDestroy destroys.
 */
#include "fx/UVAnimation.h"

#include "engine/Runtime.h"
#include "engine/SceneObject.h"

namespace vandra::fx {
namespace {

// Takes off one whole unit per call: 1.25 becomes 0.25, while exactly 1 stays.
float Wrap(float v) {
    if (v > 1) return v - 1;
    if (v < -1) return v + 1;
    return v;
}

}  // namespace

void UVAnimation::Awake() {
    _renderer = gameObject().GetComponent<render::Renderer>();
    if (!_renderer) {
        SetEnabled(false);
        return;
    }
    if (_renderer->sharedMaterial()) _renderer->material()->SetColor("_TintColor", matDefaultColor);
}

void UVAnimation::Start() {
    if (!_renderer || _renderer->destroyed()) return;
    _mat = _renderer->material();
    m_offset = uvDefaultOffset;
    m_tiling = uvDefaultTiling;
    if (_mat) {
        _mat->mainTextureOffset = m_offset;
        _mat->mainTextureScale = m_tiling;
    }
}

void UVAnimation::Update() {
    // With no speed the offset set in Start is left alone.
    if (uvOffsetSpeed.x == 0 && uvOffsetSpeed.y == 0) return;
    const auto& time = runtime().GetTime();
    float dt = float(pauseTimer ? time.deltaTime : time.unscaledDeltaTime);
    m_offset.x = Wrap(m_offset.x + uvOffsetSpeed.x * dt);
    m_offset.y = Wrap(m_offset.y + uvOffsetSpeed.y * dt);
    if (_mat && !_mat->destroyed()) _mat->mainTextureOffset = m_offset;
}

void UVAnimation::OnDestroy() {
    if (_mat) {
        _mat->Destroy();
        _mat.reset();
    }
}

}  // namespace vandra::fx
