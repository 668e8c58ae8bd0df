#pragma once
// Captures an effect as numbered PNG frames with transparency. Placed in a scene with an
// effect, it fixes the frame step to 1/`frameRate` of game time, renders every frame through
// a black and a white camera (into off-screen targets, or the left and right halves of the
// screen when the engine has none; the setting "render.offscreen_targets" = false forces the
// split screen), derives each pixel's alpha from the difference of the two pictures, and writes
// "<realFolder>/<animationName><frame, 4 digits at least>.png" until `framesToCapture` files
// are written. A file that cannot be written is an error line naming it and the reason, and
// ends the capture without "Complete!".
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/ComponentKinds.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "render/Camera.h"
#include "render/Image.h"
#include "render/RenderTarget.h"

namespace vandra::fx {

class ParticleExporter : public engine::Component {
public:
    std::string animationName;
    std::string folder = "ParticlePng";
    int frameRate = 25;
    int framesToCapture = 25;
    engine::Vector3 cameraPso{0, 0, 0};
    float cameraSize = 5.68f;
    bool useRenderTexture = false;
    int videoframe = 0;
    float originaltimescaleTime = 1;
    std::string realFolder;
    bool done = false;
    bool readyToCapture = false;
    render::Camera* whiteCam = nullptr;
    render::Camera* blackCam = nullptr;
    std::shared_ptr<render::Image> texb, texw, outputtex;
    std::shared_ptr<render::RenderTarget> blackCamRenderTexture, whiteCamRenderTexture;

    void Start() override;
    void Update() override;

    // The folder to write into: `folder` if it does not exist, else `folder` + 1, 2, ...
    static std::string ChooseFolder(const std::string& folder);
    static std::string FileName(const std::string& folder, const std::string& animationName, long long frame);
    // The alpha rule, per pixel: alpha = 1 - (white.red - black.red), kept within 0..1; the
    // colour is black's divided by alpha, kept within 0..255; alpha 0 is transparent black.
    // The white picture is read from column `whiteX` on. `out` takes black's size minus whiteX.
    static void ComposeAlpha(const render::Image& black, const render::Image& white, int whiteX, render::Image& out);
    // Whether the engine can render into off-screen targets (the setting above).
    static bool SupportsRenderTargets(engine::Runtime& runtime);

    static void Fields(engine::FieldList<ParticleExporter>& f) {
        f.Add("animationName", &ParticleExporter::animationName);
        f.Add("folder", &ParticleExporter::folder);
        f.Add("frameRate", &ParticleExporter::frameRate);
        f.Add("framesToCapture", &ParticleExporter::framesToCapture);
        f.Add("cameraPso", &ParticleExporter::cameraPso);
        f.Add("cameraSize", &ParticleExporter::cameraSize);
    }

private:
    engine::Task Capture();
    engine::Task CleanUp();
    bool stepRunning_ = false;
};

}  // namespace vandra::fx
