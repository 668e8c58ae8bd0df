#pragma once
// A plain shape, or a holder of native content: an engine scene object shown in the UI.
#include <memory>

#include "ui/GObject.h"

namespace vandra::engine {
class SceneObject;
}

namespace vandra::ui {

enum class GraphShape { None, Rect, Ellipse };

class GGraph : public GObject {
public:
    ~GGraph() override;
    ObjectKind kind() const override { return ObjectKind::Graph; }

    GraphShape shape = GraphShape::None;
    engine::Color fillColor{1, 1, 1, 1};
    engine::Color lineColor{0, 0, 0, 1};
    float lineSize = 0;
    engine::Color color() const override { return fillColor; }
    void SetColor(const engine::Color& c) override;

    // The graph takes the scene object as its content and destroys it when the content is
    // replaced or the graph is disposed. The content's renderers are drawn with the scene's
    // origin at the graph's centre, y up, `nativePixelsPerUnit` pixels per scene unit; while it
    // is shown, every frame is drawn (the content may move on its own).
    void SetNativeObject(const std::shared_ptr<engine::SceneObject>& object);
    std::shared_ptr<engine::SceneObject> nativeObject() const { return native_.lock(); }
    float nativePixelsPerUnit = 1;

    void Dispose() override;

private:
    void DropNative();
    std::weak_ptr<engine::SceneObject> native_;
};

}  // namespace vandra::ui
