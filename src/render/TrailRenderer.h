#pragma once
// A ribbon behind a moving object: the object's positions of the last `time` seconds (game
// time), `startWidth` wide at the object and `endWidth` at the oldest point, in one colour
// (times the material's colour).
#include <deque>

#include "engine/Math.h"
#include "render/Renderer.h"

namespace vandra::render {

class TrailRenderer : public Renderer {
public:
    float time = 1;
    float startWidth = 1;
    float endWidth = 0;
    float minVertexDistance = 0.1f;
    engine::Color trailColor{1, 1, 1, 1};

    void LateUpdate() override;
    std::shared_ptr<engine::Component> Clone() const override;
    void Draw(Canvas& canvas, const Projection& projection) override;
    void Clear() { points_.clear(); }
    size_t pointCount() const { return points_.size(); }

    static void Fields(engine::FieldList<TrailRenderer>& f) {
        RendererFields(f);
        f.Add("time", &TrailRenderer::time);
        f.Add("startWidth", &TrailRenderer::startWidth);
        f.Add("endWidth", &TrailRenderer::endWidth);
        f.Add("minVertexDistance", &TrailRenderer::minVertexDistance);
        f.Add("trailColor", &TrailRenderer::trailColor);
    }

private:
    struct Point {
        engine::Vector2 position;
        double time;
    };
    std::deque<Point> points_;  // oldest first
};

}  // namespace vandra::render
