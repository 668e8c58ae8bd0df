/*
 * Builds tweens that pass their interpolated value to a script function, and sets options on
 * tweens. The three factories go through Make, which needs a current runtime and registers a
 * ScriptTween with that runtime's tween manager. On a step, Apply computes the value and Feed
 * makes the script call, either through the batch shared by the step or as an ordinary call.
 * Errors from completion functions are logged here, while errors from updates are logged or passed
 * on depending on the factory.
 */
#include "uibridge/TweenUtils.h"

#include <exception>
#include <string>
#include <type_traits>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Host.h"
#include "tween/Lerp.h"
#include "tween/TweenManager.h"

namespace vandra::uibridge {
namespace {

// The `where` text names the callback, so a failing update is logged as "TweenUtils.OnUpdate: "
// plus the message.
void LogScriptError(const char* where, const std::exception& e) {
    engine::Log::Error(std::string("TweenUtils.") + where + ": " + e.what());
}

tween::TweenManager& Tweens() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::runtime_error("no runtime to run tweens on");
    // Feed casts the manager's step scope to script::CallBatch, so a scope installed elsewhere
    // must also yield that type; this code sets one only when there is none.
    tween::TweenManager& tweens = tween::TweenManager::Of(*rt);
    // The script update functions of one step share one error handler.
    if (!tweens.stepScope) tweens.stepScope = [] { return std::make_shared<script::CallBatch>(); };
    return tweens;
}

// A tween whose every step hands its value to a script function. Straight from the tween
// layer's step the call goes under the step's handler (one protected call, nothing else);
// reached any other way (a Kill that completes, run from a script) it is an ordinary call.
// A vector tween hands the function the same vector object at every step (its value
// updated), made on the first step. `catchErrors`: a failing update is logged and the tween
// goes on; otherwise the error reaches the tween layer, which stops the tween.
template <class T>
class ScriptTween final : public tween::Tween {
public:
    ScriptTween(T start, T end, double duration, script::Function onUpdate, bool catchErrors)
        : Tween(duration), start_(start), end_(end), catchErrors_(catchErrors), onUpdate_(std::move(onUpdate)) {
        // The function goes with the completion, unless a later OnComplete replaced this one.
        OnComplete([this] {
            // Once this is released, Apply returns early, so a step that comes after completion
            // calls nothing.
            onUpdate_.Reset();
            vector_.Reset();
        });
    }

protected:
    // Nothing to capture at the start: both end values are fixed by the constructor.
    void Begin() override {}
    void Apply(double eased) override {
        // Asked before the early return, so the manager's mark for this tween is taken even when
        // there is no function left to call.
        const bool direct = tween::TweenManager::TakeAdvancing(this);
        if (!onUpdate_) return;
        const T value = tween::Lerp(start_, end_, static_cast<float>(eased));
        // TweenFloat and TweenVector2 ask for errors to be caught; TweenVector3 does not, so there
        // the exception leaves Apply.
        if (!catchErrors_) return Feed(value, direct);
        try {
            Feed(value, direct);
        } catch (const std::exception& e) {
            LogScriptError("OnUpdate", e);
        }
    }

private:
    void Feed(const T& value, bool direct) {
        // The batch is used only for a direct step. A null batch, for either reason, falls back to
        // the ordinary call.
        const auto* batch = direct ? static_cast<const script::CallBatch*>(tween::TweenManager::StepScope()) : nullptr;
        if constexpr (std::is_arithmetic_v<T>) {
            if (batch)
                batch->Run(onUpdate_, static_cast<double>(value));
            else
                onUpdate_.Run(static_cast<double>(value));
        } else {
            auto& [current, object] = vector_;
            if (!object) {
                // Without a host there is nothing to make a script object with, so the step passes
                // without a call.
                script::Host* host = onUpdate_.host();
                if (!host) return;
                current = std::make_shared<T>(value);
                // The reference and `current` share one vector, so the assignment below changes
                // what the script already holds. A script that wants to keep a step's value must
                // copy its components.
                object = host->ToRef(script::Value(current));
            }
            *current = value;
            if (batch)
                batch->Run(onUpdate_, object);
            else
                onUpdate_.Run(object);
        }
    }

