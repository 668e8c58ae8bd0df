#pragma once
// A component that plays one clip at a time: clip, loop flag, volume, play from the start,
// stop. The runtime's mixer pulls every playing source once per frame, so a source's
// position moves with the runtime's (unscaled) time whatever the output is.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace vandra::engine::audio {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;

    float volume() const { return volume_; }
    void SetVolume(float v) { volume_ = v < 0 ? 0 : v > 1 ? 1 : v; }

    // Plays the clip from its start (a sound that was playing stops). Without a clip nothing plays.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip.
    double time() const { return static_cast<double>(position_) / AudioClip::kRate; }

    // Adds `frames` stereo frames of this source into `out` and moves on; a one-shot source
    // stops at the clip's end, a looping one wraps.
    void MixInto(float* out, int64_t frames);

    // Plays `clip` once on a new object "One shot audio" at `position`; the object goes when
    // the clip has played.
    static AudioSource& PlayClipAtPoint(Runtime& runtime, std::shared_ptr<AudioClip> clip, Vector3 position);

    void Awake() override;
    void Update() override;
    std::shared_ptr<Component> Clone() const override;

private:
    float volume_ = 1;
    bool playing_ = false;
    int64_t position_ = 0;
    bool destroyWhenDone_ = false;
};

}  // namespace vandra::engine::audio
