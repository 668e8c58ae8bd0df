#pragma once
// An orthographic camera: looks along +z from its object's position, `orthographicSize`
// world units from the centre to the top of its view, into `rect` of its target (normalised,
// origin bottom left, as viewports are given) after filling that part with its background
// colour. Cameras draw in ascending `depth`; a camera with a target draws there instead of
// the screen. The main camera is the one whose object is tagged "MainCamera".
#include <memory>

#include "engine/Component.h"
#include "engine/ComponentKinds.h"
#include "engine/Math.h"
#include "render/RenderTarget.h"

namespace vandra::render {

class Canvas;

// World (x, y) to target pixels for one camera.
struct Projection {
    float scale;             // pixels per world unit
    float centreX, centreY;  // pixel position of the camera's centre
    float cameraX, cameraY;
    engine::Vector2 ToPixels(float x, float y) const {
        return {centreX + (x - cameraX) * scale, centreY - (y - cameraY) * scale};
    }
};

class Camera : public engine::Component {
public:
    bool orthographic = true;
    float orthographicSize = 5;
    engine::Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    engine::Rect rect{0, 0, 1, 1};
    float depth = 0;
    bool clear = true;  // fill the viewport with the background first
    std::shared_ptr<RenderTarget> targetTexture;

    void Awake() override;
    void OnDestroy() override;

    // Draws the scene now into the target (or into `screen` when there is none).
    void Render();
    void RenderInto(Image& image);

    // The active camera tagged "MainCamera" of a runtime, or null.
    static Camera* main(engine::Runtime& runtime);

    static void Fields(engine::FieldList<Camera>& f) {
        f.Add("orthographic", &Camera::orthographic);
        f.Add("orthographicSize", &Camera::orthographicSize);
        f.Add("backgroundColor", &Camera::backgroundColor);
        f.Add("rect", &Camera::rect);
        f.Add("depth", &Camera::depth);
        f.Add("clear", &Camera::clear);
    }
};

}  // namespace vandra::render
