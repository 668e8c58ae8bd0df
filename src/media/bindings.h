#pragma once

namespace script {
class Host;
}

namespace shell {

// Audio for scripts: AudioClip, AudioManager and Vandra.SoundManager.
void registerMediaBindings(script::Host& host);

}  // namespace shell
