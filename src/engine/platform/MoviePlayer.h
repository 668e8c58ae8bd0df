#pragma once
// The device's full-screen movie player, a seam of the platform layer. A device build
// installs its own player with Install; desktop runs and tests get the stand-in, which
// reads the movie file's real duration with libavformat and holds a black full screen for
// that long (on the runtime's clock, so simulated runs take simulated time), then returns.
#include <memory>
#include <string>

#include "engine/Task.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::platform {

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    // Plays `name` (relative names are looked up in the streaming-assets folder) with a black
    // background, no controls and aspect-fit scaling; the task ends when the player returns.
    virtual Task Play(std::string name) = 0;
    // True while a movie covers the screen.
    virtual bool playing() const = 0;

    static MoviePlayer& Of(Runtime& runtime);
    static void Install(Runtime& runtime, std::unique_ptr<MoviePlayer> player);
};

class StandInMoviePlayer : public MoviePlayer {
public:
    explicit StandInMoviePlayer(Runtime& runtime) : runtime_(runtime) {}
    Task Play(std::string name) override;
    bool playing() const override { return playing_; }

    // The file's duration in seconds, or < 0 with `reason` set when it cannot be read.
    static double Duration(const std::string& path, std::string* reason);

private:
    Runtime& runtime_;
    bool playing_ = false;
};

}  // namespace vandra::engine::platform
