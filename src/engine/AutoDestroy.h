#pragma once
// Destroys its object `seconds` of game time after it starts (a negative value: never),
// for effects and other short-lived objects made from templates.
#include "engine/ComponentKinds.h"
#include "engine/Component.h"

namespace vandra::engine {

class AutoDestroy : public Component {
public:
    double seconds = -1;

    void Start() override;
    void Update() override;

    static void Fields(FieldList<AutoDestroy>& f) { f.Add("seconds", &AutoDestroy::seconds); }

private:
    double due_ = -1;
};

}  // namespace vandra::engine
