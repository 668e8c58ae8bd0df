#include "uibridge/PackageManager.h"

#include <stdexcept>

#include "engine/archive/Bundle.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GButton.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GList.h"
#include "ui/GLoader.h"
#include "ui/GProgressBar.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/ScrollPane.h"
#include "ui/Transition.h"
#include "ui/UIPackage.h"
#include "uibridge/EventContextView.h"

namespace vandra::uibridge {

using ui::EventType;

PackageManager* PackageManager::mInst = nullptr;

void PackageManager::Awake() { mInst = this; }

void PackageManager::OnDestroy() {
    if (mInst == this) mInst = nullptr;
}

// ------------------------------------------------------------------ registry

std::string PackageManager::GetPackageViewName(const std::string& packageName, const std::string& viewName) {
    return packageName + "#" + viewName;
}

namespace {

// The first two parts of an id split at "/"; false when there are fewer than two.
bool SplitId(std::string_view id, std::string_view& viewKey, std::string_view& number) {
    const char* p = id.data();
    const char* end = p + id.size();
    const char* slash = p;
    while (slash != end && *slash != '/') ++slash;
    if (slash == end) return false;
    const char* next = slash + 1;
    const char* stop = next;
    while (stop != end && *stop != '/') ++stop;
    viewKey = std::string_view(p, static_cast<size_t>(slash - p));
    number = std::string_view(next, static_cast<size_t>(stop - next));
    return true;
}

const char* KindName(const ui::GObject& o) { return ui::ObjectKindName(o.kind()); }

// The kinds the operations ask for, as scripts know them rather than as the toolkit's classes
// derive: the toolkit builds its slider on its progress bar, yet to a script a slider is no
// progress bar. A component is every kind built as one (buttons, lists, bars, combo boxes).
template <class T>
struct FacadeKind;
template <ui::ObjectKind K>
struct Exactly {
    static bool Is(const ui::GObject& o) { return o.kind() == K; }
};
template <>
struct FacadeKind<ui::GComponent> {
    static constexpr const char* name = "component";
    static bool Is(const ui::GObject& o) { return dynamic_cast<const ui::GComponent*>(&o) != nullptr; }
};
template <>
struct FacadeKind<ui::GList> : Exactly<ui::ObjectKind::List> {
    static constexpr const char* name = "list";
};
template <>
struct FacadeKind<ui::GButton> : Exactly<ui::ObjectKind::Button> {
    static constexpr const char* name = "button";
};
template <>
struct FacadeKind<ui::GTextInput> : Exactly<ui::ObjectKind::TextInput> {
    static constexpr const char* name = "text input";
};
template <>
struct FacadeKind<ui::GProgressBar> : Exactly<ui::ObjectKind::ProgressBar> {
    static constexpr const char* name = "progress bar";
};
template <>
struct FacadeKind<ui::GSlider> : Exactly<ui::ObjectKind::Slider> {
    static constexpr const char* name = "slider";
};
template <>
struct FacadeKind<ui::GComboBox> : Exactly<ui::ObjectKind::ComboBox> {
    static constexpr const char* name = "combo box";
};
template <>
struct FacadeKind<ui::GImage> : Exactly<ui::ObjectKind::Image> {
    static constexpr const char* name = "image";
};
template <>
struct FacadeKind<ui::GLoader> : Exactly<ui::ObjectKind::Loader> {
    static constexpr const char* name = "loader";
};
template <>
struct FacadeKind<ui::GGraph> : Exactly<ui::ObjectKind::Graph> {
    static constexpr const char* name = "graph";
};

// The object as kind T, or null when it is none (or of another kind).
template <class T>
T* As(const std::shared_ptr<ui::GObject>& obj) {
    return obj && FacadeKind<T>::Is(*obj) ? static_cast<T*>(obj.get()) : nullptr;
}

// The object as kind T; an error when it is of another kind.
template <class T>
T* Need(const std::shared_ptr<ui::GObject>& obj) {
    if (T* t = As<T>(obj)) return t;
    throw std::runtime_error(std::string("the object is a ") + KindName(*obj) + ", not a " + FacadeKind<T>::name);
}

}  // namespace

std::string PackageManager::GetPackageName(std::string_view comName) {
    std::string_view key, number;
    return SplitId(comName, key, number) ? std::string(key) : std::string();
}

std::string PackageManager::GetFairyObjectName(std::string_view comName) {
    std::string_view key, number;
    return SplitId(comName, key, number) ? std::string(number) : std::string();
}

PackageManager::ObjectPtr PackageManager::GetFairyObject(std::string_view comName) const {
    CachedId& slot = idCache_[(reinterpret_cast<uintptr_t>(comName.data()) >> 4) % kIdCacheSlots];
    if (slot.generation == generation_ && slot.id == comName) return slot.object.lock();
    std::string_view key, number;
    if (comName.empty() || !SplitId(comName, key, number)) return nullptr;
    auto view = packageList.find(key);
    if (view == packageList.end()) return nullptr;
    auto entry = view->second.find(number);
    if (entry == view->second.end())
        throw std::runtime_error("no object " + std::string(comName) + ": number " + std::string(number) +
                                 " is not registered under " + std::string(key));
    slot.id.assign(comName);
    slot.object = entry->second;
    slot.generation = generation_;
    return entry->second.lock();
}

std::string PackageManager::GetObjectId(const std::string& packageName, const ObjectPtr& obj) {
    if (!obj) {
        engine::Log::Error("_obj value nil");
        return "";
    }
    auto& numbers = packageObjectList[packageName];
    auto it = numbers.find(ObjectRef(obj));
    if (it != numbers.end()) return it->second;
    std::string number = std::to_string(++packageObjectCount);
    numbers.emplace(ObjectRef(obj), number);
    return number;
}

std::string PackageManager::AddPackageChildObject(const std::string& packageName, const ObjectPtr& childObj) {
    auto view = packageList.find(packageName);
    if (view == packageList.end()) {
        LogError(packageName + " 不存在包列表");
        return "";
    }
    std::string number = GetObjectId(packageName, childObj);
    if (number.empty()) return "";
    view->second.try_emplace(number, childObj);
    return packageName + "/" + number;
}

void PackageManager::AddPackage(std::shared_ptr<engine::archive::Bundle> bundle) {
    if (bundle) ui::UIPackage::AddPackage(bundle);
}

std::string PackageManager::AddPackageObject(std::shared_ptr<engine::archive::Bundle> bundle, const std::string& packageName,
                                             const std::string& viewName) {
    AddPackage(bundle);
    return CreateObject(packageName, viewName);
}

std::string PackageManager::CreateObject(const std::string& packageName, const std::string& viewName) {
    ObjectPtr made = ui::UIPackage::CreateObject(packageName, viewName);
    if (!made) throw std::runtime_error("package " + packageName + " has no view " + viewName);
    auto view = std::dynamic_pointer_cast<ui::GComponent>(made);
    if (!view) throw std::runtime_error(packageName + "/" + viewName + " is a " + KindName(*made) + ", not a component");
    ui::GRoot& root = ui::GRoot::inst();
    view->SetSize(root.width(), root.height());
    view->AddRelation(&root, ui::RelationType::Size);
    root.AddChild(made);
    std::string key = GetPackageViewName(packageName, viewName);
    std::string number = GetObjectId(key, view);
    packageList[key][number] = view;
    return key + "/" + number;
}

std::string PackageManager::AddChildObject(const std::string& comName, const std::string& childComName) {
    ObjectPtr parent = GetFairyObject(comName);
    ObjectPtr child = GetFairyObject(childComName);
    auto* com = As<ui::GComponent>(parent);
    if (!com || !child) return "";
    // The toolkit refuses to put an object inside itself or inside its own descendant.
    if (!com->AddChild(child)) {
        engine::Log::Warning("PackageManager.AddChildObject: " + childComName + " cannot be put into " + comName +
                             " (an object cannot hold itself or an object that holds it)");
        return "";
    }
    return childComName;
}

std::string PackageManager::GetFairyChildObject(const std::string& comName, const std::string& childName) {
    ObjectPtr obj = GetFairyObject(comName);
    auto* com = As<ui::GComponent>(obj);
    if (!com) return "";
    ui::GObject* child = com->GetChild(childName);
    if (!child) return "";
    return AddPackageChildObject(GetPackageName(comName), child->shared_from_this());
}

void PackageManager::RemovePackageObject(const std::string& comName) {
    std::string key = GetPackageName(comName);
    if (ObjectPtr obj = GetFairyObject(comName)) {
        if (auto numbers = packageObjectList.find(key); numbers != packageObjectList.end())
            numbers->second.erase(ObjectRef(obj));
        obj->Dispose();
    }
    if (auto view = packageList.find(key); view != packageList.end()) view->second.erase(GetFairyObjectName(comName));
    // Last, once the number is gone: the lookup above has just cached it again.
    ForgetResolvedIds();
}

void PackageManager::RemovePackage(const std::string& comName) {
    ObjectPtr obj = GetFairyObject(comName);
    if (!obj) return;
    std::string key = GetPackageName(comName);
    if (key.empty()) return;
    size_t hash = key.find('#');
    if (hash == std::string::npos) {
        LogError("无法解析包名 --> " + key);
        return;
    }
    obj->Dispose();
    packageList.erase(key);
    packageObjectList.erase(key);
    ForgetResolvedIds();
    ui::UIPackage::RemovePackage(key.substr(0, hash));
}

std::string PackageManager::GetFairyItemURL(const std::string& packageName, const std::string& itemName) {
    return ui::UIPackage::GetItemURL(packageName, itemName);
}

// ------------------------------------------------------------------ properties

ui::ScrollPane& PackageManager::NeedScrollPane(const ObjectPtr& obj) const {
    auto* com = Need<ui::GComponent>(obj);
    if (!com->scrollPane()) throw std::runtime_error("the component has no scroll pane");
    return *com->scrollPane();
}

void PackageManager::SetFairyObjectRotation(const std::string& comName, float rotation) {
    if (auto o = GetFairyObject(comName)) o->SetRotation(rotation);
}
void PackageManager::SetFairyObjectX(const std::string& comName, int x) {
    if (auto o = GetFairyObject(comName)) o->SetX(static_cast<float>(x));
}
void PackageManager::SetFairyObjectY(const std::string& comName, int y) {
    if (auto o = GetFairyObject(comName)) o->SetY(static_cast<float>(y));
}
void PackageManager::SetFairyObjectXY(const std::string& comName, int x, int y) {
    if (auto o = GetFairyObject(comName)) {
        o->SetX(static_cast<float>(x));
        o->SetY(static_cast<float>(y));
    }
}
float PackageManager::GetFairyObjectX(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->x() : 0;
}
float PackageManager::GetFairyObjectY(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->y() : 0;
}
engine::Vector2 PackageManager::GetFairyObjectXY(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->xy() : engine::Vector2{0, 0};
}
void PackageManager::SetFairyObjectZ(const std::string& comName, float z) {
    auto o = GetFairyObject(comName);
    if (!o) throw std::runtime_error("no object " + comName);
    o->SetZ(z);
}
void PackageManager::SetFairyObjectScale(const std::string& comName, float x, float y) {
    auto o = GetFairyObject(comName);
    if (As<ui::GComponent>(o)) o->SetScale(x, y);
}
void PackageManager::SetFairyWidth(const std::string& comName, int width) {
    if (auto o = GetFairyObject(comName)) o->SetWidth(static_cast<float>(width));
}
void PackageManager::SetFairyHeigh(const std::string& comName, int height) {
    if (auto o = GetFairyObject(comName)) o->SetHeight(static_cast<float>(height));
}
float PackageManager::GetFairyWidth(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->width() : 0;
}
float PackageManager::GetFairyHeigh(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->height() : 0;
}
void PackageManager::SetFairyAlpha(const std::string& comName, float alpha) {
    if (auto o = GetFairyObject(comName)) o->SetAlpha(alpha == 0 ? 0.f : alpha / 100.f);
}
void PackageManager::SetFairyVisible(const std::string& comName, bool visible) {
    if (auto o = GetFairyObject(comName))
        if (o->visible() != visible) o->SetVisible(visible);
}
void PackageManager::SetFairyGrayed(const std::string& comName, bool grayed) {
    if (auto o = GetFairyObject(comName)) o->SetGrayed(grayed);
}
void PackageManager::SetFairyTouchable(const std::string& comName, bool touchable) {
    if (auto o = GetFairyObject(comName)) o->SetTouchable(touchable);
}
void PackageManager::SetFairySortingOrder(const std::string& comName, int sortingOrder) {
    if (auto o = GetFairyObject(comName)) o->SetSortingOrder(sortingOrder);
}
void PackageManager::SetFairyText(std::string_view comName, const std::string& value, bool isPromptText) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    if (isPromptText)
        Need<ui::GTextInput>(o)->SetPromptText(value);
    else
        o->SetText(value);
}
std::string PackageManager::GetFairyText(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? o->text() : std::string();
}
void PackageManager::SetFairyTitle(const std::string& comName, const std::string& value) {
    if (auto o = GetFairyObject(comName)) Need<ui::GComponent>(o)->SetText(value);
}
void PackageManager::SetFairyIcon(const std::string& comName, const std::string& icon) {
    if (auto o = GetFairyObject(comName)) o->SetIcon(icon);
}
void PackageManager::SetFairyItemIcon(const std::string& comName, const std::string& packageName,
                                      const std::string& itemName) {
    if (auto o = GetFairyObject(comName)) o->SetIcon(ui::UIPackage::GetItemURL(packageName, itemName));
}
void PackageManager::SetFairySelected(const std::string& comName, bool isSelected) {
    if (auto o = GetFairyObject(comName)) Need<ui::GButton>(o)->SetSelected(isSelected);
}
void PackageManager::SetFairyControllerSelectedIndex(const std::string& comName, const std::string& controllerName,
                                                     int selectedIndex) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    if (ui::Controller* c = Need<ui::GComponent>(o)->GetController(controllerName))
        c->SetSelectedIndex(selectedIndex);
}
void PackageManager::SetFairyItemSelectedIndex(const std::string& comName, int selectedIndex) {
    if (auto* list = As<ui::GList>(GetFairyObject(comName))) list->SetSelectedIndex(selectedIndex);
}
void PackageManager::SetFairyItemSelected(const std::string& comName, int selectedIndex) {
    auto* list = As<ui::GList>(GetFairyObject(comName));
    if (!list) return;
    if (selectedIndex == -1)
        list->ClearSelection();
    else
        list->AddSelection(selectedIndex, true);
}
void PackageManager::SetFairyListNumItems(const std::string& comName, int numItems, bool isVirtual,
                                          int selectedIndex) {
    auto* list = As<ui::GList>(GetFairyObject(comName));
    if (!list) return;
    if (isVirtual) list->SetVirtual();
    list->SetNumItems(numItems);
    if (numItems < 1 || selectedIndex == -1)
        list->ClearSelection();
    else
        list->AddSelection(selectedIndex, true);
}
void PackageManager::SetFairyProgressValue(const std::string& comName, float minValue, float maxValue) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    auto* bar = Need<ui::GProgressBar>(o);
    bar->SetMax(maxValue);
    bar->SetValue(minValue);
}
void PackageManager::SetFairySliderValue(const std::string& comName, float minValue, float maxValue) {
    auto o = GetFairyObject(comName);
    if (auto* slider = As<ui::GSlider>(o)) {
        slider->SetMax(maxValue);
        slider->SetValue(minValue);
    } else if (auto* bar = As<ui::GProgressBar>(o)) {
        bar->SetMax(maxValue);
        bar->SetValue(minValue);
    }
}
void PackageManager::SetFairySliderScrollPosX(const std::string& comName, float scrollPosX, bool ani) {
    if (auto o = GetFairyObject(comName)) NeedScrollPane(o).SetPosX(scrollPosX, ani);
}
void PackageManager::SetFairySliderScrollPosY(const std::string& comName, float scrollPosY, bool ani) {
    if (auto o = GetFairyObject(comName)) NeedScrollPane(o).SetPosY(scrollPosY, ani);
}
void PackageManager::SetFairySliderScrollPosXY(const std::string& comName, float scrollPosX, float scrollPosY,
                                               bool ani) {
    if (auto o = GetFairyObject(comName)) {
        ui::ScrollPane& pane = NeedScrollPane(o);
        pane.SetPosX(scrollPosX, ani);
        pane.SetPosY(scrollPosY, ani);
    }
}
namespace {
ui::ScrollPane& ListPane(ui::GList& list) {
    if (!list.scrollPane()) throw std::runtime_error("the list has no scroll pane");
    return *list.scrollPane();
}
}  // namespace
void PackageManager::SetFairySliderScrollPageX(const std::string& comName, int scrollPosX) {
    if (auto o = GetFairyObject(comName)) ListPane(*Need<ui::GList>(o)).SetCurrentPageX(scrollPosX);
}
void PackageManager::SetFairySliderScrollPageY(const std::string& comName, int scrollPosY) {
    if (auto o = GetFairyObject(comName)) ListPane(*Need<ui::GList>(o)).SetCurrentPageY(scrollPosY);
}
void PackageManager::SetFairySliderScrollPageXY(const std::string& comName, int scrollPosX, int scrollPosY) {
    if (auto o = GetFairyObject(comName)) {
        ui::ScrollPane& pane = ListPane(*Need<ui::GList>(o));
        pane.SetCurrentPageX(scrollPosX);
        pane.SetCurrentPageY(scrollPosY);
    }
}
float PackageManager::GetFairySliderScrollX(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? NeedScrollPane(o).posX() : 0;
}
float PackageManager::GetFairySliderScrollY(const std::string& comName) {
    auto o = GetFairyObject(comName);
    return o ? NeedScrollPane(o).posY() : 0;
}
float PackageManager::GetFairySliderContentHeightOrWidth(const std::string& comName, int type) {
    auto o = GetFairyObject(comName);
    if (!o) return 0;
    ui::ScrollPane& pane = NeedScrollPane(o);
    return type == 1 ? pane.contentHeight() : pane.contentWidth();
}
float PackageManager::GetFairySliderViewHeightOrWidth(const std::string& comName, int type) {
    auto o = GetFairyObject(comName);
    if (!o) return 0;
    ui::ScrollPane& pane = NeedScrollPane(o);
    return type == 1 ? pane.viewHeight() : pane.viewWidth();
}
void PackageManager::SetFairyFillAmount(const std::string& comName, float fillAmount, float fillTotalAmount) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    auto* image = Need<ui::GImage>(o);
    // No total: nothing is filled (the ratio would not be a number).
    image->SetFillAmount(fillTotalAmount == 0 ? 0.f : fillAmount / fillTotalAmount);
}
void PackageManager::SetFairyLoaderColor(const std::string& comName, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (auto o = GetFairyObject(comName))
        Need<ui::GLoader>(o)->SetColor(engine::Color{r / 255.f, g / 255.f, b / 255.f, a / 255.f});
}
void PackageManager::SetFairyImageColor(const std::string& comName, float r, float g, float b, float a) {
    if (auto o = GetFairyObject(comName)) Need<ui::GImage>(o)->SetColor(engine::Color{r, g, b, a});
}
void PackageManager::SetFairyTexture2D(const std::string& comName, Texture texture) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    auto* image = Need<ui::GImage>(o);
    if (!image->texture()) return;
    if (!texture) throw std::runtime_error("Texture2D expected, got nil");
    image->SetTexture(std::make_shared<ui::NTexture>(texture->image(), texture->width(), texture->height()));
}
void PackageManager::SetFairyNativeObject(const std::string& comName, engine::SceneObject* go) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    auto* graph = Need<ui::GGraph>(o);
    if (!go) throw std::runtime_error("GameObject expected, got nil");
    engine::SceneObject& copy = runtime().Instantiate(*go);
    graph->SetNativeObject(copy.shared_from_this());
}
void PackageManager::SetFairyBatching(const std::string& comName, bool fairyBatching) {
    if (auto* com = As<ui::GComponent>(GetFairyObject(comName))) com->fairyBatching = fairyBatching;
}
engine::SceneObject* PackageManager::GetCachedTransform(const std::string& comName) {
    (void)GetFairyObject(comName);  // a lookup error is still an error
    return nullptr;
}

