#include "uibridge/TweenUtils.h"

#include <exception>
#include <string>
#include <type_traits>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Host.h"
#include "tween/TweenManager.h"

namespace vandra::uibridge {
namespace {

// What a tween made here owns: its start value and the script function fed each step. A
// vector tween hands the function the same vector object at every step (its value updated),
// made on the first step.
template <class T>
struct ValueRecord {
  T start;
  script::Function onUpdate;
  std::shared_ptr<T> current;
  script::Ref object;
};

template <class T>
void Feed(ValueRecord<T>& record, const T& value) {
  if constexpr (std::is_arithmetic_v<T>) {
    record.onUpdate.Run(static_cast<double>(value));
  } else {
    if (!record.object) {
      script::Host* host = record.onUpdate.host();
      if (!host) return;
      record.current = std::make_shared<T>(value);
      record.object = host->ToRef(script::Value(record.current));
    }
    *record.current = value;
    record.onUpdate.Run(record.object);
  }
}

void LogScriptError(const char* where, const std::exception& e) {
  engine::Log::Error(std::string("TweenUtils.") + where + ": " + e.what());
}

tween::TweenManager& Tweens() {
  engine::Runtime* rt = engine::Runtime::Current();
  if (!rt) throw std::runtime_error("no runtime to run tweens on");
  tween::TweenManager& tweens = tween::TweenManager::Of(*rt);
  // The script update functions of one step share one error handler.
  if (!tweens.stepScope) tweens.stepScope = [] { return std::make_shared<script::CallBatch>(); };
  return tweens;
}

// `catchErrors`: a failing update is logged and the tween goes on; otherwise the error
// reaches the tween layer, which stops the tween.
template <class T>
std::shared_ptr<tween::Tween> Make(T start, T end, float duration, script::Function onUpdate,
                                   bool catchErrors) {
  auto record = std::make_shared<ValueRecord<T>>(ValueRecord<T>{start, std::move(onUpdate), nullptr, {}});
  auto tweener = Tweens().To<T>(
      [record] { return record->start; },
      [record, catchErrors](const T& value) {
        if (!record->onUpdate) return;
        if (!catchErrors) {
          Feed(*record, value);
          return;
        }
        try {
          Feed(*record, value);
        } catch (const std::exception& e) {
          LogScriptError("OnUpdate", e);
        }
      },
      end, duration);
  tweener->OnComplete([record] {
    record->onUpdate.Reset();
    record->object.Reset();
  });
  return tweener;
}

}  // namespace

std::shared_ptr<tween::Tween> TweenUtils::TweenFloat(float start, float end, float duration,
                                                     script::Function OnUpdate) {
  auto t = Make<float>(start, end, duration, std::move(OnUpdate), true);
  t->SetEase(tween::Ease::Linear);
  return t;
}

std::shared_ptr<tween::Tween> TweenUtils::TweenVector2(engine::Vector2 start, engine::Vector2 end,
                                                       float duration, script::Function OnUpdate) {
  return Make<engine::Vector2>(start, end, duration, std::move(OnUpdate), true);
}

std::shared_ptr<tween::Tween> TweenUtils::TweenVector3(engine::Vector3 start, engine::Vector3 end,
                                                       float duration, script::Function OnUpdate) {
  return Make<engine::Vector3>(start, end, duration, std::move(OnUpdate), false);
}

void TweenUtils::SetEase(tween::Tween& tweener, tween::Ease ease) { tweener.SetEase(ease); }

void TweenUtils::OnComplete(tween::Tween& tweener, script::Function func) {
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
    if (self.type() == script::Value::Type::Ref) self = script::Value();
  });
}

void TweenUtils::SetDelay(tween::Tween& tweener, float delay) { tweener.SetDelay(delay); }

void TweenUtils::SetLoops(tween::Tween& tweener, int loops) { tweener.SetLoops(loops); }

void TweenUtils::SetLoops(tween::Tween& tweener, int loops, bool yoyo) {
  tweener.SetLoops(loops, yoyo ? tween::LoopType::Yoyo : tween::LoopType::Restart);
}

void TweenUtils::SetTarget(tween::Tween& tweener, const script::Value& target) {
  tweener.SetTarget(TagOf(target));
}

tween::TweenTag TweenUtils::TagOf(const script::Value& value) {
  switch (value.type()) {
    case script::Value::Type::Number: return tween::TweenTag::Number(value.AsNumber());
    case script::Value::Type::String: return tween::TweenTag::Text(value.AsString());
    case script::Value::Type::Bool: return tween::TweenTag::Number(value.AsBool() ? 1 : 0);
    case script::Value::Type::Ref:
      return tween::TweenTag::Value(std::make_shared<const script::Ref>(value.AsRef()));
    case script::Value::Type::Object: return tween::TweenTag::Object(value.ptr());
    case script::Value::Type::Nil: break;
  }
  return {};
}

}  // namespace vandra::uibridge
