#pragma once
// Scrolls the main texture of its object's material at a constant speed (with the game's
// scaled time when `pauseTimer` is set, else real time), wrapping the offset past ±1, and
// sets the material's "_TintColor". It works on a material instance of its own, destroyed
// with it.
#include <memory>

#include "engine/Component.h"
#include "engine/ComponentKinds.h"
#include "engine/Math.h"
#include "render/Material.h"
#include "render/Renderer.h"

namespace vandra::fx {

class UVAnimation : public engine::Component {
public:
    bool pauseTimer = false;
    engine::Vector2 uvDefaultTiling{1, 1};
    engine::Vector2 uvDefaultOffset{0, 0};
    engine::Vector2 uvOffsetSpeed{0, 0};
    engine::Color matDefaultColor{1, 1, 1, 1};

    render::Renderer* _renderer = nullptr;
    std::shared_ptr<render::Material> _mat;
    engine::Vector2 m_offset{0, 0};
    engine::Vector2 m_tiling{0, 0};

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void Fields(engine::FieldList<UVAnimation>& f) {
        f.Add("pauseTimer", &UVAnimation::pauseTimer);
        f.Add("uvDefaultTiling", &UVAnimation::uvDefaultTiling);
        f.Add("uvDefaultOffset", &UVAnimation::uvDefaultOffset);
        f.Add("uvOffsetSpeed", &UVAnimation::uvOffsetSpeed);
        f.Add("matDefaultColor", &UVAnimation::matDefaultColor);
    }
};

}  // namespace vandra::fx
