#pragma once
// Rescales an effect: sets the object's scale (when `alsoScaleGameobject`) and multiplies the
// widths of every trail in the object and its descendants, inactive ones included. Particle
// systems are not rescaled.
#include "engine/Component.h"
#include "engine/ComponentKinds.h"

namespace vandra::fx {

class AidParticleScaler : public engine::Component {
public:
    float particleScale = 1;
    bool alsoScaleGameobject = true;
    float prevScale = 0;

    void Start() override;
    void ScaleParticleSize(float scaleSize);
    void ScaleTrailRenderers(float scaleFactor);
    void ScaleShurikenSystems(float scaleFactor) {}
    void ScaleLegacySystems(float scaleFactor) {}

    static void Fields(engine::FieldList<AidParticleScaler>& f) {
        f.Add("particleScale", &AidParticleScaler::particleScale);
        f.Add("alsoScaleGameobject", &AidParticleScaler::alsoScaleGameobject);
    }
};

}  // namespace vandra::fx
