/*
 * Turns the template fields into a mesh in Awake. A mesh already set wins, then the name "Quad",
 * then the object's own vertices. Clone carries the mesh along with the fields, so a clone's Awake
 * keeps the shared mesh.
 */
#include "render/MeshFilter.h"

#include "engine/Log.h"

namespace vandra::render {

std::shared_ptr<engine::Component> MeshFilter::Clone() const {
    auto copy = std::make_shared<MeshFilter>();
    copy->meshName = meshName;
    copy->vertices = vertices;
    copy->uv = uv;
    copy->triangles = triangles;
    copy->mesh = mesh;
    return copy;
}

void MeshFilter::Awake() {
    if (mesh) return;
    if (meshName == "Quad") {
        mesh = std::make_shared<Mesh>(Mesh::Quad());
    } else if (!vertices.empty()) {
        auto m = std::make_shared<Mesh>();
        m->vertices = vertices;
        m->uv = uv;
        m->triangles = triangles;
        // Checked before `mesh` is assigned: on failure it stays null, and MeshRenderer::Draw
        // skips a filter without a mesh.
        if (!m->Valid()) {
            engine::Log::Error("MeshFilter on " + gameObject().name() +
                               ": triangle indices do not fit the vertices; the mesh is left empty");
            return;
        }
        mesh = std::move(m);
    } else if (!meshName.empty()) {
        engine::Log::Error("MeshFilter on " + gameObject().name() + ": no built-in mesh named \"" + meshName +
                           "\" (there is \"Quad\")");
    }
}

}  // namespace vandra::render
