#pragma once
namespace vandra::script {
class Host;
}
namespace vandra::fx {
// DrawPolygon for scripts: DrawPolygon.New(gameObject) and :DrawGraphics(six values).
void registerFxBindings(script::Host& host);
}  // namespace vandra::fx
