#pragma once
// Stands in for the loading screen's hand-over: once the start scene is up (its first frame),
// it sends "StartUp" so the framework managers are made and the scripts start.
#include "engine/Component.h"

namespace app {

class StartUpTrigger : public engine::Component {
public:
    void Update() override;

private:
    bool sent_ = false;
};

}  // namespace app
