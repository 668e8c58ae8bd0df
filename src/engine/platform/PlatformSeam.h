#pragma once
// One platform piece of a runtime (the channel plug-in, the Android activity, the movie
// player, the notification centre): a device build installs the real one; until then the
// first use makes the desktop stand-in.
#include <memory>

#include "engine/Runtime.h"

namespace vandra::engine::platform {

template <class T>
class PlatformSeam {
public:
    // The installed piece, else the one `make` returns (made once; it may return null: then
    // there is none, and Find keeps giving null).
    template <class Make>
    static T* Find(Runtime& runtime, Make make) {
        auto& seam = runtime.Singleton<PlatformSeam>();
        if (!seam.made_) {
            seam.made_ = true;
            if (!seam.piece_) seam.piece_ = make();
        }
        return seam.piece_.get();
    }
    static void Install(Runtime& runtime, std::unique_ptr<T> piece) {
        auto& seam = runtime.Singleton<PlatformSeam>();
        seam.piece_ = std::move(piece);
        seam.made_ = true;
    }

private:
    std::unique_ptr<T> piece_;
    bool made_ = false;
};

}  // namespace vandra::engine::platform
