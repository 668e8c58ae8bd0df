/*
 * Loads clips from the built-in resources, keeps them by path and plays them as one looping back
 * sound or as one-shots at a point. Awake publishes the instance and Start finds the audio source,
 * so the back sound has nothing to play on before Start. PlayBacksound loads through the cache,
 * while Play takes a clip the caller already has.
 */
#include "media/SoundManager.h"

#include "engine/audio/AudioClip.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "script/Host.h"

namespace vandra::media {

SoundManager::~SoundManager() = default;

void SoundManager::Awake() { mInst = this; }

void SoundManager::Start() {
    if (auto* source = gameObject().GetComponent<engine::audio::AudioSource>())
        audio_ = std::static_pointer_cast<engine::audio::AudioSource>(source->shared_from_this());
}

// The weak reference lets the source be destroyed elsewhere. The returned pointer owns nothing, so
// fetch it anew for each use instead of storing it.
engine::audio::AudioSource* SoundManager::audio() const {
    auto p = audio_.lock();
    return p && !p->destroyed() ? p.get() : nullptr;
}

// The first clip under a key stays. A null clip is not stored, so Get treats its path as not
// loaded yet.
void SoundManager::Add(const std::string& key, const Clip& clip) {
    if (clip && !sounds_.count(key)) sounds_[key] = clip;
}

SoundManager::Clip SoundManager::Get(const std::string& key) const {
    auto it = sounds_.find(key);
    return it == sounds_.end() ? nullptr : it->second;
}

SoundManager::Clip SoundManager::LoadAudioClip(const std::string& path) {
    if (Clip cached = Get(path)) return cached;
    auto file = engine::Resources::Find(runtime(), path, engine::Resources::AudioExtensions());
    if (!file) return nullptr;
    Clip clip;
    try {
        clip = engine::audio::AudioClip::LoadFile(*file, engine::audio::AudioClip::MaxBytes(runtime().GetSettings()));
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("SoundManager: ") + e.what());
        return nullptr;
    }
    Add(path, clip);
    return clip;
}

bool SoundManager::CanPlayBackSound() { return runtime().GetPrefs().GetInt("Vandra_BackSound", 1) == 1; }
bool SoundManager::CanPlaySoundEffect() { return runtime().GetPrefs().GetInt("Vandra_SoundEffect", 1) == 1; }

void SoundManager::StopBackSound() {
    if (auto* source = audio()) {
        source->Stop();
        // With the clip gone, the next PlayBacksound of the same name starts afresh instead of
        // taking it as already playing.
        source->clip = nullptr;
    }
    // The framework's memory release: drop what nothing holds, on both sides.
    if (auto* host = script::Host::Current()) host->CollectGarbage();
}

void SoundManager::PlayBacksound(const std::string& name, bool canPlay) {
    engine::audio::AudioSource* source = audio();
    // The clip's name may be only part of the path: a clip named "theme" matches "music/theme" and
    // goes on without a restart.
    if (source && source->clip && name.find(source->clip->name()) != std::string::npos) {
        if (!canPlay) StopBackSound();
        return;
    }
    if (!canPlay) {
        StopBackSound();
        return;
    }
    if (!source) return;
    source->loop = true;
    source->clip = LoadAudioClip(name);
    source->Play();
}

void SoundManager::Play(const Clip& clip, const std::array<float, 3>& position) {
    if (!CanPlaySoundEffect() || !clip) return;
    engine::audio::AudioSource::PlayClipAtPoint(runtime(), clip, {position[0], position[1], position[2]});
}

}  // namespace vandra::media