// ------------------------------------------------------------------ web requests

void PackageManager::GetWebRequest_Text(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                        script::Function callFun, script::Function errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(url, wwwForm, std::move(callFun), std::move(errorFun), timeout, false));
}

void PackageManager::GetWebRequest_Image(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                         script::Function callFun, script::Function errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(url, wwwForm, std::move(callFun), std::move(errorFun), timeout, true));
}

engine::Task PackageManager::CheckWebRequestText(std::string url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                                 script::Function callFun, script::Function errorFun, int timeout,
                                                 bool isTexture2D) {
    engine::http::HttpOptions options;
    options.timeout = timeout > 0 ? timeout : 0;  // 0: no time limit
    options.allowLocal = false;                   // scripts reach the web, not the device's files
    engine::http::Http& http = engine::http::Http::Of(runtime());
    std::shared_ptr<engine::http::HttpRequest> request =
        wwwForm ? http.PostForm(url, wwwForm->fields(), options) : http.Get(url, options);
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{done};
    if (request->Error().empty()) {
        if (!callFun) co_return;
        if (!isTexture2D) {
            callFun.Run(request->Body());
            co_return;
        }
        const std::string& body = request->Body();
        // The address without its query, which may carry a session's keys.
        const std::string shown = url.substr(0, url.find('?'));
        Texture texture;
        std::string error = "no picture decoder";
        if (ui::UIPackage::decodeImage)
            texture = ui::UIPackage::decodeImage(std::vector<uint8_t>(body.begin(), body.end()), shown, &error);
        if (texture) {
            callFun.Run(texture);
            co_return;
        }
        // An answer that is no picture (or one too large to decode) is a failed request.
        engine::Log::Error("web image " + shown + ": " + error);
    }
    if (errorFun) errorFun.Run();
}

}  // namespace vandra::uibridge

