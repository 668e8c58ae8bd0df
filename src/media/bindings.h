#pragma once

namespace vandra::script {
class Host;
}

namespace vandra::media {

// Audio for scripts: AudioClip, AudioManager and Vandra.SoundManager.
void registerMediaBindings(script::Host& host);

}  // namespace vandra::media
