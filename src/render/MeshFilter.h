#pragma once
// The mesh holder of a scene object. From a template: "mesh": "Quad" for the built-in quad,
// or "vertices", "uv" and "triangles" for a mesh of its own.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ComponentKinds.h"
#include "render/Mesh.h"

namespace vandra::render {

class MeshFilter : public engine::Component {
public:
    std::shared_ptr<Mesh> mesh;

    // Template fields.
    std::string meshName;
    std::vector<engine::Vector3> vertices;
    std::vector<engine::Vector2> uv;
    std::vector<int> triangles;

    void Awake() override;
    // A copy shares the mesh (DrawPolygon-style code replaces it rather than changing it).
    std::shared_ptr<engine::Component> Clone() const override;

    static void Fields(engine::FieldList<MeshFilter>& f) {
        f.Add("mesh", &MeshFilter::meshName);
        f.Add("vertices", &MeshFilter::vertices);
        f.Add("uv", &MeshFilter::uv);
        f.Add("triangles", &MeshFilter::triangles);
    }
};

}  // namespace vandra::render
