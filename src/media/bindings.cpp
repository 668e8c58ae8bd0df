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
  std::array<float, 3> p{0, 0, 0};
  lua_State* L = script::Host::Current()->L();
  value.Push(L);
  const int type = lua_type(L, -1);
  if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
    const std::string got = script::TypeNameAt(L, -1);
    lua_pop(L, 1);
    throw std::runtime_error("position expected (a Vector3 or {x, y, z}), got " + got);
  }
  const char* names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    try {
      script::GetField(L, -1, names[i]);  // an __index of the script's may raise: no Lua error here
    } catch (...) {
      lua_pop(L, 1);
      throw;
    }
    if (lua_isnil(L, -1) && type == LUA_TTABLE) {
      lua_pop(L, 1);
      lua_rawgeti(L, -1, i + 1);
    }
    p[i] = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return p;
}

}  // namespace

void registerMediaBindings(script::Host& host) {
  using Clip = std::shared_ptr<engine::audio::AudioClip>;
  host.Class<engine::audio::AudioClip>("AudioClip")
      .ReadOnly("name", [](engine::audio::AudioClip& c) { return c.name(); })
      .ReadOnly("length", [](engine::audio::AudioClip& c) { return c.length(); });

  host.Class<AudioManager>("AudioManager")
      .Method("PlaySound_ClipName", &AudioManager::PlaySound_ClipName)
      .Method("PlaySound_Clip", [](AudioManager& a, Clip c) { a.PlaySound_Clip(c); })
      .Method("PlaySceneMusic_ClipName", &AudioManager::PlaySceneMusic_ClipName)
      .Method("PlaySceneMusic_Clip", [](AudioManager& a, Clip c) { a.PlaySceneMusic_Clip(c); })
      .Method("PlayBackgroundMusic_ClipName", &AudioManager::PlayBackgroundMusic_ClipName)
      .Method("PlayBackgroundMusic_Clip", [](AudioManager& a, Clip c) { a.PlayBackgroundMusic_Clip(c); })
      .Method("PlayerBackGroundMusic", &AudioManager::PlayerBackGroundMusic)
      .Method("AddScreenVolumeByTime", &AudioManager::AddScreenVolumeByTime)
      .Method("DelScreenVolumeByTime", &AudioManager::DelScreenVolumeByTime)
      .Method("AddBackGroundVolumeByTime", &AudioManager::AddBackGroundVolumeByTime)
      .Method("DelBackGroundVolumeByTime", &AudioManager::DelBackGroundVolumeByTime)
      .Method("SetMusicVolume", &AudioManager::SetMusicVolume)
      .Doc("sets the music volume in percent, kept within 0 to 100")
      .Method("SetSoundVolume", &AudioManager::SetSoundVolume)
      .Doc("sets the sound volume in percent, kept within 0 to 100")
      .Method("SetAllVolume", &AudioManager::SetAllVolume)
      .Method("GetMusicVolume", &AudioManager::GetMusicVolume)
      .Method("GetSoundVolume", &AudioManager::GetSoundVolume)
      .Method("EnabledSound", &AudioManager::EnabledSound)
      .Method("EnabledMusic", &AudioManager::EnabledMusic)
      .Method("EnabledAll", &AudioManager::EnabledAll)
      .Method("playMovie", &AudioManager::playMovie)
      .Method("LoadAudioOnly", &AudioManager::LoadAudioOnly)
      .Method("unloadBundle", &AudioManager::unloadBundle)
      .Property("BackOrScreenPlayerType", &AudioManager::BackOrScreenPlayerType)
      .Doc("which music was requested last: -1 none yet, 1 scene, 0 background")
      .StaticProperty("mInst", [] { return AudioManager::mInst.get(); },
                      [](AudioManager* inst) { AudioManager::mInst = inst; })
      .Doc("the instance, made at start-up (nil before); scripts may set it");

  using media::SoundManager;
  host.Class<SoundManager>("Vandra.SoundManager", "The framework's small sound service; the one instance is mInst.")
      .Method("LoadAudioClip", &SoundManager::LoadAudioClip)
      .Doc("the clip at that path of the app's built-in resources (cached), nil when there is none")
      .Method("CanPlayBackSound", &SoundManager::CanPlayBackSound)
      .Doc("whether the preference \"Vandra_BackSound\" allows the back sound (1, the default)")
      .Method("CanPlaySoundEffect", &SoundManager::CanPlaySoundEffect)
      .Doc("whether the preference \"Vandra_SoundEffect\" allows sound effects (1, the default)")
      .Method("PlayBacksound", &SoundManager::PlayBacksound)
      .Doc("PlayBacksound(name, canPlay): loops the clip `name` as the back sound (kept when it already "
           "plays), or stops and clears it when canPlay is false")
      .Method("Play", [](SoundManager& s, Clip c, float x, float y, float z) { s.Play(c, {x, y, z}); })
      .Method("Play", [](SoundManager& s, Clip c, script::Ref position) { s.Play(c, ToPosition(position)); })
      .Doc("plays the clip once at a point given as x, y, z or as a Vector3 or {x, y, z}, when effects are allowed")
      .StaticProperty("mInst", [] { return SoundManager::mInst.get(); })
      .Doc("the instance, made at start-up (nil before)");
}

}  // namespace vandra::media
