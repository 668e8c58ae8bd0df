#pragma once
// The game's music and sound player for scripts: one source for effects and two for music,
// "scene" music (looping) and "background" music (played once), switched by cross-fading
// their volumes in timed steps. Clips come from per-clip resource bundles, optionally
// cached; the on/off switches and volumes live in the preference store.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "engine/audio/AudioSource.h"
#include "engine/Component.h"
#include "engine/Task.h"
#include "script/Function.h"

namespace vandra::engine::archive {
class Bundle;
}

namespace vandra::media {

class AudioManager : public engine::Component {
public:
    using Clip = std::shared_ptr<engine::audio::AudioClip>;

    static inline engine::Instance<AudioManager> mInst;
    static constexpr const char* SoundTag = "Sound";
    static constexpr const char* MusicTag = "Music";
    static constexpr const char* SoundVolumeTag = "SoundVolume";
    static constexpr const char* MusicVolumeTag = "MusicVolume";

    ~AudioManager() override;

    void PlaySound_ClipName(const std::string& clipName, bool cache);
    void PlaySound_Clip(const Clip& clip);
    void PlaySceneMusic_ClipName(const std::string& clipName, bool cache);
    void PlaySceneMusic_Clip(const Clip& clip);
    void PlayBackgroundMusic_ClipName(const std::string& clipName, bool cache);
    void PlayBackgroundMusic_Clip(const Clip& clip);
    void PlayerBackGroundMusic();

    // One fade step each; while it has more to do it calls itself again by name.
    void AddScreenVolumeByTime();
    void DelScreenVolumeByTime();
    void AddBackGroundVolumeByTime();
    void DelBackGroundVolumeByTime();

    // Volumes in percent, kept within 0 to 100.
    void SetMusicVolume(float volume);
    void SetSoundVolume(float volume);
    void SetAllVolume(float volume);
    float GetMusicVolume();
    float GetSoundVolume();

    void EnabledSound(bool enabled);
    void EnabledMusic(bool enabled);
    void EnabledAll(bool enabledAll);

    void playMovie(const std::string& name, script::Function callBack);
    void LoadAudioOnly(const std::string& clipName);
    void unloadBundle(const std::string& name);

    bool IsEnabledSound(const std::string& keyTag);
    engine::audio::AudioSource* GetAudioSource(const std::string& objectName);
    // The loading task: the clip goes to `continuation` (when given) once it is there.
    engine::Task LoadAudioClip(std::string clipPath, std::function<void(const Clip&)> continuation, bool cache);

    engine::audio::AudioSource* soundSource() const { return Live(soundSource_); }
    engine::audio::AudioSource* sceneMusicSource() const { return Live(sceneMusicSource_); }
    engine::audio::AudioSource* backgroundMusicSource() const { return Live(backgroundMusicSource_); }

    float volumeChange = 0.02f;
    float volumeChangeTime = 0.1f;
    bool enabledSound = true;
    bool enabledMusic = true;
    std::string preScreenMusicePath;
    std::string preBackGroundPath;
    int BackOrScreenPlayerType = -1;
    script::Function cgCallBack;
    std::map<std::string, std::shared_ptr<engine::archive::Bundle>> assetBundleList;
    std::map<std::string, Clip> audioClipList;

    void Awake() override;
    void Start() override;
    void OnGUI() override;
    void OnDestroy() override;

private:
    static engine::audio::AudioSource* Live(const std::weak_ptr<engine::audio::AudioSource>& s) {
        auto p = s.lock();
        return p && !p->destroyed() ? p.get() : nullptr;
    }
    void Load(const std::string& name, std::function<void(const Clip&)> continuation, bool cache);
    void FadeIn(engine::audio::AudioSource* source, const char* step);
    void FadeOut(engine::audio::AudioSource* source, const char* step);
    engine::Task MovieTask(std::string name);

    std::weak_ptr<engine::audio::AudioSource> soundSource_;
    std::weak_ptr<engine::audio::AudioSource> sceneMusicSource_;
    std::weak_ptr<engine::audio::AudioSource> backgroundMusicSource_;
};

}  // namespace vandra::media
