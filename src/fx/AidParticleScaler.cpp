/*
 * Applies a scale factor to an effect's object and, by walking down the children, to its trail
 * widths.
 */
#include "fx/AidParticleScaler.h"

#include "engine/SceneObject.h"
#include "render/TrailRenderer.h"

namespace vandra::fx {
namespace {

void ScaleTrails(engine::SceneObject& o, float factor) {
    for (auto* trail : o.GetComponents<render::TrailRenderer>()) {
        trail->startWidth *= factor;
        trail->endWidth *= factor;
    }
    for (auto& child : o.children()) ScaleTrails(*child, factor);
}

}  // namespace

void AidParticleScaler::Start() { prevScale = particleScale; }

void AidParticleScaler::ScaleParticleSize(float scaleSize) {
    // The negated test also rejects NaN, which a plain <= 0 would let through.
    if (!(scaleSize > 0) || scaleSize == 1) return;
    // The scale is replaced while widths are multiplied: two calls with 2 leave scale 2 and widths
    // four times as large.
    if (alsoScaleGameobject) gameObject().localScale = {scaleSize, scaleSize, scaleSize};
    ScaleTrailRenderers(scaleSize);
}

void AidParticleScaler::ScaleTrailRenderers(float scaleFactor) { ScaleTrails(gameObject(), scaleFactor); }

}  // namespace vandra::fx
