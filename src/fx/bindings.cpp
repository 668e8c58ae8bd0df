#include "fx/bindings.h"

#include "engine/SceneObject.h"
#include "fx/DrawPolygon.h"
#include "script/Bind.h"

namespace vandra::fx {

void registerFxBindings(script::Host& host) {
    host.Class<DrawPolygon>("DrawPolygon")
        .Constructor([](std::shared_ptr<engine::SceneObject> trans) { return std::make_shared<DrawPolygon>(trans.get()); })
        .Method("DrawGraphics", &DrawPolygon::DrawGraphics);
}

}  // namespace vandra::fx
