#pragma once

#include "engine/Math.h"

namespace vandra::tween {

// start + (end - start) * t for the value kinds a tween can animate. Other types
// take the generic form and need +, - and scaling by a float.
template <class T>
T Lerp(const T& start, const T& end, float t) {
    return start + (end - start) * t;
}

inline engine::Vector2 Lerp(const engine::Vector2& a, const engine::Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

inline engine::Vector3 Lerp(const engine::Vector3& a, const engine::Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace vandra::tween
