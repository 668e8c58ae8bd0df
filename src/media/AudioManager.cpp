/*
 * Plays effects on one source and cross-fades scene and background music between two others. A
 * call by clip name goes through Load to the LoadAudioClip coroutine, which takes the clip from
 * the cache or from its bundle and hands it to the matching _Clip method. Fades are chains of
 * small steps that reschedule themselves by name, so Awake must have registered those names. Start
 * creates the sources and reads the stored switches; until then the source accessors return null
 * and the _Clip methods do nothing.
 */
#include "media/AudioManager.h"

#include <algorithm>
#include <stdexcept>

#include "core/LuaCall.h"
#include "engine/archive/Bundles.h"
#include "engine/Files.h"
#include "engine/audio/AudioClip.h"
#include "engine/Log.h"
#include "engine/platform/MoviePlayer.h"
#include "engine/Runtime.h"
#include "paths/Utility.h"

namespace vandra::media {

AudioManager::~AudioManager() = default;

void AudioManager::Awake() {
    // These strings must match the step names that the fade methods pass to Invoke and
    // CancelInvoke, which find the function by its name.
    mInst = this;
    RegisterInvoke("AddScreenVolumeByTime", [this] { AddScreenVolumeByTime(); });
    RegisterInvoke("DelScreenVolumeByTime", [this] { DelScreenVolumeByTime(); });
    RegisterInvoke("AddBackGroundVolumeByTime", [this] { AddBackGroundVolumeByTime(); });
    RegisterInvoke("DelBackGroundVolumeByTime", [this] { DelBackGroundVolumeByTime(); });
}

void AudioManager::Start() {
    // The members are weak pointers, so the manager does not keep a source alive; Live turns an
    // expired or destroyed one into null. shared_from_this supplies the shared pointer they are
    // made from.
    auto own = [this](const char* name) {
        GetAudioSource(name);
        auto* child = gameObject().FindChild(name);
        return std::static_pointer_cast<engine::audio::AudioSource>(
            child->GetComponent<engine::audio::AudioSource>()->shared_from_this());
    };
    soundSource_ = own("Sound");
    sceneMusicSource_ = own("SceneMusic");
    backgroundMusicSource_ = own("BackgroundMusic");
    enabledSound = IsEnabledSound(SoundTag);
    enabledMusic = IsEnabledSound(MusicTag);
}

// MovieTask tests the callback after its waits, so once it is cleared here no script function is
// run.
void AudioManager::OnDestroy() { cgCallBack = script::Function(); }

// A movie covers the whole screen in black while it plays.
void AudioManager::OnGUI() {
    if (!engine::platform::MoviePlayer::Of(runtime()).playing()) return;
    const auto& screen = runtime().GetScreen();
    runtime().GetGui().Fill({0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)},
                            engine::Color{0, 0, 0, 1});
}

// Creates a new child object on each call; it does not look up an existing one. Use the accessors
// to reach the sources made in Start.
engine::audio::AudioSource* AudioManager::GetAudioSource(const std::string& objectName) {
    auto& child = runtime().CreateObject(objectName, &gameObject());
    return &child.AddComponent<engine::audio::AudioSource>();
}

// A missing key is written as 1, so sound and music start switched on. A stored value other than 1
// reads as off.
bool AudioManager::IsEnabledSound(const std::string& keyTag) {
    auto& prefs = runtime().GetPrefs();
    if (!prefs.HasKey(keyTag)) prefs.SetInt(keyTag, 1);
    return prefs.GetInt(keyTag) == 1;
}

// Returns a fraction from the store, while SetMusicVolume takes percent: after SetMusicVolume(50)
// this gives 0.5. A missing key is stored as full volume.
float AudioManager::GetMusicVolume() {
    auto& prefs = runtime().GetPrefs();
    if (!prefs.HasKey(MusicVolumeTag)) prefs.SetFloat(MusicVolumeTag, 1.0f);
    return prefs.GetFloat(MusicVolumeTag);
}

float AudioManager::GetSoundVolume() {
    auto& prefs = runtime().GetPrefs();
    if (!prefs.HasKey(SoundVolumeTag)) prefs.SetFloat(SoundVolumeTag, 1.0f);
    return prefs.GetFloat(SoundVolumeTag);
}

