// Script-visible audio services: clips, the audio manager and the sound manager.
#include "media/bindings.h"

#include "engine/audio/AudioClip.h"
#include "media/AudioManager.h"
#include "media/SoundManager.h"
#include "script/Bind.h"

#include <array>
#include <stdexcept>
#include <string>

namespace vandra::media {
namespace {

// A position from a script: a Vector3, a table with x, y, z, or {x, y, z}.
std::array<float, 3> ToPosition(const script::Ref& value) {
    // A component that the value lacks ends up as 0, so {x = 1} gives (1, 0, 0).
    std::array<float, 3> p{0, 0, 0};
    // Call this only while a script host is current, since the value is read through that host's
    // Lua stack.
    lua_State* L = script::Host::Current()->L();
    // From here the value sits on the stack, and each way out has to pop it, both throws included.
    // Otherwise the stack would keep one more slot after every call.
    value.Push(L);
    // The type is kept in a variable because index -1 means the field, not the value, once a field
    // has been pushed.
    const int type = lua_type(L, -1);
    // Other types are refused up front. Lua lets a string be indexed, so without this test a
    // string would quietly turn into (0, 0, 0).
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
        // The type name is copied before the pop, while index -1 still refers to the value.
        const std::string got = script::TypeNameAt(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error("position expected (a Vector3 or {x, y, z}), got " + got);
    }
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        try {
            // Named fields are tried first, for tables and userdata alike. This is what lets a
            // Vector3 work, whose fields may come from a metatable.
            script::GetField(L, -1, names[i]);  // an __index of the script's may raise: no Lua error here
        } catch (...) {
            // Only the value itself is left to pop here, as the failed read has pushed no field.
            // The exception then goes on to the caller.
            lua_pop(L, 1);
            throw;
        }
        // The fallback is decided for each axis on its own: {x = 1, 5, 6} gives x = 1 by name, y =
        // 6 from index 2 and z = 0, as index 3 is empty. Only tables get it, because lua_rawgeti
        // must not be used on userdata.
        if (lua_isnil(L, -1) && type == LUA_TTABLE) {
            lua_pop(L, 1);
            // Lua arrays count from 1, hence i + 1. The nil was popped first, so index -1 is the
            // table again, and the raw read runs no script code.
            lua_rawgeti(L, -1, i + 1);
        }
        // lua_tonumber also accepts numeric strings, so "2.5" gives 2.5. Anything else that is not
        // a number, nil included, gives 0 without an error.
        p[i] = static_cast<float>(lua_tonumber(L, -1));
        // Brings the value back to the top, where the next round expects it at index -1.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return p;
}

}  // namespace

// Describes the audio classes to the script host. In each chain, Params and Doc belong to the
// method or property named just before them, so a new entry must go in front of a whole Method,
// Params, Doc group and never inside one. The names in quotes are what scripts use, so renaming
// one breaks the scripts that call it, even where the C++ name stays.
void registerMediaBindings(script::Host& host) {
    host.Section("Audio",
                 "Sound effects and music. AudioManager plays clips from audio bundles with volumes and "
                 "switches kept in the preferences; Vandra.SoundManager plays clips of the app's built-in resources.");
    using Clip = std::shared_ptr<engine::audio::AudioClip>;
    // Both values are read-only to scripts. Clips pass between scripts and the managers as shared
    // pointers, so a clip that one side drops lives on while the other still holds it.
    host.Class<engine::audio::AudioClip>("AudioClip",
                                         "A decoded sound, from an audio bundle or the app's built-in "
                                         "resources.")
        .ReadOnly("name", [](engine::audio::AudioClip& c) { return c.name(); })
        .Doc("the clip's name")
        .ReadOnly("length", [](engine::audio::AudioClip& c) { return c.length(); })
        .Doc("its duration in seconds");

    // The fade times in the text follow from the steps listed below, at full volume: 1 / 0.02 is
    // 50 steps of 0.1 s, or 5 s, and 1 / 0.03 rounds up to 34 steps, or 3.4 s. A lower volume is
    // reached sooner. The setters take percent while the getters return 0 to 1, so a script that
    // passes a stored volume back must multiply it by 100: 0.5 goes in as 50. Keep these texts in
    // step with AudioManager when its steps or units change.
    host.Class<AudioManager>("AudioManager",
                             "Sound effects on one source, and scene and background music on two more "
                             "that cross-fade (a fade-in of about 5 s, a fade-out of about 3.4 s). Clips come from "
                             "\"audio_<name>.assetbundles\" in the download folder or the shipped files. Volumes and "
                             "the on/off switches "
                             "are kept in the preferences; the one instance is mInst.")
        .Method("PlaySound_ClipName", &AudioManager::PlaySound_ClipName)
        .Params("clipName, cache")
        .Doc(
            "when sound is on: loads the clip `clipName` (\".mp3\" is dropped from the name; always cached, whatever "
            "`cache` says) and plays it once on the sound source, stopping the sound that played")
        .Method("PlaySound_Clip", [](AudioManager& a, Clip c) { a.PlaySound_Clip(c); })
        .Params("clip")
        .Doc("when sound is on: plays the clip once on the sound source at the sound volume")
        .Method("PlaySceneMusic_ClipName", &AudioManager::PlaySceneMusic_ClipName)
        .Params("clipName, cache")
        .Doc(
            "when music is on: loads `clipName` (kept in the cache when `cache` is true) and starts it as looping "
            "scene music, fading the background music out; the same name again restarts it only when the background "
            "music was playing")
        .Method("PlaySceneMusic_Clip", [](AudioManager& a, Clip c) { a.PlaySceneMusic_Clip(c); })
        .Params("clip")
        .Doc(
            "when music is on: starts the clip as looping scene music from volume 0, fading it in and the background "
            "music out")
        .Method("PlayBackgroundMusic_ClipName", &AudioManager::PlayBackgroundMusic_ClipName)
        .Params("clipName, cache")
        .Doc(
            "when music is on: loads `clipName` (kept in the cache when `cache` is true) and starts it as background "
            "music (not looping), fading the scene music out; the same name again resumes it only when the scene music "
            "was playing")
        .Method("PlayBackgroundMusic_Clip", [](AudioManager& a, Clip c) { a.PlayBackgroundMusic_Clip(c); })
        .Params("clip")
        .Doc(
            "when music is on: starts the clip as background music from volume 0 with the cross-fade, then calls "
            "MusicManager.BackGroundDelayChange()")
        .Method("PlayerBackGroundMusic", &AudioManager::PlayerBackGroundMusic)
        .Doc("when music is on: starts the background source's clip again (PlayBackgroundMusic_Clip)")
        .Method("AddScreenVolumeByTime", &AudioManager::AddScreenVolumeByTime)
        .Doc("one fade-in step of the scene music (+0.02, again after 0.1 s until the music volume is reached)")
        .Method("DelScreenVolumeByTime", &AudioManager::DelScreenVolumeByTime)
        .Doc("one fade-out step of the scene music (-0.03, again after 0.1 s until silent)")
        .Method("AddBackGroundVolumeByTime", &AudioManager::AddBackGroundVolumeByTime)
        .Doc("one fade-in step of the background music (+0.02, again after 0.1 s until the music volume is reached)")
        .Method("DelBackGroundVolumeByTime", &AudioManager::DelBackGroundVolumeByTime)
        .Doc("one fade-out step of the background music (-0.03, again after 0.1 s until silent)")
        .Method("SetMusicVolume", &AudioManager::SetMusicVolume)
        .Params("volume")
        .Doc(
            "sets the music volume in percent (0 to 100; 0 or less is silence) on the music that is audible, and "
            "stores it as 0 to 1 under \"MusicVolume\"; during a cross-fade only the stored value changes")
        .Method("SetSoundVolume", &AudioManager::SetSoundVolume)
        .Params("volume")
        .Doc(
            "sets the sound volume in percent (0 to 100; 0 or less is silence) and stores it as 0 to 1 under "
            "\"SoundVolume\"")
        .Method("SetAllVolume", &AudioManager::SetAllVolume)
        .Params("volume")
        .Doc("SetMusicVolume, then SetSoundVolume, in percent")
        .Method("GetMusicVolume", &AudioManager::GetMusicVolume)
        .Doc("the stored music volume, 0 to 1 (1 when never set)")
        .Method("GetSoundVolume", &AudioManager::GetSoundVolume)
        .Doc("the stored sound volume, 0 to 1 (1 when never set)")
        .Method("EnabledSound", &AudioManager::EnabledSound)
        .Params("enabledSound")
        .Doc("switches sound effects on or off (off stops the sound that plays); kept under \"Sound\"")
        .Method("EnabledMusic", &AudioManager::EnabledMusic)
        .Params("enabledMusic")
        .Doc(
            "switches music on or off (off stops both music sources, on resumes the background music); kept under "
            "\"Music\"")
        .Method("EnabledAll", &AudioManager::EnabledAll)
        .Params("enabledAll")
        .Doc("EnabledSound, then EnabledMusic")
        .Method("playMovie", &AudioManager::playMovie)
        .Params("name, callBack")
        .Doc(
            "plays the movie `name` full screen (black background, no controls, aspect fit); callBack() runs after it "
            "ends, nil for none")
        .Method("LoadAudioOnly", &AudioManager::LoadAudioOnly)
        .Params("clipName")
        .Doc("loads the clip without caching or playing it")
        .Method("unloadBundle", &AudioManager::unloadBundle)
        .Params("name")
        .Doc("drops the cached bundle and clip of that name (a clip still playing stays alive)")
        .Property("BackOrScreenPlayerType", &AudioManager::BackOrScreenPlayerType)
        .Doc("which music was requested last: -1 none yet, 1 scene, 0 background")
        .StaticProperty(
            "mInst", [] { return AudioManager::mInst.get(); }, [](AudioManager* inst) { AudioManager::mInst = inst; })
        .Doc("the instance, made at start-up (nil before); scripts may set it");

    using media::SoundManager;
    // Add, Get and the audio source are not offered to scripts, which reach the cache only through
    // LoadAudioClip. PlayBacksound does not read the preference itself, so a script that wants to
    // respect the switch passes CanPlayBackSound() as canPlay. Here mInst has a getter but no
    // setter, unlike the one of AudioManager, so scripts cannot replace the instance.
    host.Class<SoundManager>("Vandra.SoundManager", "The framework's small sound service; the one instance is mInst.")
        .Method("LoadAudioClip", &SoundManager::LoadAudioClip)
        .Params("path")
        .Doc("the clip at `path` of the app's built-in resources (cached), nil when there is none")
        .Method("CanPlayBackSound", &SoundManager::CanPlayBackSound)
        .Doc("whether the preference \"Vandra_BackSound\" allows the back sound (1, the default)")
        .Method("CanPlaySoundEffect", &SoundManager::CanPlaySoundEffect)
        .Doc("whether the preference \"Vandra_SoundEffect\" allows sound effects (1, the default)")
        .Method("PlayBacksound", &SoundManager::PlayBacksound)
        .Params("name, canPlay")
        .Doc(
            "with `canPlay` true: loops the clip `name` as the back sound (kept when it already plays); with false: "
            "stops and clears the back sound, whatever `name` says")
        .Method("Play",
                [](SoundManager& s, Clip c, float x, float y, float z) {
                    // The first of two forms of Play under one name; the other takes the position
                    // as a single value. Both end in SoundManager::Play, which checks the switch
                    // and ignores a null clip. In the other form ToPosition runs before that
                    // check, so a bad position is an error even while sound effects are off.
                    s.Play(c, {x, y, z});
                })
        .Params("clip, x, y, z")
        .Doc("plays the clip once at the point (x, y, z), when sound effects are allowed")
        .Method("Play", [](SoundManager& s, Clip c, script::Ref position) { s.Play(c, ToPosition(position)); })
        .Params("clip, position")
        .Doc(
            "plays the clip once at `position` (a Vector3, {x = 1, y = 2, z = 3} or {1, 2, 3}), when sound effects "
            "are allowed")
        .StaticProperty("mInst", [] { return SoundManager::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");
}

}  // namespace vandra::media