// ------------------------------------------------------------------ event bindings
//
// Each binding is one listener that owns its share of the script function: when the
// listener goes (cleared by a later binding, replaced, or with its object) the handle goes.

namespace vandra::uibridge {
namespace {

// A script error inside an event callback goes to the log; the event's dispatch goes on.
template <class F>
void Guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(what) + ": " + e.what());
    }
}

// Calls with no arguments.
ui::EventCallback Plain(script::Function fn) {
    return [fn = std::move(fn)](ui::EventContext&) {
        if (fn) Guarded("UI event", [&] { fn.Run(); });
    };
}

// Calls with the event context.
ui::EventCallback WithContext(script::Function fn) {
    return [fn = std::move(fn)](ui::EventContext& ctx) {
        if (!fn) return;
        Guarded("UI event", [&] { EventContextView::Pass(ctx, [&](const auto& view) { fn.Run(view); }); });
    };
}

void Replace(ui::EventDispatcher& target, EventType type, ui::EventCallback record) {
    target.ClearListeners(type);
    target.On(type, std::move(record));
}

}  // namespace

void PackageManager::SetFairyClick(const std::string& comName, script::Function callback, bool stopPropagation) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    Replace(*o, EventType::Click, [fn = std::move(callback), stop = stopPropagation](ui::EventContext& ctx) {
        if (stop) ctx.StopPropagation();
        if (fn) Guarded("click", [&] { fn.Run(); });
    });
}