// The second argument is ignored: effects are cached in any case, so a repeated one need not be
// fetched again.
void AudioManager::PlaySound_ClipName(const std::string& clipName, bool) {
    if (!enabledSound) return;
    Load(
        clipName, [this](const Clip& clip) { PlaySound_Clip(clip); }, true);
}

void AudioManager::PlaySound_Clip(const Clip& clip) {
    auto* source = soundSource();
    // The switch is tested again here because it may have been turned off while the clip was
    // loading.
    if (!enabledSound || !source) return;
    source->clip = clip;
    source->SetVolume(GetSoundVolume());
    source->Play();
}

// BackOrScreenPlayerType is 1 after a scene request, 0 after a background request and -1 before
// either. Asking again for the current scene clip reloads nothing, and restarts it only if
// background music was requested last or the scene source is silent; otherwise it plays on
// undisturbed.
void AudioManager::PlaySceneMusic_ClipName(const std::string& clipName, bool cache) {
    if (!enabledMusic) return;
    if (clipName != preScreenMusicePath) {
        BackOrScreenPlayerType = 1;
        preScreenMusicePath = clipName;
        Load(
            clipName, [this](const Clip& clip) { PlaySceneMusic_Clip(clip); }, cache);
        return;
    }
    auto* scene = sceneMusicSource();
    if (scene && (BackOrScreenPlayerType == 0 || scene->volume() == 0)) PlaySceneMusic_Clip(scene->clip);
    BackOrScreenPlayerType = 1;
}

// Mirrors the scene version with the roles swapped; the restart goes through
// PlayerBackGroundMusic, which also checks that a clip is there.
void AudioManager::PlayBackgroundMusic_ClipName(const std::string& clipName, bool cache) {
    if (!enabledMusic) return;
    if (clipName != preBackGroundPath) {
        preBackGroundPath = clipName;
        BackOrScreenPlayerType = 0;
        Load(
            clipName, [this](const Clip& clip) { PlayBackgroundMusic_Clip(clip); }, cache);
        return;
    }
    auto* background = backgroundMusicSource();
    if (background && (BackOrScreenPlayerType == 1 || background->volume() == 0)) PlayerBackGroundMusic();
    BackOrScreenPlayerType = 0;
}

void AudioManager::PlaySceneMusic_Clip(const Clip& clip) {
    auto* scene = sceneMusicSource();
    if (!enabledMusic || !scene) return;
    scene->loop = true;
    scene->clip = clip;
    scene->Play();
    // The new piece starts silent and rises while the other one falls. Pending steps in the
    // opposite directions are cancelled first, or one fade would raise a source while another
    // lowers it.
    scene->SetVolume(0);
    CancelInvoke("AddBackGroundVolumeByTime");
    CancelInvoke("DelScreenVolumeByTime");
    AddScreenVolumeByTime();
    DelBackGroundVolumeByTime();
}

void AudioManager::PlayBackgroundMusic_Clip(const Clip& clip) {
    auto* background = backgroundMusicSource();
    if (!enabledMusic || !background) return;
    // Background music plays once, and the script side is told below each time a piece starts.
    background->loop = false;
    background->clip = clip;
    background->Play();
    background->SetVolume(0);
    CancelInvoke("DelBackGroundVolumeByTime");
    CancelInvoke("AddScreenVolumeByTime");
    AddBackGroundVolumeByTime();
    DelScreenVolumeByTime();
    core::LuaCall::CallFunction("MusicManager.BackGroundDelayChange");
}

void AudioManager::PlayerBackGroundMusic() {
    auto* background = backgroundMusicSource();
    if (enabledMusic && background && background->clip) PlayBackgroundMusic_Clip(background->clip);
}

// Each step adds 0.02 and books the next one 0.1 seconds later, so 0 to full volume takes about 50
// steps or 5 seconds. The target is read anew at each step, so a volume changed during the fade is
// followed. A null source ends the chain.
void AudioManager::FadeIn(engine::audio::AudioSource* source, const char* step) {
    // A source stops at full volume: so does the fade, whatever an earlier run stored.
    if (source && source->volume() < std::min(GetMusicVolume(), 1.0f)) {
        source->SetVolume(source->volume() + volumeChange);
        Invoke(step, volumeChangeTime);
    } else {
        CancelInvoke(step);
    }
}

