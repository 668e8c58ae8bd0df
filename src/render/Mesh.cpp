/*
 * Builds the unit quad and checks that a mesh's triangles index real vertices; the check does not
 * look at uv.
 */
#include "render/Mesh.h"

namespace vandra::render {

Mesh Mesh::Quad() {
    Mesh m;
    m.vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    m.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Both triangles share the diagonal from vertex 0 to 3 and wind the same way.
    m.triangles = {0, 3, 1, 3, 0, 2};
    return m;
}

bool Mesh::Valid() const {
    if (triangles.size() % 3 != 0) return false;
    for (int i : triangles)
        if (i < 0 || size_t(i) >= vertices.size()) return false;
    return true;
}

}  // namespace vandra::render
