#pragma once
// The framework's small sound service ("SoundManager"): clips from the app's built-in
// resources cached by path, one looping back sound on the audio source of the managers'
// own scene object, and positional one-shot effects, each gated by a preference switch.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "engine/audio/AudioSource.h"
#include "engine/Component.h"

namespace vandra::media {

class SoundManager : public engine::Component {
public:
    using Clip = std::shared_ptr<engine::audio::AudioClip>;

    static inline engine::Instance<SoundManager> mInst;  // the instance, set when the component is created
    ~SoundManager() override;

    void Add(const std::string& key, const Clip& clip);
    Clip Get(const std::string& key) const;
    Clip LoadAudioClip(const std::string& path);
    bool CanPlayBackSound();
    bool CanPlaySoundEffect();
    void PlayBacksound(const std::string& name, bool canPlay);
    void Play(const Clip& clip, const std::array<float, 3>& position);

    engine::audio::AudioSource* audio() const;
    const std::map<std::string, Clip>& sounds() const { return sounds_; }

    void Awake() override;
    void Start() override;

private:
    void StopBackSound();
    std::weak_ptr<engine::audio::AudioSource> audio_;
    std::map<std::string, Clip> sounds_;
};

}  // namespace vandra::media