// Falls by 0.02 * 1.5 = 0.03 a step, faster than the fade-in: from full volume it takes about 34
// steps, or 3.4 seconds.
void AudioManager::FadeOut(engine::audio::AudioSource* source, const char* step) {
    if (source && source->volume() > 0) {
        source->SetVolume(source->volume() + volumeChange * -1.5f);
        Invoke(step, volumeChangeTime);
    } else {
        CancelInvoke(step);
    }
}

void AudioManager::AddScreenVolumeByTime() { FadeIn(sceneMusicSource(), "AddScreenVolumeByTime"); }
void AudioManager::DelScreenVolumeByTime() { FadeOut(sceneMusicSource(), "DelScreenVolumeByTime"); }
void AudioManager::AddBackGroundVolumeByTime() { FadeIn(backgroundMusicSource(), "AddBackGroundVolumeByTime"); }
void AudioManager::DelBackGroundVolumeByTime() { FadeOut(backgroundMusicSource(), "DelBackGroundVolumeByTime"); }

// A volume in percent as a source takes it, 0 to 1: beyond 100 is full volume (a stored
// value above 1 would keep a fade-in chasing a level no source can reach).
static float FromPercent(float percent) {
    // The test is negated because a comparison with NaN is false. 50 gives 0.5, -5 gives 0 and 250
    // gives 1.
    if (!(percent > 0)) return 0;  // NaN too
    return percent >= 100 ? 1.0f : percent / 100;
}

void AudioManager::SetMusicVolume(float volume) {
    auto* scene = sceneMusicSource();
    auto* background = backgroundMusicSource();
    if (!scene || !background) return;
    const float v = FromPercent(volume);
    const bool sceneAudible = scene->volume() != 0;
    const bool backgroundAudible = background->volume() != 0;
    // Applied at once only when exactly one source is audible. With both audible a cross-fade is
    // under way, and with neither there is nothing to adjust; the value is then just stored, and
    // FadeIn picks it up as its target.
    if (sceneAudible != backgroundAudible) (sceneAudible ? scene : background)->SetVolume(v);
    runtime().GetPrefs().SetFloat(MusicVolumeTag, v);
}

void AudioManager::SetSoundVolume(float volume) {
    auto* sound = soundSource();
    if (!sound) return;
    const float v = FromPercent(volume);
    sound->SetVolume(v);
    runtime().GetPrefs().SetFloat(SoundVolumeTag, v);
}

void AudioManager::SetAllVolume(float volume) {
    SetMusicVolume(volume);
    SetSoundVolume(volume);
}

// Turning effects off stops the current one; turning them on resumes nothing and just lets later
// calls play.
void AudioManager::EnabledSound(bool enabled) {
    enabledSound = enabled;
    if (!enabledSound)
        if (auto* sound = soundSource()) sound->Stop();
    runtime().GetPrefs().SetInt(SoundTag, enabled ? 1 : 0);
}

// The flag is set first because PlayBackgroundMusic_Clip tests it. Switching on restarts the
// background clip if there is one; the scene source is not restarted here.
void AudioManager::EnabledMusic(bool enabled) {
    enabledMusic = enabled;
    auto* scene = sceneMusicSource();
    auto* background = backgroundMusicSource();
    if (!enabledMusic) {
        if (scene) scene->Stop();
        if (background) background->Stop();
    } else if (background && background->clip) {
        PlayBackgroundMusic_Clip(background->clip);
    }
    runtime().GetPrefs().SetInt(MusicTag, enabled ? 1 : 0);
}

void AudioManager::EnabledAll(bool enabledAll) {
    EnabledSound(enabledAll);
    EnabledMusic(enabledAll);
}

// There is one callback slot: a movie started before the last one has finished replaces its
// callback.
void AudioManager::playMovie(const std::string& name, script::Function callBack) {
    cgCallBack = std::move(callBack);
    try {
        StartCoroutine(MovieTask(name));
    } catch (...) {
        // a task that cannot start is ignored
    }
}