void PackageManager::SetFairyTouchBegin(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) Replace(*o, EventType::TouchBegin, WithContext(std::move(callback)));
}

void PackageManager::SetFairyTouchEnd(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) Replace(*o, EventType::TouchEnd, WithContext(std::move(callback)));
}

void PackageManager::SetFairyBtnOnTouchBegainOrOut(const std::string& comName, script::Function callback,
                                                   bool isOver) {
    if (auto o = GetFairyObject(comName))
        Replace(*o, isOver ? EventType::TouchBegin : EventType::TouchEnd, Plain(std::move(callback)));
}

void PackageManager::SetFairyGlobalTouchBegin(const std::string& comName, script::Function callback) {
    if (GetFairyObject(comName)) Replace(ui::GRoot::inst().stage(), EventType::TouchBegin, WithContext(std::move(callback)));
}

void PackageManager::SetFairyGlobalTouchEnd(const std::string& comName, script::Function callback) {
    if (GetFairyObject(comName)) Replace(ui::GRoot::inst().stage(), EventType::TouchEnd, WithContext(std::move(callback)));
}

void PackageManager::SetFairyOnDragStart(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) o->On(EventType::DragStart, Plain(std::move(callback)));
}

void PackageManager::SetFairyOnDragMove(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) o->On(EventType::DragMove, Plain(std::move(callback)));
}

