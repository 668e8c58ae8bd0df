#include "tween/TweenManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::tween {
namespace {

void ReportFailure(const char* what) {
    engine::Log::Error(std::string("tween stopped by an error in its callback: ") + what);
}

// Runs one tween operation; a failure is logged and the tween is left stopped.
template <class Fn>
void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportFailure(e.what());
    } catch (...) {
        ReportFailure("unknown error");
    }
}

}  // namespace

TweenManager::~TweenManager() = default;

TweenManager& TweenManager::Of(engine::Runtime& runtime) {
    bool created = false;
    TweenManager& manager = runtime.Singleton<TweenManager>(&created);
    if (created) {
        runtime.AddPoller([&runtime, &manager] {
            const engine::Time& time = runtime.GetTime();
            manager.Update(time.deltaTime, time.unscaledDeltaTime);
        });
    }
    return manager;
}

void TweenManager::Add(std::shared_ptr<Tween> tween) {
    if (tween) tweens_.push_back(std::move(tween));
}

void TweenManager::Update(double deltaTime, double unscaledDeltaTime) {
    std::shared_ptr<void> scope = stepScope && !tweens_.empty() ? stepScope() : nullptr;
    void* const outerScope = scope_;
    const Tween* const outerAdvancing = advancing_;
    scope_ = scope.get();
    ++updating_;
    // Only the tweens that existed when the step began; callbacks may add more. The list
    // keeps every tween alive until the step ends (it is compacted only then), so the walk
    // holds plain pointers; the list itself may grow meanwhile.
    const size_t count = tweens_.size();
    const std::uint64_t stopsBefore = Tween::StopCount();
    bool sawStopped = false;
    constexpr size_t kAhead = 4;  // tweens fetched ahead of the one advanced: each lives apart
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const char* next = reinterpret_cast<const char*>(tweens_[i + kAhead].get());
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 104);
        }
        Tween* tween = tweens_[i].get();
        if (!tween->IsActive()) {
            sawStopped = true;
            continue;
        }
        advancing_ = tween;
        Guarded([&] { tween->Advance(tween->IsUnscaled() ? unscaledDeltaTime : deltaTime); });
    }
    advancing_ = outerAdvancing;
    scope_ = outerScope;
    --updating_;
    // The list is walked again only when some tween stopped (here or since the last step).
    if (sawStopped || Tween::StopCount() != stopsBefore) Compact();
}

template <class Pred>
int TweenManager::KillWhere(Pred pred, bool complete) {
    int stopped = 0;
    ++updating_;
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Tween> tween = tweens_[i];
        if (!tween->IsActive() || !pred(*tween)) continue;
        Guarded([&] { tween->Kill(complete); });
        ++stopped;
    }
    --updating_;
    Compact();
    return stopped;
}

int TweenManager::Kill(const TweenTag& targetOrId, bool complete) {
    if (targetOrId.IsNone()) return 0;
    return KillWhere([&](const Tween& t) { return t.IsTagged(targetOrId); }, complete);
}

int TweenManager::KillAll(bool complete) {
    return KillWhere([](const Tween&) { return true; }, complete);
}

int TweenManager::ActiveCount() const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->IsActive(); }));
}

bool TweenManager::IsTweening(const TweenTag& targetOrId) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const auto& t) { return t->IsActive() && t->IsTagged(targetOrId); });
}

// Drops stopped tweens, unless a step further up the stack is still walking the list.
void TweenManager::Compact() {
    if (updating_ > 0) return;
    std::erase_if(tweens_, [](const auto& t) { return !t->IsActive(); });
}

}  // namespace vandra::tween
