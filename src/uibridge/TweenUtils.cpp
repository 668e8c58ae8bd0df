#include "uibridge/TweenUtils.h"

#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "tween/TweenManager.h"

namespace shell {
namespace {

// What a tween made here owns: its start value and the script function fed each step.
template <class T>
struct ValueRecord {
  T start;
  script::Function onUpdate;
};

// What the update function receives: a number, or a copy of the vector.
script::Value ToScript(float v) { return script::Value(v); }
script::Value ToScript(const engine::Vector2& v) { return script::Value(std::make_shared<engine::Vector2>(v)); }
script::Value ToScript(const engine::Vector3& v) { return script::Value(std::make_shared<engine::Vector3>(v)); }

void LogScriptError(const char* where, const std::exception& e) {
  engine::Log::Error(std::string("TweenUtils.") + where + ": " + e.what());
}

tween::TweenManager& Tweens() {
  engine::Runtime* rt = engine::Runtime::Current();
  if (!rt) throw std::runtime_error("no runtime to run tweens on");
  return tween::TweenManager::Of(*rt);
}

// `catchErrors`: a failing update is logged and the tween goes on; otherwise the error
// reaches the tween layer, which stops the tween.
template <class T>
std::shared_ptr<tween::Tween> Make(T start, T end, float duration, script::Function onUpdate,
                                   bool catchErrors) {
  auto record = std::make_shared<ValueRecord<T>>(ValueRecord<T>{start, std::move(onUpdate)});
  auto tweener = Tweens().To<T>(
      [record] { return record->start; },
      [record, catchErrors](const T& value) {
        if (!record->onUpdate) return;
        if (!catchErrors) {
          record->onUpdate.Call(ToScript(value));
          return;
        }
        try {
          record->onUpdate.Call(ToScript(value));
        } catch (const std::exception& e) {
          LogScriptError("OnUpdate", e);
        }
      },
      end, duration);
  tweener->OnComplete([record] { record->onUpdate.Reset(); });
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
      func.Call();
    } catch (const std::exception& e) {
      LogScriptError("OnComplete", e);
    }
    func.Reset();
  });
}

void TweenUtils::OnComplete(tween::Tween& tweener, script::Function func, script::Value self) {
  tweener.OnComplete([func, self]() mutable {
    try {
      func.Call(self);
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

}  // namespace shell
