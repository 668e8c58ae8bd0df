#pragma once
// A six-value radar chart drawn into the mesh of a UI object's child "Image": six corners
// around a centre, each at its direction times `size` times its value, filled as a fan of six
// triangles around the centre.
#include <memory>

#include "engine/Math.h"

namespace vandra::engine {
class SceneObject;
}
namespace vandra::render {
class MeshFilter;
}

namespace vandra::fx {

class DrawPolygon {
public:
    // Binds to `trans`: takes the mesh holder of its child "Image" and moves that child to
    // (16, -15, 0). A null object or a missing child is an error line, and the chart stays
    // without a mesh holder.
    explicit DrawPolygon(engine::SceneObject* trans);

    // Builds the chart's mesh from six values (used as they are) and gives it to the mesh
    // holder; without one, an error line.
    void DrawGraphics(float value1, float value2, float value3, float value4, float value5, float value6);

    engine::Vector3 point1, point2, point3, point4, point5, point6;
    engine::Vector2 origin{-0.5f, -0.6f};
    float size = 20;
    // The mesh holder (null when binding failed or it is gone).
    render::MeshFilter* meshFilter() const;

private:
    std::weak_ptr<void> meshFilter_;
    render::MeshFilter* meshFilterPtr_ = nullptr;
};

}  // namespace vandra::fx
