/*
 * Records where an object has been and draws that path as a tapering ribbon. LateUpdate drops
 * expired points from the front of the deque and appends new ones at the back, so it stays in time
 * order. Draw walks it from the back, offsets each point to both sides and fills the shape between
 * the two edges.
 */
#include "render/TrailRenderer.h"

#include <cmath>
#include <vector>

#include "engine/Runtime.h"
#include "render/Camera.h"
#include "render/Canvas.h"
#include "render/SceneRenderer.h"

namespace vandra::render {

std::shared_ptr<engine::Component> TrailRenderer::Clone() const {
    auto copy = std::make_shared<TrailRenderer>();
    CopyInto(*copy);
    copy->time = time;
    copy->startWidth = startWidth;
    copy->endWidth = endWidth;
    copy->minVertexDistance = minVertexDistance;
    copy->trailColor = trailColor;
    return copy;  // a fresh trail: the points stay with the original
}

void TrailRenderer::LateUpdate() {
    double now = runtime().GetTime().time;
    Affine world = WorldTransform(gameObject());
    engine::Vector2 here{world.tx, world.ty};
    while (!points_.empty() && now - points_.front().time > time) points_.pop_front();
    if (points_.empty()) {
        points_.push_back({here, now});
        return;
    }
    auto& last = points_.back();
    float dx = here.x - last.position.x, dy = here.y - last.position.y;
    // Distance is measured from the last stored point, so slow movement adds up until it reaches
    // the minimum. While only one point exists its time is refreshed instead, so a resting object
    // keeps a current starting point.
    if (std::sqrt(dx * dx + dy * dy) >= minVertexDistance)
        points_.push_back({here, now});
    else if (points_.size() == 1)
        last.time = now;
}

void TrailRenderer::Draw(Canvas& canvas, const Projection& projection) {
    auto m = sharedMaterial();
    if (!m || points_.size() < 2) return;
    size_t n = points_.size();
    // Both edges of the ribbon, from the head (newest, startWidth) to the tail (endWidth).
    std::vector<engine::Vector2> left, right;
    left.reserve(n);
    right.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        size_t i = n - 1 - k;  // newest first
        const auto& p = points_[i].position;
        // The newest point looks back to its older neighbour, the others ahead to their newer one.
        // The signs below make both follow the direction of travel, so left and right never swap.
        // This needs the two points checked for above.
        const auto& prev = points_[i == n - 1 ? i - 1 : i + 1].position;
        float dx = i == n - 1 ? p.x - prev.x : prev.x - p.x;
        float dy = i == n - 1 ? p.y - prev.y : prev.y - p.y;
        float len = std::sqrt(dx * dx + dy * dy);
        // Coinciding points give no direction; the x axis stands in and avoids a division by zero.
        if (len <= 0) len = 1, dx = 1, dy = 0;
        float t = n > 1 ? float(k) / float(n - 1) : 0;
        // With widths 1 to 0 and three points, the middle one has t = 0.5 and half = 0.25.
        float half = (startWidth + (endWidth - startWidth) * t) / 2;
        float nx = -dy / len * half, ny = dx / len * half;
        left.push_back(projection.ToPixels(p.x + nx, p.y + ny));
        right.push_back(projection.ToPixels(p.x - nx, p.y - ny));
    }
    std::vector<engine::Vector2> outline(left.begin(), left.end());
    // The right edge is appended in reverse, tail to head, so the outline closes without crossing
    // over.
    outline.insert(outline.end(), right.rbegin(), right.rend());
    engine::Color c = m->DrawColor();
    c = {c.r * trailColor.r, c.g * trailColor.g, c.b * trailColor.b, c.a * trailColor.a};
    Canvas::Scope scope(canvas);
    if (m->blend == Blend::Additive) {
        // Additive trails: fill as a mesh so the blend applies.
        std::vector<int> idx;
        std::vector<engine::Vector2> pts(left);
        pts.insert(pts.end(), right.begin(), right.end());
        for (size_t k = 0; k + 1 < n; ++k) {
            // Right-edge vertices start at n: for n = 3 and k = 0 the triangles are 0, 1, 3 and 1,
            // 4, 3.
            int a = int(k), b = int(k + 1), c2 = int(n + k), d = int(n + k + 1);
            idx.insert(idx.end(), {a, b, c2, b, d, c2});
        }
        MeshPaint paint;
        paint.color = c;
        paint.additive = true;
        canvas.DrawMesh(pts, {}, idx, paint);
    } else {
        canvas.FillPolygon(outline, c);
    }
}

}  // namespace vandra::render
