#include "engine/Rotator.h"

#include <cmath>

#include "engine/Runtime.h"

namespace vandra::engine {
namespace {
// fmod keeps the sign: -30 becomes 330, 725 becomes 5.
float Wrap(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    return d < 0 ? d + 360.0f : d;
}
}  // namespace

void Rotator::Update() {
    const Time& t = runtime().GetTime();
    float dt = static_cast<float>(unscaled ? t.unscaledDeltaTime : t.deltaTime);
    Vector3& e = gameObject().localEulerAngles;
    e.x = Wrap(e.x + speed.x * dt);
    e.y = Wrap(e.y + speed.y * dt);
    e.z = Wrap(e.z + speed.z * dt);
}

}  // namespace vandra::engine
