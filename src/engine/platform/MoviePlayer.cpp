#include "engine/platform/MoviePlayer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/Log.h"
#include "engine/platform/PlatformSeam.h"

namespace vandra::engine::platform {

MoviePlayer& MoviePlayer::Of(Runtime& runtime) {
    return *PlatformSeam<MoviePlayer>::Find(runtime, [&] { return std::make_unique<StandInMoviePlayer>(runtime); });
}

void MoviePlayer::Install(Runtime& runtime, std::unique_ptr<MoviePlayer> player) {
    PlatformSeam<MoviePlayer>::Install(runtime, std::move(player));
}

double StandInMoviePlayer::Duration(const std::string& path, std::string* reason) {
    AVFormatContext* ctx = nullptr;
    int rc = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);
    // A failed open leaves no context behind, so this path returns without closing one.
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        if (reason) *reason = text;
        return -1;
    }
    double seconds = -1;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
            // The container duration counts in AV_TIME_BASE units, so 2500000 gives 2.5 seconds.
            seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
        } else {
            // Without a container duration the longest stream decides: 180000 ticks at a time base
            // of 1/90000 are 2 seconds.
            for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                const AVStream* s = ctx->streams[i];
                if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                    seconds = std::max(seconds, s->duration * av_q2d(s->time_base));
            }
        }
    }
    avformat_close_input(&ctx);
    if (seconds < 0 && reason) *reason = "no duration in the file";
    return seconds;
}

Task StandInMoviePlayer::Play(std::string name) {
    std::string path = name;
    if (!path.empty() && path[0] != '/') path = runtime_.GetPlatform().streamingAssetsPath + "/" + name;
    std::string reason;
    double seconds = Duration(path, &reason);
    if (seconds < 0) {
        Log::Error("movie " + name + " cannot be played: " + reason);
        co_return;
    }
    playing_ = true;
    co_await WaitRealtime{seconds};
    playing_ = false;
}

}  // namespace vandra::engine::platform
