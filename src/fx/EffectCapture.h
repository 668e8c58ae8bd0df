#pragma once
// A capture run of an effect template: a runtime of its own with a screen of the given size,
// the textures loaded by name, the template instantiated at the origin, and a
// ParticleExporter writing `frames` PNG frames into `folder` (numbered past existing ones).
// Used by tools/fxcapture and the tests.
#include <map>
#include <string>

namespace vandra::fx {

struct EffectCaptureOptions {
    std::string templateFile;                     // JSON template of the effect
    std::map<std::string, std::string> textures;  // name -> image file
    std::string folder = "ParticlePng";
    std::string animationName;
    int frames = 25;
    int frameRate = 25;
    int width = 512, height = 512;
    float cameraSize = 5.68f;
    bool splitScreen = false;  // the path without off-screen targets
};

struct EffectCaptureResult {
    bool ok = false;
    std::string error;   // why it failed (template, texture, a write)
    std::string folder;  // the folder actually written
    int framesWritten = 0;
};

EffectCaptureResult CaptureEffect(const EffectCaptureOptions& options);

}  // namespace vandra::fx
