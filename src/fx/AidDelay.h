#pragma once
// Hides its object at start and shows it again after its own delay plus the delays of the
// delayed ancestors that are active at that moment (so nested delayed parts of an effect
// appear one after the other).
#include "engine/Component.h"
#include "engine/ComponentKinds.h"

namespace vandra::fx {

class AidDelay : public engine::Component {
public:
    float delayTime = 1;

    void Awake() override;
    void Start() override;

    // The delay the last start scheduled (own plus ancestors'), for diagnostics.
    float totalDelay() const { return totalDelay_; }

    static void Fields(engine::FieldList<AidDelay>& f) { f.Add("delayTime", &AidDelay::delayTime); }

private:
    void DelayFunc();
    float totalDelay_ = 0;
};

}  // namespace vandra::fx
