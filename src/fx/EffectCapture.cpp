/*
 * Renders an effect template to image files in a runtime that lives only for this call. Component
 * kinds, screen, textures and template are set up in that order, then an exporter component is
 * driven by ticking the runtime. A texture or template failure returns early with its error,
 * before any frame is ticked.
 */
#include "fx/EffectCapture.h"

#include "engine/ComponentKinds.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "fx/FxKinds.h"
#include "fx/ParticleExporter.h"
#include "render/Textures.h"

namespace vandra::fx {

EffectCaptureResult CaptureEffect(const EffectCaptureOptions& options) {
    EffectCaptureResult result;
    engine::ComponentKinds::RegisterEngine();
    RegisterFxKinds();
    engine::Runtime runtime;
    runtime.GetScreen() = {options.width, options.height};
    if (options.splitScreen) runtime.GetSettings().Set("render.offscreen_targets", "false");

    for (const auto& [name, file] : options.textures) {
        std::string error;
        auto image = render::Image::Load(file, &error);
        if (!image) {
            result.error = "texture " + name + " (" + file + "): " + error;
            return result;
        }
        render::Textures::Of(runtime).Add(name, image);
    }
    // An unreadable file is thrown as well, so it ends in the same handler as exceptions from
    // parsing and instantiating.
    try {
        auto text = engine::Files::ReadAll(options.templateFile);
        if (!text) throw std::runtime_error("cannot read " + options.templateFile);
        auto effect = engine::Template::Parse(*text, options.templateFile);
        runtime.Instantiate(*effect);
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }

    auto& exporter = runtime.CreateObject("ParticleExporter").AddComponent<ParticleExporter>();
    // The exporter gets all its settings before the first Tick.
    exporter.folder = options.folder;
    exporter.animationName = options.animationName;
    exporter.framesToCapture = options.frames;
    exporter.frameRate = options.frameRate;
    exporter.cameraSize = options.cameraSize;
    // Capturing starts here, so only messages logged from now on can explain a failed run. With
    // the defaults of 25 frames at 25 per second, the loop below makes at most 28 ticks of 0.04
    // seconds.
    engine::LogCapture log;
    // One frame starts the capture, each later frame writes one file, one more says "Complete!".
    for (int i = 0; i < options.frames + 3 && !exporter.done; ++i) runtime.Tick(1.0 / options.frameRate);
    result.folder = exporter.realFolder;
    result.framesWritten = exporter.videoframe;
    // Being done is not enough: the number of frames written must match the request too.
    result.ok = exporter.done && exporter.videoframe == options.frames;
    // Each error line overwrites the one before, so the last one logged is reported.
    if (!result.ok)
        for (const auto& line : log.Lines())
            if (line.level == engine::LogLevel::Error) result.error = line.text;
    return result;
}

}  // namespace vandra::fx