void PackageManager::SetFairyOnDragEnd(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) o->On(EventType::DragEnd, Plain(std::move(callback)));
}

void PackageManager::SetFairyGObjectFun(const std::string& comName, const std::string& funName,
                                        script::Function callback) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    std::optional<EventType> type = ui::NamedObjectEvent(funName);
    if (!type) return;
    Replace(*o, *type, WithContext(std::move(callback)));
}

void PackageManager::SetFairyListClickItem(const std::string& comName, script::Function callback,
                                           int selectedIndex, bool activeReturnIndex) {
    auto o = GetFairyObject(comName);
    auto* list = As<ui::GList>(o);
    if (!list) return;
    if (selectedIndex != -1) list->AddSelection(selectedIndex, true);
    if (activeReturnIndex) {
        ui::GObjectRef weakList = o;
        list->On(EventType::ClickItem, [fn = std::move(callback), weakList](ui::EventContext&) {
            auto held = weakList.lock();
            if (!fn || !held) return;
            int index = static_cast<ui::GList*>(held.get())->selectedIndex();
            Guarded("list click", [&] { fn.Run(index); });
        });
    } else {
        list->On(EventType::ClickItem, WithContext(std::move(callback)));
    }
}

void PackageManager::SetFairyListRenderer(const std::string& comName, script::Function callback, int numItems,
                                          bool isVirtual) {
    auto o = GetFairyObject(comName);
    auto* list = As<ui::GList>(o);
    if (!list) return;
    if (isVirtual) list->SetVirtual();
    std::string viewKey = GetPackageName(comName);
    std::weak_ptr<Component> manager = weak_from_this();
    list->itemRenderer = [fn = std::move(callback), viewKey, manager](int index, ui::GObject* item) {
        if (!fn || !item) return;
        auto self = std::static_pointer_cast<PackageManager>(manager.lock());
        if (!self) return;
        std::string id = self->AddPackageChildObject(viewKey, item->shared_from_this());
        Guarded("list item renderer", [&] { fn.Run(index, id); });
    };
    if (numItems >= 0) SetFairyListNumItems(comName, numItems, isVirtual, -1);
}

