// Script-visible tween helpers of the UI bridge.
#include "uibridge/bindings.h"

#include <string>

#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "script/Bind.h"
#include "tween/Ease.h"
#include "tween/Tween.h"
#include "uibridge/DOTweenUtil.h"
#include "uibridge/PanelManager.h"
#include "uibridge/TweenUtils.h"

namespace shell {
namespace {

using tween::Tween;

// Reads field `key` of the table at the top of the stack as a number.
float FieldOf(lua_State* L, const char* key, const char* expected) {
  lua_getfield(L, -1, key);
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 2);
    throw std::runtime_error(std::string(expected) + " expected: field '" + key + "' is not a number");
  }
  float v = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

// A vector argument: a bound Vector2 / Vector3, or a table with numeric x, y (and z).
template <class V>
V ToVector(const script::Value& value, const char* expected) {
  if (value.type() == script::Value::Type::Ref && value.AsRef().host()) {
    lua_State* L = value.AsRef().host()->L();
    value.AsRef().Push(L);
    script::Box* box = script::ToBox(L, -1);
    if (box && box->alive()) {
      if (V* v = script::ResolveBox<V>(L, -1, box)) {
        V copy = *v;
        lua_pop(L, 1);
        return copy;
      }
    }
    if (lua_type(L, -1) == LUA_TTABLE) {
      V out;
      out.x = FieldOf(L, "x", expected);
      out.y = FieldOf(L, "y", expected);
      if constexpr (requires { out.z; }) {
        lua_getfield(L, -1, "z");
        if (lua_type(L, -1) == LUA_TNUMBER) out.z = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      return out;
    }
    lua_pop(L, 1);
  }
  throw std::runtime_error(std::string(expected) + " expected");
}

tween::Ease CheckEase(int ease) {
  if (!tween::IsKnownEase(ease))
    throw std::runtime_error("unknown ease " + std::to_string(ease) + " (valid: 0 to " +
                             std::to_string(static_cast<int>(tween::Ease::InOutBounce)) + ")");
  return static_cast<tween::Ease>(ease);
}

void RegisterVectors(script::Host& host) {
  // Other subsystems may carry vectors too: whoever comes first registers them.
  using engine::Vector2;
  using engine::Vector3;
  if (!host.FindClass(script::TypeTag<Vector2>()))
    host.Class<Vector2>("Vector2")
        .Constructor([](float x, float y) { return std::make_shared<Vector2>(Vector2{x, y}); })
        .Property("x", &Vector2::x)
        .Property("y", &Vector2::y);
  if (!host.FindClass(script::TypeTag<Vector3>()))
    host.Class<Vector3>("Vector3")
        .Constructor([](float x, float y, float z) { return std::make_shared<Vector3>(Vector3{x, y, z}); })
        .Property("x", &Vector3::x)
        .Property("y", &Vector3::y)
        .Property("z", &Vector3::z);
}

// Scene objects as scripts see them: shared with the scene, so a destroyed one is still safe
// to hold (its `destroyed` flag tells).
void RegisterSceneObject(script::Host& host) {
  using engine::SceneObject;
  if (host.FindClass(script::TypeTag<SceneObject>())) return;
  host.Class<SceneObject>("GameObject")
      .ReadOnly("name", [](SceneObject& o) { return o.name(); })
      .ReadOnly("tag", [](SceneObject& o) { return o.tag; })
      .ReadOnly("layer", [](SceneObject& o) { return o.layer; })
      .ReadOnly("activeSelf", [](SceneObject& o) { return o.activeSelf(); })
      .ReadOnly("destroyed", [](SceneObject& o) { return o.destroyed(); })
      .Method("SetActive", [](SceneObject& o, bool active) { o.SetActive(active); });
}

std::shared_ptr<engine::SceneObject> Shared(engine::SceneObject* o) {
  return o ? o->shared_from_this() : nullptr;
}

void RegisterPanelManager(script::Host& host) {
  using Vandra::PanelManager;
  host.Class<PanelManager>("Vandra.PanelManager")
      .StaticProperty("mInst", [] { return PanelManager::mInst; })
      .StaticProperty("LAYER_MASK_NAME", [] { return std::string(PanelManager::LAYER_MASK_NAME); })
      .StaticProperty("LAYER_DIALOG_NAME", [] { return std::string(PanelManager::LAYER_DIALOG_NAME); })
      .StaticProperty("LAYER_EFFECT_NAME", [] { return std::string(PanelManager::LAYER_EFFECT_NAME); })
      .ReadOnly("SHADE_NAME", [](PanelManager& p) { return p.SHADE_NAME; })
      .ReadOnly("Parent", [](PanelManager& p) { return Shared(p.Parent()); })
      .Method("CreatePanel", [](PanelManager& p, const std::string& name, script::Function func) {
        p.CreatePanel(name, func);
      })
      .Method("ClosePanel", [](PanelManager& p, const std::string& name) { p.ClosePanel(name); })
      .Method("CloseAllPanel", [](PanelManager& p) { p.CloseAllPanel(); });
}

void RegisterEases(script::Host& host) {
  using E = tween::Ease;
  static const std::pair<const char*, E> kNames[] = {
      {"Unset", E::Unset},         {"Linear", E::Linear},         {"InSine", E::InSine},
      {"OutSine", E::OutSine},     {"InOutSine", E::InOutSine},   {"InQuad", E::InQuad},
      {"OutQuad", E::OutQuad},     {"InOutQuad", E::InOutQuad},   {"InCubic", E::InCubic},
      {"OutCubic", E::OutCubic},   {"InOutCubic", E::InOutCubic}, {"InQuart", E::InQuart},
      {"OutQuart", E::OutQuart},   {"InOutQuart", E::InOutQuart}, {"InQuint", E::InQuint},
      {"OutQuint", E::OutQuint},   {"InOutQuint", E::InOutQuint}, {"InExpo", E::InExpo},
      {"OutExpo", E::OutExpo},     {"InOutExpo", E::InOutExpo},   {"InCirc", E::InCirc},
      {"OutCirc", E::OutCirc},     {"InOutCirc", E::InOutCirc},   {"InElastic", E::InElastic},
      {"OutElastic", E::OutElastic}, {"InOutElastic", E::InOutElastic}, {"InBack", E::InBack},
      {"OutBack", E::OutBack},     {"InOutBack", E::InOutBack},   {"InBounce", E::InBounce},
      {"OutBounce", E::OutBounce}, {"InOutBounce", E::InOutBounce},
  };
  auto table = host.Table("Ease");
  for (auto& [name, value] : kNames) table.Constant(name, static_cast<int>(value));
}

}  // namespace

void registerUibridgeBindings(script::Host& host) {
  RegisterVectors(host);
  RegisterEases(host);
  RegisterSceneObject(host);
  RegisterPanelManager(host);

  host.Class<Tween>("Tweener")
      .ReadOnly("isActive", [](Tween& t) { return t.IsActive(); })
      .ReadOnly("isComplete", [](Tween& t) { return t.IsComplete(); })
      .ReadOnly("completedLoops", [](Tween& t) { return t.CompletedLoops(); })
      .Method("Kill", [](Tween& t, std::optional<bool> complete) { return t.Kill(complete.value_or(false)); });

  using Handle = std::shared_ptr<Tween>;
  auto need = [](const Handle& t) -> Tween& {
    if (!t) throw std::runtime_error("tween expected, got nil");
    return *t;
  };
  host.Table("TweenUtils")
      .Function("TweenFloat", &TweenUtils::TweenFloat)
      .Function("TweenVector2",
                [](script::Value start, script::Value end, float duration, script::Function f) {
                  return TweenUtils::TweenVector2(ToVector<engine::Vector2>(start, "Vector2"),
                                                  ToVector<engine::Vector2>(end, "Vector2"), duration,
                                                  std::move(f));
                })
      .Function("TweenVector3",
                [](script::Value start, script::Value end, float duration, script::Function f) {
                  return TweenUtils::TweenVector3(ToVector<engine::Vector3>(start, "Vector3"),
                                                  ToVector<engine::Vector3>(end, "Vector3"), duration,
                                                  std::move(f));
                })
      .Function("SetEase", [need](Handle t, int ease) { TweenUtils::SetEase(need(t), CheckEase(ease)); })
      .Function("OnComplete", [need](Handle t, script::Function f) { TweenUtils::OnComplete(need(t), std::move(f)); })
      .Function("OnComplete", [need](Handle t, script::Function f, script::Value self) {
        TweenUtils::OnComplete(need(t), std::move(f), std::move(self));
      })
      .Function("SetDelay", [need](Handle t, float delay) { TweenUtils::SetDelay(need(t), delay); })
      .Function("SetLoops", [need](Handle t, int loops) { TweenUtils::SetLoops(need(t), loops); })
      .Function("SetLoops", [need](Handle t, int loops, bool yoyo) { TweenUtils::SetLoops(need(t), loops, yoyo); })
      .Function("SetTarget", [need](Handle t, script::Value target) { TweenUtils::SetTarget(need(t), target); });

  host.Table("DOTweenUtil")
      .Function("Kill", [](script::Value targetOrId, std::optional<bool> complete) {
        return DOTweenUtil::Kill(targetOrId, complete.value_or(false));
      })
      .Function("KillAll", [](std::optional<bool> complete) { return DOTweenUtil::KillAll(complete.value_or(false)); });
}

}  // namespace shell
