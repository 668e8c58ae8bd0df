#pragma once
namespace script {
class Host;
}
namespace shell {
// DrawPolygon for scripts: DrawPolygon.New(gameObject) and :DrawGraphics(six values).
void registerFxBindings(script::Host& host);
}  // namespace shell