engine::Task AudioManager::MovieTask(std::string name) {
    co_await engine::platform::MoviePlayer::Of(runtime()).Play(name);
    // The script callback runs after the end of the frame in which the wait for the movie is over.
    co_await engine::EndOfFrame{};
    if (cgCallBack) cgCallBack.Run();
}

void AudioManager::LoadAudioOnly(const std::string& clipName) { Load(clipName, nullptr, false); }

// The name must be the cache key, that is without ".mp3", since it is not stripped here. An
// unknown name does nothing. A source still holding the clip keeps it alive through its own shared
// pointer.
void AudioManager::unloadBundle(const std::string& name) {
    if (auto it = assetBundleList.find(name); it != assetBundleList.end()) {
        it->second->Unload(false);
        assetBundleList.erase(it);
    }
    audioClipList.erase(name);
}

void AudioManager::Load(const std::string& name, std::function<void(const Clip&)> continuation, bool cache) {
    StartCoroutine(LoadAudioClip(name, std::move(continuation), cache));
}

// The path and the continuation are taken by value because the coroutine outlives the call that
// started it.
engine::Task AudioManager::LoadAudioClip(std::string clipPath, std::function<void(const Clip&)> continuation,
                                         bool cache) {
    std::string name = clipPath;
    // Removes each ".mp3" in the name: "bgm.mp3" becomes the cache key "bgm" and the file
    // "audio_bgm.assetbundles".
    for (size_t at; (at = name.find(".mp3")) != std::string::npos;) name.erase(at, 4);
    if (auto it = audioClipList.find(name); it != audioClipList.end()) {
        if (continuation) continuation(it->second);
        co_return;
    }
    const std::string file = "audio_" + name + ".assetbundles";
    std::string path = paths::Utility::GetTargetAssetBundlesPath(file);
    // The copy in the target folder wins; the one in the streaming assets is the fallback.
    if (!engine::Files::Exists(path)) path = runtime().GetPlatform().streamingAssetsPath + "/assetbundles/" + file;
    const std::string url = runtime().GetPlatform().kind == engine::PlatformKind::IPhone ? "file://" + path : path;

    auto fetch = engine::archive::Bundles::Of(runtime()).FetchUncached(url, file);
    auto done = [fetch] { return fetch->IsDone(); };
    co_await engine::WaitUntil{done};
    if (!fetch->error().empty()) {
        engine::Log::Error("load audioClip fail -----> " + fetch->error());
        co_return;
    }
    auto bundle = fetch->bundle();
    if (!bundle) co_return;
    Clip clip;
    try {
        for (const auto& info : bundle->assets()) {
            // The first audio clip in the bundle is the one used; assets of other types are
            // skipped.
            if (info.type != engine::archive::AssetType::AudioClip) continue;
            auto asset = bundle->LoadAsset(info.name, engine::archive::AssetType::AudioClip);
            try {
                clip = engine::audio::AudioClip::Decode(info.name, asset->bytes(),
                                                        engine::audio::AudioClip::MaxBytes(runtime().GetSettings()));
            } catch (const std::runtime_error& e) {
                // Rethrown with the bundle's file name, so the log line written by the outer
                // handler tells which file failed.
                throw std::runtime_error("bundle " + file + ": " + e.what());
            }
            break;
        }
        if (!clip) throw std::runtime_error("bundle " + file + " holds no audio clip");
        if (cache) {
            // Two loads of one name can both miss the cache while they wait. The second to finish
            // ends here: it is logged, the first entry stays, and its continuation is not called.
            if (audioClipList.count(name) || assetBundleList.count(name))
                throw std::runtime_error("an item with the key " + name + " has already been added");
            // Both maps use the same key, which lets unloadBundle drop clip and bundle together.
            audioClipList[name] = clip;
            assetBundleList[name] = bundle;
        } else {
            bundle->Unload(false);
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("------------------------------e: ") + e.what());
        co_return;
    }
    // Reached only with a decoded clip, and outside the try block, so an exception from the
    // continuation is not logged as a loading error.
    if (continuation) continuation(clip);
}

}  // namespace vandra::media
