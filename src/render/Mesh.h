#pragma once
// A triangle mesh: vertices in the object's space, texture coordinates (0..1, origin at the
// bottom left), and three vertex indices per triangle.
#include <vector>

#include "engine/Math.h"

namespace vandra::render {

struct Mesh {
    std::vector<engine::Vector3> vertices;
    std::vector<engine::Vector2> uv;
    std::vector<int> triangles;

    // A unit quad centred on the origin (the engine's built-in "Quad").
    static Mesh Quad();
    // Whether every index names a vertex and the count is a multiple of three.
    bool Valid() const;
};

}  // namespace vandra::render
