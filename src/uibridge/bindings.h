#pragma once

namespace vandra::script {
class Host;
}

namespace vandra::uibridge {

// Value tweens for scripts: TweenUtils, DOTweenUtil, the tween handle, the ease numbers,
// and the Vector2 / Vector3 values they carry; the panel manager and scene objects.
void registerUibridgeBindings(script::Host& host);

}  // namespace vandra::uibridge
