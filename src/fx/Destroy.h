#pragma once
// Destroys its object `lifetime` seconds of game time after the component is created.
#include "engine/Component.h"
#include "engine/ComponentKinds.h"

namespace vandra::fx {

class Destroy : public engine::Component {
public:
    float lifetime = 2;

    void Awake() override;

    static void Fields(engine::FieldList<Destroy>& f) { f.Add("lifetime", &Destroy::lifetime); }
};

}  // namespace vandra::fx
