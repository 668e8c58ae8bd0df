#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tween/Tweener.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::tween {

// Owns the running tweens and steps them once per frame. Tweens made during a step
// (for example from a completion callback) first move in the next step; tweens
// stopped during a step are dropped at its end.
class TweenManager {
public:
    // The ease of tweens that do not set one.
    static inline Ease defaultEase = Ease::OutQuad;

    TweenManager() = default;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;
    ~TweenManager();

    // The tweens of a runtime, stepped once per frame by one of its pollers (made on
    // first use, gone with the runtime).
    static TweenManager& Of(engine::Runtime& runtime);

    template <class T>
    std::shared_ptr<Tweener<T>> To(typename Tweener<T>::Getter getter, typename Tweener<T>::Setter setter, T endValue,
                                   double duration) {
        auto tween = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), std::move(endValue), duration);
        Add(tween);
        return tween;
    }

    void Add(std::shared_ptr<Tween> tween);

    // One frame: scaled tweens move by deltaTime, unscaled ones by unscaledDeltaTime.
    // An exception from a tween's callbacks is logged and stops only that tween.
    void Update(double deltaTime, double unscaledDeltaTime);

    // Stops the running tweens tagged with `targetOrId` as target or id, each first
    // brought to its end when `complete`. Returns how many were stopped.
    int Kill(const TweenTag& targetOrId, bool complete);
    int KillAll(bool complete);

    // Made at the start of each step and dropped at its end: lets the layer that feeds tweens
    // to scripts hold one script call context for the whole step.
    std::function<std::shared_ptr<void>()> stepScope;
    // The object stepScope made for the step running now on this thread (null outside one).
    static void* StepScope() { return scope_; }
    // Whether `tween` is the one a step is advancing right now, straight from its loop; the
    // first call says so and takes the mark, so a tween's callbacks run in the step's own
    // frame only until they call out. A callback reached any other way (a Kill that
    // completes, run from a callback) finds another tween or none.
    static bool TakeAdvancing(const Tween* tween) {
        if (advancing_ != tween) return false;
        advancing_ = nullptr;
        return true;
    }

    // Running tweens (stopped ones are not counted even before they are dropped).
    int ActiveCount() const;
    bool IsTweening(const TweenTag& targetOrId) const;

private:
    template <class Pred>
    int KillWhere(Pred pred, bool complete);
    void Compact();

    std::vector<std::shared_ptr<Tween>> tweens_;
    int updating_ = 0;
    static inline thread_local void* scope_ = nullptr;
    static inline thread_local const Tween* advancing_ = nullptr;
};

}  // namespace vandra::tween
