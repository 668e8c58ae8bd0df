#pragma once
// The UI root: the top display object every UI view hangs under. One per runtime.
#include "engine/Math.h"

namespace ui {

class GRoot {
public:
    static GRoot& inst();

    // Local scale of the root's display object.
    engine::Vector3 scale{1, 1, 1};
    float contentScaleFactor = 1;
    int designWidth = 0;
    int designHeight = 0;
};

}  // namespace ui