    struct VectorObject {
        std::shared_ptr<T> current;
        script::Ref object;
        void Reset() { object.Reset(); }
    };
    // Stands in for VectorObject in number tweens, so the constructor's completion compiles for
    // both; with no_unique_address it need not take up space.
    struct NoObject {
        void Reset() {}
    };

    T start_;
    T end_;
    bool catchErrors_;
    script::Function onUpdate_;
    [[no_unique_address]] std::conditional_t<std::is_arithmetic_v<T>, NoObject, VectorObject> vector_;
};

template <class T>
std::shared_ptr<tween::Tween> Make(T start, T end, float duration, script::Function onUpdate, bool catchErrors) {
    // Fetched first, so a missing runtime throws before a tween is built.
    tween::TweenManager& tweens = Tweens();
    auto tweener = std::make_shared<ScriptTween<T>>(start, end, duration, std::move(onUpdate), catchErrors);
    tweens.Add(tweener);
    return tweener;
}

}  // namespace

std::shared_ptr<tween::Tween> TweenUtils::TweenFloat(float start, float end, float duration,
                                                     script::Function OnUpdate) {
    auto t = Make<float>(start, end, duration, std::move(OnUpdate), true);
    t->SetEase(tween::Ease::Linear);
    return t;
}

std::shared_ptr<tween::Tween> TweenUtils::TweenVector2(engine::Vector2 start, engine::Vector2 end, float duration,
                                                       script::Function OnUpdate) {
    return Make<engine::Vector2>(start, end, duration, std::move(OnUpdate), true);
}

std::shared_ptr<tween::Tween> TweenUtils::TweenVector3(engine::Vector3 start, engine::Vector3 end, float duration,
                                                       script::Function OnUpdate) {
    // The false lets a failing update reach the tween layer, unlike in the other two factories.
    return Make<engine::Vector3>(start, end, duration, std::move(OnUpdate), false);
}

void TweenUtils::SetEase(tween::Tween& tweener, tween::Ease ease) { tweener.SetEase(ease); }

void TweenUtils::OnComplete(tween::Tween& tweener, script::Function func) {
    // On a tween made here, this takes the place of the completion that releases the update
    // function, which then stays held until the tween itself is destroyed.
    tweener.OnComplete([func]() mutable {
        try {
            func.Run();
        } catch (const std::exception& e) {
            LogScriptError("OnComplete", e);
        }
        func.Reset();
    });
}

void TweenUtils::OnComplete(tween::Tween& tweener, script::Function func, script::Value self) {
    tweener.OnComplete([func, self]() mutable {
        try {
            func.Run(self);
        } catch (const std::exception& e) {
            LogScriptError("OnComplete", e);
        }
        func.Reset();
        // Only a script reference is dropped early; other kinds of value stay in the closure until
        // it is destroyed.
        if (self.type() == script::Value::Type::Ref) self = script::Value();
    });
}

void TweenUtils::SetDelay(tween::Tween& tweener, float delay) { tweener.SetDelay(delay); }

void TweenUtils::SetLoops(tween::Tween& tweener, int loops) { tweener.SetLoops(loops); }

void TweenUtils::SetLoops(tween::Tween& tweener, int loops, bool yoyo) {
    tweener.SetLoops(loops, yoyo ? tween::LoopType::Yoyo : tween::LoopType::Restart);
}

void TweenUtils::SetTarget(tween::Tween& tweener, const script::Value& target) { tweener.SetTarget(TagOf(target)); }

// A bool becomes a number tag, so true and the number 1 give the same tag, as do false and 0. Nil
// gives an empty tag.
tween::TweenTag TweenUtils::TagOf(const script::Value& value) {
    switch (value.type()) {
        case script::Value::Type::Number: return tween::TweenTag::Number(value.AsNumber());
        case script::Value::Type::String: return tween::TweenTag::Text(value.AsString());
        case script::Value::Type::Bool: return tween::TweenTag::Number(value.AsBool() ? 1 : 0);
        case script::Value::Type::Ref:
            // The tag gets its own copy of the reference, so it does not depend on the caller's
            // value staying alive.
            return tween::TweenTag::Value(std::make_shared<const script::Ref>(value.AsRef()));
        case script::Value::Type::Object: return tween::TweenTag::Object(value.ptr());
        case script::Value::Type::Nil: break;
    }
    return {};
}

}  // namespace vandra::uibridge