void PackageManager::SetFairyComboBoxOnChange(const std::string& comName, script::Function callback) {
    auto o = GetFairyObject(comName);
    if (!o || !callback) return;
    auto* box = Need<ui::GComboBox>(o);
    ui::GObjectRef target = o;
    Replace(*box, EventType::Changed, [fn = std::move(callback), target](ui::EventContext&) {
        auto held = target.lock();
        if (!held) return;
        int index = static_cast<ui::GComboBox*>(held.get())->selectedIndex();
        Guarded("combo box change", [&] { fn.Run(index); });
    });
}

void PackageManager::SetFairyInputTextOnFocusIn(const std::string& comName, script::Function callback) {
    auto o = GetFairyObject(comName);
    if (!o || !callback) return;
    Replace(*Need<ui::GTextInput>(o), EventType::FocusIn, Plain(std::move(callback)));
}

void PackageManager::SetFairyInputTextOnFocusOut(const std::string& comName, script::Function callback) {
    auto o = GetFairyObject(comName);
    if (!o || !callback) return;
    Replace(*Need<ui::GTextInput>(o), EventType::FocusOut, Plain(std::move(callback)));
}

void PackageManager::SetFairyInputOnChange(const std::string& comName, script::Function callback) {
    auto o = GetFairyObject(comName);
    if (!o || !callback) return;
    Replace(*Need<ui::GTextInput>(o), EventType::Changed, Plain(std::move(callback)));
}

