#pragma once
// Installs MyNewGLoader as the class the toolkit makes every loader from, when it starts.
#include "engine/Component.h"

namespace vandra::uibridge {

class MyLoaderExtension : public engine::Component {
public:
    void Start() override;
};

}  // namespace vandra::uibridge
