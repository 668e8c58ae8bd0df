// Script-visible audio services: clips, the audio manager and the sound manager.
#include "media/bindings.h"

#include "engine/audio/AudioClip.h"
#include "media/AudioManager.h"
#include "media/SoundManager.h"
#include "script/Bind.h"

#include <array>

namespace vandra::media {
namespace {

// A position from a script: a table with x, y, z (a Vector3) or {x, y, z}.
std::array<float, 3> ToPosition(const script::Ref& value) {
  std::array<float, 3> p{0, 0, 0};
  lua_State* L = script::Host::Current()->L();
  value.Push(L);
  if (lua_istable(L, -1)) {
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      lua_getfield(L, -1, names[i]);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_rawgeti(L, -1, i + 1);
      }
      p[i] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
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
      .Method("SetSoundVolume", &AudioManager::SetSoundVolume)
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
      .StaticProperty("mInst", [] { return AudioManager::mInst; });

  using media::SoundManager;
  host.Class<SoundManager>("Vandra.SoundManager")
      .Method("LoadAudioClip", &SoundManager::LoadAudioClip)
      .Method("CanPlayBackSound", &SoundManager::CanPlayBackSound)
      .Method("CanPlaySoundEffect", &SoundManager::CanPlaySoundEffect)
      .Method("PlayBacksound", &SoundManager::PlayBacksound)
      .Method("Play", [](SoundManager& s, Clip c, float x, float y, float z) { s.Play(c, {x, y, z}); })
      .Method("Play", [](SoundManager& s, Clip c, script::Ref position) { s.Play(c, ToPosition(position)); });
}

}  // namespace vandra::media
