/*
 * Exposes DrawPolygon to scripts, with the help text scripts see. The calls form one chain in
 * which Params and Doc describe the Constructor or Method just before them, so their order
 * matters.
 */
#include "fx/bindings.h"

#include "engine/SceneObject.h"
#include "fx/DrawPolygon.h"
#include "script/Bind.h"

namespace vandra::fx {

void registerFxBindings(script::Host& host) {
    host.Section("Effects", "Visual helpers drawn into UI objects.");
    host.Class<DrawPolygon>("DrawPolygon",
                            "A six-cornered radar chart drawn into the mesh of a UI object's child "
                            "\"Image\".")
        .Constructor(
            [](std::shared_ptr<engine::SceneObject> trans) { return std::make_shared<DrawPolygon>(trans.get()); })
        .Params("trans")
        .Doc(
            "binds to the object `trans` (its child \"Image\" is moved to (16, -15)); nil or no such child logs an "
            "error and leaves it unable to draw")
        .Method("DrawGraphics", &DrawPolygon::DrawGraphics)
        .Params("value1, value2, value3, value4, value5, value6")
        .Doc(
            "draws the chart, clockwise from the top corner: each value scales its corner's distance from the centre "
            "(1 the full corner, 0 the centre)");
}

}  // namespace vandra::fx
