/*
 * Keeps the play state of one clip and adds its samples to the mix on request. Awake registers the
 * source with the runtime's mixer; Play and Stop only set state, and the position moves on in
 * MixInto.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioMixer.h"
#include "engine/Runtime.h"

namespace vandra::engine::audio {

void AudioSource::Awake() { AudioMixer::Of(runtime()).Add(std::static_pointer_cast<AudioSource>(shared_from_this())); }

AudioSource& AudioSource::PlayClipAtPoint(Runtime& runtime, std::shared_ptr<AudioClip> clip, Vector3 position) {
    auto& object = runtime.CreateObject("One shot audio");
    object.localPosition = position;
    auto& source = object.AddComponent<AudioSource>();
    source.clip = std::move(clip);
    // If the clip is null or empty, Play starts nothing and the next Update destroys the object.
    source.destroyWhenDone_ = true;
    source.Play();
    return source;
}

void AudioSource::Update() {
    if (destroyWhenDone_ && !playing_) runtime().Destroy(gameObject());
}

void AudioSource::Play() {
    position_ = 0;
    playing_ = clip && clip->frames() > 0;
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
}

void AudioSource::MixInto(float* out, int64_t frames) {
    if (!playing_ || !clip) return;
    const float* in = clip->data();
    const int64_t length = clip->frames();
    const float v = volume_;
    while (frames > 0 && playing_) {
        // A looping 100-frame clip at position 90, asked for 30 frames, gives 10, wraps, gives 20
        // and ends at position 20.
        int64_t n = std::min(frames, length - position_);
        const float* src = in + position_ * 2;
        // A muted source adds nothing but still moves on.
        if (v > 0)
            for (int64_t i = 0; i < n * 2; ++i) out[i] += src[i] * v;
        out += n * 2;
        frames -= n;
        position_ += n;
        if (position_ >= length) {
            if (loop) {
                position_ = 0;
            } else {
                playing_ = false;
                position_ = 0;
            }
        }
    }
}

// Play state and the destroy-when-done flag are not copied: a clone starts stopped.
std::shared_ptr<Component> AudioSource::Clone() const {
    auto copy = std::make_shared<AudioSource>();
    copy->clip = clip;
    copy->loop = loop;
    copy->volume_ = volume_;
    return copy;
}

}  // namespace vandra::engine::audio
