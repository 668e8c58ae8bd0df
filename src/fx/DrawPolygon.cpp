/*
 * Turns six values into a filled hexagon mesh. The constructor finds the mesh filter once, and
 * DrawGraphics asks meshFilter() for it on every call, since the filter may be gone by then. The
 * computed corners also stay readable in point1 to point6.
 */
#include "fx/DrawPolygon.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "render/MeshFilter.h"

namespace vandra::fx {
namespace {

// Corner directions in vertex order.
constexpr engine::Vector2 kDirections[6] = {{0, 4.2f},  {3.7f, 2.3f},   {3.7f, -2.4f},
                                            {0, -4.3f}, {-3.6f, -2.3f}, {-3.8f, 2.2f}};

}  // namespace

DrawPolygon::DrawPolygon(engine::SceneObject* trans) {
    if (!trans || trans->destroyed()) {
        engine::Log::Error("_trans value error");
        return;
    }
    engine::SceneObject* tempTran = trans->FindChild("Image");
    if (!tempTran) {
        engine::Log::Error("tempTran value null");
        return;
    }
    tempTran->localPosition = {16, -15, 0};
    if (auto* filter = tempTran->GetComponent<render::MeshFilter>()) {
        meshFilterPtr_ = filter;
        meshFilter_ = filter->shared_from_this();
    }
}

render::MeshFilter* DrawPolygon::meshFilter() const {
    // The weak pointer is tested first, so the raw pointer is dereferenced only while its object
    // still exists.
    if (meshFilter_.expired() || !meshFilterPtr_ || meshFilterPtr_->destroyed()) return nullptr;
    return meshFilterPtr_;
}

void DrawPolygon::DrawGraphics(float v1, float v2, float v3, float v4, float v5, float v6) {
    render::MeshFilter* filter = meshFilter();
    if (!filter) {
        engine::Log::Error("meshFilter value null");
        return;
    }
    const float values[6] = {v1, v2, v3, v4, v5, v6};
    engine::Vector3* points[6] = {&point1, &point2, &point3, &point4, &point5, &point6};
    auto mesh = std::make_shared<render::Mesh>();
    // With size 20 and a first value of 0.5, the first corner is 4.2 * 20 * 0.5 = 42 up, at (0,
    // 42, 0).
    for (int i = 0; i < 6; ++i) {
        *points[i] = {kDirections[i].x * size * values[i], kDirections[i].y * size * values[i], 0};
        mesh->vertices.push_back(*points[i]);
    }
    // The centre becomes vertex 6 and is not scaled by size.
    mesh->vertices.push_back({origin.x, origin.y, 0});
    // Each triple joins the centre to two neighbouring corners, and the last one closes the ring
    // from 5 to 0.
    mesh->triangles = {6, 0, 1, 6, 1, 2, 6, 2, 3, 6, 3, 4, 6, 4, 5, 6, 5, 0};
    filter->mesh = std::move(mesh);
}

}  // namespace vandra::fx