namespace {
ui::EventCallback SliderValue(script::Function fn, ui::GObjectRef target) {
    return [fn = std::move(fn), target](ui::EventContext&) {
        auto held = target.lock();
        if (!fn || !held) return;
        double value = static_cast<ui::GSlider*>(held.get())->value();
        Guarded("slider", [&] { fn.Run(value); });
    };
}
}  // namespace

void PackageManager::SetFairySliderOnChange(const std::string& comName, script::Function callBack) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    Replace(*Need<ui::GSlider>(o), EventType::Changed, SliderValue(std::move(callBack), o));
}

void PackageManager::SetFairySliderGripTouchEnd(const std::string& comName, script::Function callBack) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    Replace(*Need<ui::GSlider>(o), EventType::GripTouchEnd, SliderValue(std::move(callBack), o));
}

void PackageManager::SetFairySliderScroll(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName)) Replace(NeedScrollPane(o), EventType::Scroll, Plain(std::move(callback)));
}

void PackageManager::SetFairySliderScrollEnd(const std::string& comName, script::Function callback) {
    if (auto o = GetFairyObject(comName))
        Replace(NeedScrollPane(o), EventType::ScrollEnd, Plain(std::move(callback)));
}

// ------------------------------------------------------------------ transitions and tweens

ui::Transition* PackageManager::FindTransition(const std::string& comName, const std::string& transitionName) {
    auto o = GetFairyObject(comName);
    if (!o) return nullptr;
    return Need<ui::GComponent>(o)->GetTransition(transitionName);
}

