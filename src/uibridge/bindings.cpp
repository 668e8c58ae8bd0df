// Script-visible tween helpers of the UI bridge.
#include "uibridge/bindings.h"

#include <string>

#include "engine/archive/Asset.h"
#include "engine/ComponentKinds.h"
#include "engine/Math.h"
#include "engine/Runtime.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "core/bindings.h"
#include "engine/http/WWWForm.h"
#include "engine/archive/Bundle.h"
#include "engine/Files.h"
#include "paths/Utility.h"
#include "ui/NTexture.h"
#include "script/Bind.h"
#include "tween/Ease.h"
#include "tween/Tween.h"
#include "ui/NTexture.h"
#include "uibridge/DOTweenUtil.h"
#include "ui/EventContext.h"
#include "uibridge/EventContextView.h"
#include "uibridge/PackageManager.h"
#include "uibridge/PanelManager.h"
#include "uibridge/IconManager.h"
#include "uibridge/MyNewGLoader.h"
#include "uibridge/ResourceManager.h"
#include "uibridge/TweenUtils.h"

namespace vandra::uibridge {
namespace {

using tween::Tween;

// Reads field `key` of the table at the top of the stack as a number. The read is protected
// (a table whose __index raises gives its message); on failure the table is popped too.
float FieldOf(lua_State* L, const char* key, const char* expected) {
  try {
    script::GetField(L, -1, key);
  } catch (...) {
    lua_pop(L, 1);
    throw;
  }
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
        try {
          script::GetField(L, -1, "z");
        } catch (...) {
          lua_pop(L, 1);
          throw;
        }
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

std::shared_ptr<engine::SceneObject> Shared(engine::SceneObject* o) {
  return o ? o->shared_from_this() : nullptr;
}

void RegisterPanelManager(script::Host& host) {
  using uibridge::PanelManager;
  host.Class<PanelManager>("Vandra.PanelManager")
      .CheckArgumentCounts()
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

// Shipped bundles for scripts (a UI package to hand to PackageManager:AddPackage): a name
// inside the streaming-assets folder, never a path that leaves it.
std::shared_ptr<engine::archive::Bundle> LoadShippedBundle(const std::string& name) {
  if (!paths::Utility::IsContainedName(name)) throw std::runtime_error("bundle name must stay inside the shipped files: " + name);
  std::string path = engine::Runtime::Current()->GetPlatform().streamingAssetsPath + "/" + name;
  if (!engine::Files::IsFile(path)) throw std::runtime_error("no bundle " + name);
  return engine::archive::Bundle::Open(path, name);
}

// An asset of a bundle by name, of the given type ("template", "text"...) or of whatever type
// the first asset of that name has; nil when the bundle has none.
std::shared_ptr<engine::archive::Asset> LoadBundleAsset(engine::archive::Bundle& b, const std::string& name,
                                               const std::optional<std::string>& type) {
  engine::archive::AssetType t;
  if (type) {
    auto parsed = engine::archive::ParseAssetType(*type);
    if (!parsed)
      throw std::runtime_error("unknown asset type \"" + *type + "\" (types: " + engine::archive::AssetTypeNames() + ")");
    t = *parsed;
  } else {
    const engine::archive::BundleAssetInfo* info = b.Find(name);
    if (!info) return nullptr;
    t = info->type;
  }
  return b.LoadAsset(name, t);
}

void RegisterWebTypes(script::Host& host) {
  if (!host.FindClass(script::TypeTag<engine::archive::Bundle>()))
    host.Class<engine::archive::Bundle>("AssetBundle")
        .CheckArgumentCounts()
        .Static("LoadFromFile", &LoadShippedBundle)
        .ReadOnly("name", [](engine::archive::Bundle& b) { return b.name(); })
        .Method("GetAllAssetNames", [](engine::archive::Bundle& b) { return b.GetAllAssetNames(); })
        .Method("LoadAsset", [](engine::archive::Bundle& b, const std::string& name, std::optional<std::string> type) {
          return LoadBundleAsset(b, name, type);
        })
        .Method("LoadAllAssets", [](engine::archive::Bundle& b, std::optional<std::string> type) {
          std::vector<std::shared_ptr<engine::archive::Asset>> all;
          for (const auto& a : std::vector(b.assets()))
            if (!type || *type == engine::archive::AssetTypeName(a.type)) all.push_back(LoadBundleAsset(b, a.name, engine::archive::AssetTypeName(a.type)));
          return all;
        })
        .ReadOnly("unloaded", [](engine::archive::Bundle& b) { return b.unloaded(); })
        .Method("Unload", [](engine::archive::Bundle& b, bool all) { b.Unload(all); });
  core::registerFormBinding(host);
}

void RegisterEventContext(script::Host& host) {
  using V = EventContextView;
  host.Class<V>("EventContext")
      .ReadOnly("type", [](V& v) { return std::string(ui::EventTypeName(v.context().type)); })
      .ReadOnly("x", [](V& v) { return v.context().inputEvent.position.x; })
      .ReadOnly("y", [](V& v) { return v.context().inputEvent.position.y; })
      .ReadOnly("touchId", [](V& v) { return v.context().inputEvent.touchId; })
      .ReadOnly("data", [](V& v) { return v.context().dataText; })
      .ReadOnly("isPropagationStopped", [](V& v) { return v.context().isPropagationStopped(); })
      .Method("StopPropagation", [](V& v) { v.context().StopPropagation(); });
}

// A vector argument that may be left out (nil): the tweens that take a single number.
engine::Vector2 OptionalVector(const script::Value& v) {
  if (v.isNil()) return {0, 0};
  return ToVector<engine::Vector2>(v, "Vector2");
}

using P = PackageManager;
using PackageManagerClass = script::ClassBuilder<P>;

// The packages and the id registry.
void BindPackages(PackageManagerClass& c) {
  c.Method("AddPackage", &P::AddPackage)
      .Method("AddPackageObject", &P::AddPackageObject)
      .Method("CreateObject", &P::CreateObject)
      .Method("AddChildObject", &P::AddChildObject)
      .Method("GetFairyChildObject", &P::GetFairyChildObject)
      .Method("RemovePackageObject", &P::RemovePackageObject)
      .Method("RemovePackage", &P::RemovePackage)
      .Method("GetFairyItemURL", &P::GetFairyItemURL);
}

// The property getters and setters (list selection and scroll pages among them).
void BindProperties(PackageManagerClass& c) {
  c.Method("SetFairyObjectRotation", &P::SetFairyObjectRotation)
      .Method("SetFairyObjectX", &P::SetFairyObjectX)
      .Method("SetFairyObjectY", &P::SetFairyObjectY)
      .Method("SetFairyObjectXY", &P::SetFairyObjectXY)
      .Method("GetFairyObjectX", &P::GetFairyObjectX)
      .Method("GetFairyObjectY", &P::GetFairyObjectY)
      .Method("GetFairyObjectXY", [](P& p, const std::string& id) {
        return std::make_shared<engine::Vector2>(p.GetFairyObjectXY(id));
      })
      .Method("SetFairyObjectZ", &P::SetFairyObjectZ)
      .Method("SetFairyObjectScale", &P::SetFairyObjectScale)
      .Method("SetFairyWidth", &P::SetFairyWidth)
      .Method("SetFairyHeigh", &P::SetFairyHeigh)
      .Method("GetFairyWidth", &P::GetFairyWidth)
      .Method("GetFairyHeigh", &P::GetFairyHeigh)
      .Method("SetFairyAlpha", &P::SetFairyAlpha)
      .Method("SetFairyVisible", &P::SetFairyVisible)
      .Method("SetFairyGrayed", &P::SetFairyGrayed)
      .Method("SetFairyTouchable", &P::SetFairyTouchable)
      .Method("SetFairySortingOrder", &P::SetFairySortingOrder)
      .Method("SetFairyText", &P::SetFairyText)
      .Method("GetFairyText", &P::GetFairyText)
      .Method("SetFairyTitle", &P::SetFairyTitle)
      .Method("SetFairyIcon", &P::SetFairyIcon)
      .Method("SetFairyItemIcon", &P::SetFairyItemIcon)
      .Method("SetFairySelected", &P::SetFairySelected)
      .Method("SetFairyControllerSelectedIndex", &P::SetFairyControllerSelectedIndex)
      .Method("SetFairyItemSelectedIndex", &P::SetFairyItemSelectedIndex)
      .Method("SetFairyItemSelected", &P::SetFairyItemSelected)
      .Method("SetFairyListNumItems", &P::SetFairyListNumItems)
      .Method("SetFairyProgressValue", &P::SetFairyProgressValue)
      .Method("SetFairySliderValue", &P::SetFairySliderValue)
      .Method("SetFairySliderScrollPosX", &P::SetFairySliderScrollPosX)
      .Method("SetFairySliderScrollPosY", &P::SetFairySliderScrollPosY)
      .Method("SetFairySliderScrollPosXY", &P::SetFairySliderScrollPosXY)
      .Method("SetFairySliderScrollPageX", &P::SetFairySliderScrollPageX)
      .Method("SetFairySliderScrollPageY", &P::SetFairySliderScrollPageY)
      .Method("SetFairySliderScrollPageXY", &P::SetFairySliderScrollPageXY)
      .Method("GetFairySliderScrollX", &P::GetFairySliderScrollX)
      .Method("GetFairySliderScrollY", &P::GetFairySliderScrollY)
      .Method("GetFairySliderContentHeightOrWidth", &P::GetFairySliderContentHeightOrWidth)
      .Method("GetFairySliderViewHeightOrWidth", &P::GetFairySliderViewHeightOrWidth)
      .Method("SetFairyFillAmount", &P::SetFairyFillAmount)
      .Method("SetFairyLoaderColor", &P::SetFairyLoaderColor)
      .Method("SetFairyImageColor", &P::SetFairyImageColor)
      .Method("SetFairyTexture2D", &P::SetFairyTexture2D)
      .Method("SetFairyNativeObject", &P::SetFairyNativeObject)
      .Method("SetFairyBatching", &P::SetFairyBatching)
      .Method("GetCachedTransform", [](P& p, const std::string& id) { return Shared(p.GetCachedTransform(id)); })
      .Doc("always nil: the UI toolkit draws its own tree, so no UI object has a scene object behind it "
           "(an id that is a lookup error still raises)");
}

// The web requests.
void BindWebRequests(PackageManagerClass& c) {
  c.Method("GetWebRequest_Text", &P::GetWebRequest_Text)
      .Method("GetWebRequest_Image", &P::GetWebRequest_Image);
}

// The event bindings (list item clicks and renderer among them).
void BindEvents(PackageManagerClass& c) {
  c.Method("SetFairyClick", &P::SetFairyClick)
      .Method("SetFairyTouchBegin", &P::SetFairyTouchBegin)
      .Method("SetFairyTouchEnd", &P::SetFairyTouchEnd)
      .Method("SetFairyBtnOnTouchBegainOrOut", &P::SetFairyBtnOnTouchBegainOrOut)
      .Method("SetFairyGlobalTouchBegin", &P::SetFairyGlobalTouchBegin)
      .Method("SetFairyGlobalTouchEnd", &P::SetFairyGlobalTouchEnd)
      .Method("SetFairyOnDragStart", &P::SetFairyOnDragStart)
      .Method("SetFairyOnDragMove", &P::SetFairyOnDragMove)
      .Method("SetFairyOnDragEnd", &P::SetFairyOnDragEnd)
      .Method("SetFairyGObjectFun", &P::SetFairyGObjectFun)
      .Method("SetFairyListClickItem", &P::SetFairyListClickItem)
      .Method("SetFairyListRenderer", &P::SetFairyListRenderer)
      .Method("SetFairyComboBoxOnChange", &P::SetFairyComboBoxOnChange)
      .Method("SetFairyInputTextOnFocusIn", &P::SetFairyInputTextOnFocusIn)
      .Method("SetFairyInputTextOnFocusOut", &P::SetFairyInputTextOnFocusOut)
      .Method("SetFairyInputOnChange", &P::SetFairyInputOnChange)
      .Method("SetFairySliderOnChange", &P::SetFairySliderOnChange)
      .Method("SetFairySliderGripTouchEnd", &P::SetFairySliderGripTouchEnd)
      .Method("SetFairySliderScroll", &P::SetFairySliderScroll)
      .Method("SetFairySliderScrollEnd", &P::SetFairySliderScrollEnd);
}

// The transitions and object tweens.
void BindTransitions(PackageManagerClass& c) {
  c.Method("SetFairyTransitionPlay", &P::SetFairyTransitionPlay)
      .Method("SetFairyTransitionTimeScale", &P::SetFairyTransitionTimeScale)
      .Method("SetFairyTransitionStop", &P::SetFairyTransitionStop)
      .Method("SetFairyGObjectTween", [](P& p, const std::string& id, const std::string& name, float durate,
                                         float param1, script::Value vect) {
        p.SetFairyGObjectTween(id, name, durate, param1, OptionalVector(vect));
      });
}

void RegisterPackageManager(script::Host& host) {
  PackageManagerClass c = host.Class<P>("PackageManager");
  c.CheckArgumentCounts()
      .StaticProperty("mInst", [] { return P::mInst; }, [](P* p) { P::mInst = p; })
      .ReadOnly("packageObjectCount", [](P& p) { return p.registry().packageObjectCount; });
  BindPackages(c);
  BindProperties(c);
  BindWebRequests(c);
  BindEvents(c);
  BindTransitions(c);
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

// ---------------------------------------------------------------- resources

using engine::archive::Asset;
using engine::SceneObject;
using ObjectHandle = std::shared_ptr<SceneObject>;

SceneObject& Live(SceneObject& o) {
  if (o.destroyed()) throw std::runtime_error("GameObject '" + o.name() + "' was destroyed");
  return o;
}

SceneObject& Need(const ObjectHandle& o) {
  if (!o) throw std::runtime_error("GameObject expected, got nil");
  return Live(*o);
}

ObjectHandle Handle(SceneObject* o) { return o ? o->shared_from_this() : nullptr; }

ObjectHandle InstantiateAsset(const std::shared_ptr<Asset>& asset, SceneObject* parent) {
  if (!asset) throw std::runtime_error("template expected, got nil");
  auto t = asset->GetTemplate();  // throws for an unloaded asset
  if (!t) throw std::runtime_error("asset '" + asset->name() + "' is a " + engine::archive::AssetTypeName(asset->type()) +
                                   ", not a template");
  return Handle(&engine::Runtime::Current()->Instantiate(*t, parent));
}

// Scripts get the loaded objects as one array (a table from 1, nil where an asset is missing).
void CallWithObjects(const script::Function& f, const uibridge::AssetArray& objects) {
  script::Host* h = f.host();
  if (!h) return;
  const int base = script::detail::BeginCall(*h, f);
  try {
    script::Stack<uibridge::AssetArray>::Push(h->L(), objects);
  } catch (...) {
    script::detail::AbortCall(*h, base);
    throw;
  }
  script::detail::FinishCall(*h, base, 1);
}

std::function<void(const uibridge::AssetArray&)> Wrap(script::Function f) {
  if (!f) return nullptr;
  return [f](const uibridge::AssetArray& objects) { CallWithObjects(f, objects); };
}

void RegisterResources(script::Host& host) {
  uibridge::ResourceManager::scriptCaller = &CallWithObjects;

  host.Class<Asset>("Asset", "An asset loaded from a resource bundle (a template object, a text, a texture...).")
      .ReadOnly("name", [](Asset& a) { return a.name(); })
      .ReadOnly("type", [](Asset& a) { return std::string(engine::archive::AssetTypeName(a.type())); })
      .ReadOnly("bundleName", [](Asset& a) { return a.bundleName(); })
      .ReadOnly("unloaded", [](Asset& a) { return a.unloaded(); })
      .ReadOnly("text", [](Asset& a) { return a.bytes(); })
      .ReadOnly("objectCount", [](Asset& a) {
        auto t = a.GetTemplate();
        return t ? static_cast<double>(t->ObjectCount()) : 0.0;
      });

  if (!host.FindClass(script::TypeTag<SceneObject>()))
    host.Class<SceneObject>("GameObject", "A scene object; Instantiate makes one from a template asset.")
        .Static("Instantiate", [](std::shared_ptr<Asset> a) { return InstantiateAsset(a, nullptr); })
        .Static("Instantiate", [](ObjectHandle o) { return Handle(&engine::Runtime::Current()->Instantiate(Need(o))); })
        .Static("Instantiate", [](std::shared_ptr<Asset> a, ObjectHandle parent) {
          return InstantiateAsset(a, parent ? &Need(parent) : nullptr);
        })
        .Static("Instantiate", [](ObjectHandle o, ObjectHandle parent) {
          return Handle(&engine::Runtime::Current()->Instantiate(Need(o), parent ? &Need(parent) : nullptr));
        })
        .Static("Find", [](std::string name) { return Handle(engine::Runtime::Current()->Find(name)); })
        .Static("Destroy", [](ObjectHandle o) {
          if (o && !o->destroyed()) engine::Runtime::Current()->Destroy(*o);
        })
        .ReadOnly("destroyed", [](SceneObject& o) { return o.destroyed(); })
        .Property("name", [](SceneObject& o) { return Live(o).name(); },
                  [](SceneObject& o, std::string name) { Live(o).SetName(std::move(name)); })
        .Property("tag", [](SceneObject& o) { return Live(o).tag; },
                  [](SceneObject& o, std::string tag) { Live(o).tag = std::move(tag); })
        .Property("layer", [](SceneObject& o) { return Live(o).layer; }, [](SceneObject& o, int layer) { Live(o).layer = layer; })
        .ReadOnly("activeSelf", [](SceneObject& o) { return Live(o).activeSelf(); })
        .ReadOnly("activeInHierarchy", [](SceneObject& o) { return Live(o).activeInHierarchy(); })
        .ReadOnly("childCount", [](SceneObject& o) { return static_cast<double>(Live(o).children().size()); })
        .ReadOnly("parent", [](SceneObject& o) { return Handle(Live(o).parent()); })
        .ReadOnly("componentKinds", [](SceneObject& o) {
          std::vector<std::string> kinds;
          for (const auto& c : Live(o).components())
            if (!c->destroyed()) {
              const auto* kind = engine::ComponentKinds::KindOf(*c);
              kinds.push_back(kind ? kind->name : engine::Runtime::KindName(*c));
            }
          return kinds;
        })
        .Method("SetActive", [](SceneObject& o, bool active) { Live(o).SetActive(active); })
        .Method("GetChild", [](SceneObject& o, int index) {
          const auto& kids = Live(o).children();
          if (index < 0 || index >= static_cast<int>(kids.size()))
            throw std::runtime_error("child index " + std::to_string(index) + " out of range (0 to " +
                                     std::to_string(static_cast<int>(kids.size()) - 1) + ")");
          return kids[static_cast<size_t>(index)];
        })
        .Method("FindChild", [](SceneObject& o, std::string path) { return Handle(Live(o).FindChild(path)); });

  using RM = uibridge::ResourceManager;
  host.Class<RM>("Vandra.ResourceManager", "Template objects out of resource bundles; bundles counted and unloaded with their dependencies.")
      .StaticProperty("mInst", [] { return RM::mInst; })
      .Method("Initialize", [](RM& m, std::string manifestName, script::Function initOK) {
        m.Initialize(manifestName, initOK ? std::function<void()>([initOK] { initOK.Run(); }) : nullptr);
      })
      .Method("LoadPrefab", [](RM& m, std::string abName, std::string assetName, script::Function func) {
        m.LoadPrefab(abName, assetName, Wrap(std::move(func)));
      })
      .Method("LoadPrefabArray", [](RM& m, std::string abName, std::vector<std::string> names, script::Function func) {
        m.LoadPrefabArray(abName, names, Wrap(std::move(func)));
      })
      .Method("LoadPrefabArray_Lua", [](RM& m, std::string abName, std::vector<std::string> names, script::Function func) {
        m.LoadPrefabArray_Lua(abName, names, std::move(func));
      })
      .Method("UnloadAssetBundle", [](RM& m, std::string abName, bool isThorough) { m.UnloadAssetBundle(abName, isThorough); });
}

}  // namespace

// The icon pool and the shell's loader class.
void RegisterIcons(script::Host& host) {
  if (!host.FindClass(script::TypeTag<ui::NTexture>()))
    host.Class<ui::NTexture>("NTexture")
        .ReadOnly("width", [](ui::NTexture& t) { return t.width(); })
        .ReadOnly("height", [](ui::NTexture& t) { return t.height(); })
        .ReadOnly("refCount", [](ui::NTexture& t) { return t.refCount; })
        .ReadOnly("disposed", [](ui::NTexture& t) { return t.disposed(); });

  host.Class<IconManager>("IconManager")
      .Method("LoadIcon",
              [](IconManager& m, const std::string& url, script::Function onSuccess, script::Function onFail) {
                LoadCompleteCallback ok;
                LoadErrorCallback fail;
                if (onSuccess) ok = [onSuccess](const ui::NTexturePtr& t) { onSuccess.Run(t); };
                if (onFail) fail = [onFail](const std::string& e) { onFail.Run(script::Value(e)); };
                m.LoadIcon(url, std::move(ok), std::move(fail));
              })
      .Method("UnloadSingleIcon", &IconManager::UnloadSingleIcon)
      .Method("UnloadIcon", &IconManager::UnloadIcon)
      .StaticProperty("mInst", [] { return IconManager::mInst; });

  host.Class<MyNewGLoader>("MyNewGLoader")
      .Constructor([] { return std::make_shared<MyNewGLoader>(); })
      .Property("url", [](MyNewGLoader& l) { return l.url(); },
                [](MyNewGLoader& l, const std::string& url) { l.SetURL(url); })
      .ReadOnly("texture", [](MyNewGLoader& l) { return l.texture(); })
      .Method("Dispose", [](MyNewGLoader& l) { l.Dispose(); });
}

void registerUibridgeBindings(script::Host& host) {
  RegisterVectors(host);
  RegisterEases(host);
  RegisterResources(host);
  RegisterPanelManager(host);
  RegisterWebTypes(host);
  RegisterEventContext(host);
  RegisterPackageManager(host);
  RegisterIcons(host);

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
      .Doc("tweens a number from start to end over `duration` seconds (linear); onUpdate(value) each frame")
      .Function("TweenVector2",
                [](script::Value start, script::Value end, float duration, script::Function f) {
                  return TweenUtils::TweenVector2(ToVector<engine::Vector2>(start, "Vector2"),
                                                  ToVector<engine::Vector2>(end, "Vector2"), duration,
                                                  std::move(f));
                })
      .Doc("tweens a Vector2 (or {x, y}) over `duration` seconds; onUpdate(v) each frame gets the same "
           "Vector2 object every time, holding the current value (copy it to keep one)")
      .Function("TweenVector3",
                [](script::Value start, script::Value end, float duration, script::Function f) {
                  return TweenUtils::TweenVector3(ToVector<engine::Vector3>(start, "Vector3"),
                                                  ToVector<engine::Vector3>(end, "Vector3"), duration,
                                                  std::move(f));
                })
      .Doc("as TweenVector2, for a Vector3 (or {x, y, z})")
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

}  // namespace vandra::uibridge
