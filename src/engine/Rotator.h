#pragma once
// Turns its object at a steady speed: `speed` degrees per second of game time around each
// axis (or of unscaled time when `unscaled` is set).
#include "engine/ComponentKinds.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace vandra::engine {

class Rotator : public Component {
public:
    Vector3 speed;
    bool unscaled = false;

    void Update() override;

    static void Fields(FieldList<Rotator>& f) {
        f.Add("speed", &Rotator::speed);
        f.Add("unscaled", &Rotator::unscaled);
    }
};

}  // namespace vandra::engine