void PackageManager::SetFairyTransitionPlay(const std::string& comName, const std::string& transitionName,
                                            bool isPlayer, script::Function playCallbackFun,
                                            script::Function reverseCallbackFun, float timeScale) {
    ui::Transition* t = FindTransition(comName, transitionName);
    if (!t || t->playing()) return;  // a play in progress is not restarted
    t->SetTimeScale(timeScale);
    if (isPlayer) {
        t->Play([fn = std::move(playCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    } else {
        t->PlayReverse([fn = std::move(reverseCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    }
}

void PackageManager::SetFairyTransitionTimeScale(const std::string& comName, const std::string& transitionName,
                                                 float timeScale) {
    if (ui::Transition* t = FindTransition(comName, transitionName)) t->SetTimeScale(timeScale);
}

void PackageManager::SetFairyTransitionStop(const std::string& comName, const std::string& transitionName) {
    if (ui::Transition* t = FindTransition(comName, transitionName)) t->Stop(true, false);
}

void PackageManager::SetFairyGObjectTween(const std::string& comName, const std::string& tweenName, float durate,
                                          float param1, engine::Vector2 vect) {
    auto o = GetFairyObject(comName);
    if (!o) return;
    if (tweenName == "TweenFade")  // moves the object: the name says fade, the game relies on a move
        o->TweenMove(vect, durate);
    else if (tweenName == "TweenMoveX")
        o->TweenMoveX(param1, durate);
    else if (tweenName == "TweenMoveY")
        o->TweenMoveY(param1, durate);
    else if (tweenName == "TweenResize")
        o->TweenResize(vect, durate);
    else if (tweenName == "TweenRotate")
        o->TweenRotate(param1, durate);
    else if (tweenName == "TweenScale")
        o->TweenScale(vect, durate);
    else if (tweenName == "TweenScaleX")
        o->TweenScaleX(param1, durate);
    else if (tweenName == "TweenScaleY")
        o->TweenScaleY(param1, durate);
}

}  // namespace vandra::uibridge
