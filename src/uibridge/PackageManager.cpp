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

std::string PackageManager::GetPackageViewName(const std::string& _packageName, const std::string& _viewName) {
    return _packageName + "#" + _viewName;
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

}  // namespace

std::string PackageManager::GetPackageName(std::string_view _comName) {
    std::string_view key, number;
    return SplitId(_comName, key, number) ? std::string(key) : std::string();
}

std::string PackageManager::GetFairyObjectName(std::string_view _comName) {
    std::string_view key, number;
    return SplitId(_comName, key, number) ? std::string(number) : std::string();
}

PackageManager::ObjectPtr PackageManager::GetFairyObject(std::string_view _comName) const {
    CachedId& slot = idCache_[(reinterpret_cast<uintptr_t>(_comName.data()) >> 4) % kIdCacheSlots];
    if (slot.generation == generation_ && slot.id == _comName) return slot.object.lock();
    std::string_view key, number;
    if (_comName.empty() || !SplitId(_comName, key, number)) return nullptr;
    auto view = packageList.find(key);
    if (view == packageList.end()) return nullptr;
    auto entry = view->second.find(number);
    if (entry == view->second.end())
        throw std::runtime_error("no object " + std::string(_comName) + ": number " + std::string(number) +
                                 " is not registered under " + std::string(key));
    slot.id.assign(_comName);
    slot.object = entry->second;
    slot.generation = generation_;
    return entry->second.lock();
}

std::string PackageManager::GetObjectId(const std::string& _packageName, const ObjectPtr& _obj) {
    if (!_obj) {
        engine::Log::Error("_obj value nil");
        return "";
    }
    auto& numbers = packageObjectList[_packageName];
    auto it = numbers.find(ObjectRef(_obj));
    if (it != numbers.end()) return it->second;
    std::string number = std::to_string(++packageObjectCount);
    numbers.emplace(ObjectRef(_obj), number);
    return number;
}

std::string PackageManager::AddPackageChildObject(const std::string& _packageName, const ObjectPtr& _childObj) {
    auto view = packageList.find(_packageName);
    if (view == packageList.end()) {
        LogError(_packageName + " 不存在包列表");
        return "";
    }
    std::string number = GetObjectId(_packageName, _childObj);
    if (number.empty()) return "";
    view->second.try_emplace(number, _childObj);
    return _packageName + "/" + number;
}

void PackageManager::AddPackage(std::shared_ptr<engine::archive::Bundle> _bundle) {
    if (_bundle) ui::UIPackage::AddPackage(_bundle);
}

std::string PackageManager::AddPackageObject(std::shared_ptr<engine::archive::Bundle> _bundle, const std::string& _packageName,
                                             const std::string& _viewName) {
    AddPackage(_bundle);
    return CreateObject(_packageName, _viewName);
}

std::string PackageManager::CreateObject(const std::string& _packageName, const std::string& _viewName) {
    ObjectPtr made = ui::UIPackage::CreateObject(_packageName, _viewName);
    if (!made) throw std::runtime_error("package " + _packageName + " has no view " + _viewName);
    auto view = std::dynamic_pointer_cast<ui::GComponent>(made);
    if (!view) throw std::runtime_error(_packageName + "/" + _viewName + " is a " + KindName(*made) + ", not a component");
    ui::GRoot& root = ui::GRoot::inst();
    view->SetSize(root.width(), root.height());
    view->AddRelation(&root, ui::RelationType::Size);
    root.AddChild(made);
    std::string key = GetPackageViewName(_packageName, _viewName);
    std::string number = GetObjectId(key, view);
    packageList[key][number] = view;
    return key + "/" + number;
}

std::string PackageManager::AddChildObject(const std::string& _comName, const std::string& _childComName) {
    ObjectPtr parent = GetFairyObject(_comName);
    ObjectPtr child = GetFairyObject(_childComName);
    auto* com = dynamic_cast<ui::GComponent*>(parent.get());
    if (!com || !child) return "";
    com->AddChild(child);
    return _childComName;
}

std::string PackageManager::GetFairyChildObject(const std::string& _comName, const std::string& _childName) {
    ObjectPtr obj = GetFairyObject(_comName);
    auto* com = dynamic_cast<ui::GComponent*>(obj.get());
    if (!com) return "";
    ui::GObject* child = com->GetChild(_childName);
    if (!child) return "";
    return AddPackageChildObject(GetPackageName(_comName), child->shared_from_this());
}

void PackageManager::RemovePackageObject(const std::string& _comName) {
    ForgetResolvedIds();
    std::string key = GetPackageName(_comName);
    if (ObjectPtr obj = GetFairyObject(_comName)) {
        if (auto numbers = packageObjectList.find(key); numbers != packageObjectList.end())
            numbers->second.erase(ObjectRef(obj));
        obj->Dispose();
    }
    if (auto view = packageList.find(key); view != packageList.end()) view->second.erase(GetFairyObjectName(_comName));
}

void PackageManager::RemovePackage(const std::string& _comName) {
    ObjectPtr obj = GetFairyObject(_comName);
    if (!obj) return;
    std::string key = GetPackageName(_comName);
    if (key.empty()) return;
    size_t hash = key.find('#');
    if (hash == std::string::npos) {
        LogError("无法解析包名 --> " + key);
        return;
    }
    obj->Dispose();
    ForgetResolvedIds();
    packageList.erase(key);
    packageObjectList.erase(key);
    ui::UIPackage::RemovePackage(key.substr(0, hash));
}

std::string PackageManager::GetFairyItemURL(const std::string& _packageName, const std::string& _itemName) {
    return ui::UIPackage::GetItemURL(_packageName, _itemName);
}

// ------------------------------------------------------------------ properties

template <class T>
T* PackageManager::Need(const ObjectPtr& obj, const char* kind) const {
    auto* t = dynamic_cast<T*>(obj.get());
    if (!t) throw std::runtime_error(std::string("the object is a ") + KindName(*obj) + ", not a " + kind);
    return t;
}

ui::ScrollPane& PackageManager::NeedScrollPane(const ObjectPtr& obj) const {
    auto* com = Need<ui::GComponent>(obj, "component");
    if (!com->scrollPane()) throw std::runtime_error("the component has no scroll pane");
    return *com->scrollPane();
}

void PackageManager::SetFairyObjectRotation(const std::string& _comName, float _rotation) {
    if (auto o = GetFairyObject(_comName)) o->SetRotation(_rotation);
}
void PackageManager::SetFairyObjectX(const std::string& _comName, int _x) {
    if (auto o = GetFairyObject(_comName)) o->SetX(static_cast<float>(_x));
}
void PackageManager::SetFairyObjectY(const std::string& _comName, int _y) {
    if (auto o = GetFairyObject(_comName)) o->SetY(static_cast<float>(_y));
}
void PackageManager::SetFairyObjectXY(const std::string& _comName, int _x, int _y) {
    if (auto o = GetFairyObject(_comName)) {
        o->SetX(static_cast<float>(_x));
        o->SetY(static_cast<float>(_y));
    }
}
float PackageManager::GetFairyObjectX(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->x() : 0;
}
float PackageManager::GetFairyObjectY(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->y() : 0;
}
engine::Vector2 PackageManager::GetFairyObjectXY(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->xy() : engine::Vector2{0, 0};
}
void PackageManager::SetFairyObjectZ(const std::string& _comName, float _z) {
    auto o = GetFairyObject(_comName);
    if (!o) throw std::runtime_error("no object " + _comName);
    o->SetZ(_z);
}
void PackageManager::SetFairyObjectScale(const std::string& _comName, float _x, float _y) {
    auto o = GetFairyObject(_comName);
    if (dynamic_cast<ui::GComponent*>(o.get())) o->SetScale(_x, _y);
}
void PackageManager::SetFairyWidth(const std::string& _comName, int _width) {
    if (auto o = GetFairyObject(_comName)) o->SetWidth(static_cast<float>(_width));
}
void PackageManager::SetFairyHeigh(const std::string& _comName, int _height) {
    if (auto o = GetFairyObject(_comName)) o->SetHeight(static_cast<float>(_height));
}
float PackageManager::GetFairyWidth(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->width() : 0;
}
float PackageManager::GetFairyHeigh(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->height() : 0;
}
void PackageManager::SetFairyAlpha(const std::string& _comName, float _alpha) {
    if (auto o = GetFairyObject(_comName)) o->SetAlpha(_alpha == 0 ? 0.f : _alpha / 100.f);
}
void PackageManager::SetFairyVisible(const std::string& _comName, bool _visible) {
    if (auto o = GetFairyObject(_comName))
        if (o->visible() != _visible) o->SetVisible(_visible);
}
void PackageManager::SetFairyGrayed(const std::string& _comName, bool _grayed) {
    if (auto o = GetFairyObject(_comName)) o->SetGrayed(_grayed);
}
void PackageManager::SetFairyTouchable(const std::string& _comName, bool _touchable) {
    if (auto o = GetFairyObject(_comName)) o->SetTouchable(_touchable);
}
void PackageManager::SetFairySortingOrder(const std::string& _comName, int _sortingOrder) {
    if (auto o = GetFairyObject(_comName)) o->SetSortingOrder(_sortingOrder);
}
void PackageManager::SetFairyText(std::string_view _comName, const std::string& _value, bool _isPromptText) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    if (_isPromptText)
        Need<ui::GTextInput>(o, "text input")->SetPromptText(_value);
    else
        o->SetText(_value);
}
std::string PackageManager::GetFairyText(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? o->text() : std::string();
}
void PackageManager::SetFairyTitle(const std::string& _comName, const std::string& _value) {
    if (auto o = GetFairyObject(_comName)) Need<ui::GComponent>(o, "component")->SetText(_value);
}
void PackageManager::SetFairyIcon(const std::string& _comName, const std::string& _icon) {
    if (auto o = GetFairyObject(_comName)) o->SetIcon(_icon);
}
void PackageManager::SetFairyItemIcon(const std::string& _comName, const std::string& _packageName,
                                      const std::string& _itemName) {
    if (auto o = GetFairyObject(_comName)) o->SetIcon(ui::UIPackage::GetItemURL(_packageName, _itemName));
}
void PackageManager::SetFairySelected(const std::string& _comName, bool _isSelected) {
    if (auto o = GetFairyObject(_comName)) Need<ui::GButton>(o, "button")->SetSelected(_isSelected);
}
void PackageManager::SetFairyControllerSelectedIndex(const std::string& _comName, const std::string& _controllerName,
                                                     int _selectedIndex) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    if (ui::Controller* c = Need<ui::GComponent>(o, "component")->GetController(_controllerName))
        c->SetSelectedIndex(_selectedIndex);
}
void PackageManager::SetFairyItemSelectedIndex(const std::string& _comName, int _selectedIndex) {
    if (auto* list = dynamic_cast<ui::GList*>(GetFairyObject(_comName).get())) list->SetSelectedIndex(_selectedIndex);
}
void PackageManager::SetFairyItemSelected(const std::string& _comName, int _selectedIndex) {
    auto* list = dynamic_cast<ui::GList*>(GetFairyObject(_comName).get());
    if (!list) return;
    if (_selectedIndex == -1)
        list->ClearSelection();
    else
        list->AddSelection(_selectedIndex, true);
}
void PackageManager::SetFairyListNumItems(const std::string& _comName, int _numItems, bool _isVirtual,
                                          int _selectedIndex) {
    auto* list = dynamic_cast<ui::GList*>(GetFairyObject(_comName).get());
    if (!list) return;
    if (_isVirtual) list->SetVirtual();
    list->SetNumItems(_numItems);
    if (_numItems < 1 || _selectedIndex == -1)
        list->ClearSelection();
    else
        list->AddSelection(_selectedIndex, true);
}
void PackageManager::SetFairyProgressValue(const std::string& _comName, float _minValue, float _maxValue) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    auto* bar = Need<ui::GProgressBar>(o, "progress bar");
    bar->SetMax(_maxValue);
    bar->SetValue(_minValue);
}
void PackageManager::SetFairySliderValue(const std::string& _comName, float _minValue, float _maxValue) {
    auto o = GetFairyObject(_comName);
    if (auto* slider = dynamic_cast<ui::GSlider*>(o.get())) {
        slider->SetMax(_maxValue);
        slider->SetValue(_minValue);
    } else if (auto* bar = dynamic_cast<ui::GProgressBar*>(o.get())) {
        bar->SetMax(_maxValue);
        bar->SetValue(_minValue);
    }
}
void PackageManager::SetFairySliderScrollPosX(const std::string& _comName, float _scrollPosX, bool _ani) {
    if (auto o = GetFairyObject(_comName)) NeedScrollPane(o).SetPosX(_scrollPosX, _ani);
}
void PackageManager::SetFairySliderScrollPosY(const std::string& _comName, float _scrollPosY, bool _ani) {
    if (auto o = GetFairyObject(_comName)) NeedScrollPane(o).SetPosY(_scrollPosY, _ani);
}
void PackageManager::SetFairySliderScrollPosXY(const std::string& _comName, float _scrollPosX, float _scrollPosY,
                                               bool _ani) {
    if (auto o = GetFairyObject(_comName)) {
        ui::ScrollPane& pane = NeedScrollPane(o);
        pane.SetPosX(_scrollPosX, _ani);
        pane.SetPosY(_scrollPosY, _ani);
    }
}
namespace {
ui::ScrollPane& ListPane(ui::GList& list) {
    if (!list.scrollPane()) throw std::runtime_error("the list has no scroll pane");
    return *list.scrollPane();
}
}  // namespace
void PackageManager::SetFairySliderScrollPageX(const std::string& _comName, int _scrollPosX) {
    if (auto o = GetFairyObject(_comName)) ListPane(*Need<ui::GList>(o, "list")).SetCurrentPageX(_scrollPosX);
}
void PackageManager::SetFairySliderScrollPageY(const std::string& _comName, int _scrollPosY) {
    if (auto o = GetFairyObject(_comName)) ListPane(*Need<ui::GList>(o, "list")).SetCurrentPageY(_scrollPosY);
}
void PackageManager::SetFairySliderScrollPageXY(const std::string& _comName, int _scrollPosX, int _scrollPosY) {
    if (auto o = GetFairyObject(_comName)) {
        ui::ScrollPane& pane = ListPane(*Need<ui::GList>(o, "list"));
        pane.SetCurrentPageX(_scrollPosX);
        pane.SetCurrentPageY(_scrollPosY);
    }
}
float PackageManager::GetFairySliderScrollX(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? NeedScrollPane(o).posX() : 0;
}
float PackageManager::GetFairySliderScrollY(const std::string& _comName) {
    auto o = GetFairyObject(_comName);
    return o ? NeedScrollPane(o).posY() : 0;
}
float PackageManager::GetFairySliderContentHeightOrWidth(const std::string& _comName, int _type) {
    auto o = GetFairyObject(_comName);
    if (!o) return 0;
    ui::ScrollPane& pane = NeedScrollPane(o);
    return _type == 1 ? pane.contentHeight() : pane.contentWidth();
}
float PackageManager::GetFairySliderViewHeightOrWidth(const std::string& _comName, int _type) {
    auto o = GetFairyObject(_comName);
    if (!o) return 0;
    ui::ScrollPane& pane = NeedScrollPane(o);
    return _type == 1 ? pane.viewHeight() : pane.viewWidth();
}
void PackageManager::SetFairyFillAmount(const std::string& _comName, float _fillAmount, float _fillTotalAmount) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    auto* image = Need<ui::GImage>(o, "image");
    // No total: nothing is filled (the ratio would not be a number).
    image->SetFillAmount(_fillTotalAmount == 0 ? 0.f : _fillAmount / _fillTotalAmount);
}
void PackageManager::SetFairyLoaderColor(const std::string& _comName, uint8_t _r, uint8_t _g, uint8_t _b, uint8_t _a) {
    if (auto o = GetFairyObject(_comName))
        Need<ui::GLoader>(o, "loader")->SetColor(engine::Color{_r / 255.f, _g / 255.f, _b / 255.f, _a / 255.f});
}
void PackageManager::SetFairyImageColor(const std::string& _comName, float _r, float _g, float _b, float _a) {
    if (auto o = GetFairyObject(_comName)) Need<ui::GImage>(o, "image")->SetColor(engine::Color{_r, _g, _b, _a});
}
void PackageManager::SetFairyTexture2D(const std::string& _comName, Texture _texture) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    auto* image = Need<ui::GImage>(o, "image");
    if (!image->texture()) return;
    if (!_texture) throw std::runtime_error("Texture2D expected, got nil");
    image->SetTexture(std::make_shared<ui::NTexture>(_texture->image(), _texture->width(), _texture->height()));
}
void PackageManager::SetFairyNativeObject(const std::string& _comName, engine::SceneObject* _go) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    auto* graph = Need<ui::GGraph>(o, "graph");
    if (!_go) throw std::runtime_error("GameObject expected, got nil");
    engine::SceneObject& copy = runtime().Instantiate(*_go);
    graph->SetNativeObject(copy.shared_from_this());
}
void PackageManager::SetFairyBatching(const std::string& _comName, bool _fairyBatching) {
    if (auto* com = dynamic_cast<ui::GComponent*>(GetFairyObject(_comName).get())) com->fairyBatching = _fairyBatching;
}
engine::SceneObject* PackageManager::GetCachedTransform(const std::string& _comName) {
    (void)GetFairyObject(_comName);  // a lookup error is still an error
    return nullptr;
}

// ------------------------------------------------------------------ web requests

void PackageManager::GetWebRequest_Text(const std::string& _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                                        script::Function _callFun, script::Function _errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(_url, _wwwForm, std::move(_callFun), std::move(_errorFun), timeout, false));
}

void PackageManager::GetWebRequest_Image(const std::string& _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                                         script::Function _callFun, script::Function _errorFun, int timeout) {
    StartCoroutine(CheckWebRequestText(_url, _wwwForm, std::move(_callFun), std::move(_errorFun), timeout, true));
}

engine::Task PackageManager::CheckWebRequestText(std::string _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                                                 script::Function _callFun, script::Function _errorFun, int timeout,
                                                 bool isTexture2D) {
    engine::http::HttpOptions options;
    options.timeout = timeout > 0 ? timeout : 0;  // 0: no time limit
    options.allowLocal = false;                   // scripts reach the web, not the device's files
    engine::http::Http& http = engine::http::Http::Of(runtime());
    std::shared_ptr<engine::http::HttpRequest> request =
        _wwwForm ? http.PostForm(_url, _wwwForm->fields(), options) : http.Get(_url, options);
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{done};
    if (request->Error().empty()) {
        if (!_callFun) co_return;
        if (!isTexture2D) {
            _callFun.Run(request->Body());
            co_return;
        }
        const std::string& body = request->Body();
        Texture texture;
        if (ui::UIPackage::decodeImage)
            texture = ui::UIPackage::decodeImage(std::vector<uint8_t>(body.begin(), body.end()), "web image");
        if (texture) {
            _callFun.Run(texture);
            co_return;
        }
        // An answer that is no picture is a failed request, not a texture.
        engine::Log::Warning("web image: the answer is not a picture");
    }
    if (_errorFun) _errorFun.Run();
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

void PackageManager::SetFairyClick(const std::string& _comName, script::Function _callback, bool _StopPropagation) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    Replace(*o, EventType::Click, [fn = std::move(_callback), stop = _StopPropagation](ui::EventContext& ctx) {
        if (stop) ctx.StopPropagation();
        if (fn) Guarded("click", [&] { fn.Run(); });
    });
}

void PackageManager::SetFairyTouchBegin(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) Replace(*o, EventType::TouchBegin, WithContext(std::move(_callback)));
}

void PackageManager::SetFairyTouchEnd(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) Replace(*o, EventType::TouchEnd, WithContext(std::move(_callback)));
}

void PackageManager::SetFairyBtnOnTouchBegainOrOut(const std::string& _comName, script::Function _callback,
                                                   bool _isOver) {
    if (auto o = GetFairyObject(_comName))
        Replace(*o, _isOver ? EventType::TouchBegin : EventType::TouchEnd, Plain(std::move(_callback)));
}

void PackageManager::SetFairyGlobalTouchBegin(const std::string& _comName, script::Function _callback) {
    if (GetFairyObject(_comName)) Replace(ui::GRoot::inst().stage(), EventType::TouchBegin, WithContext(std::move(_callback)));
}

void PackageManager::SetFairyGlobalTouchEnd(const std::string& _comName, script::Function _callback) {
    if (GetFairyObject(_comName)) Replace(ui::GRoot::inst().stage(), EventType::TouchEnd, WithContext(std::move(_callback)));
}

void PackageManager::SetFairyOnDragStart(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) o->On(EventType::DragStart, Plain(std::move(_callback)));
}

void PackageManager::SetFairyOnDragMove(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) o->On(EventType::DragMove, Plain(std::move(_callback)));
}

void PackageManager::SetFairyOnDragEnd(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) o->On(EventType::DragEnd, Plain(std::move(_callback)));
}

void PackageManager::SetFairyGObjectFun(const std::string& _comName, const std::string& _funName,
                                        script::Function _callback) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    std::optional<EventType> type = ui::NamedObjectEvent(_funName);
    if (!type) return;
    Replace(*o, *type, WithContext(std::move(_callback)));
}

void PackageManager::SetFairyListClickItem(const std::string& _comName, script::Function _callback,
                                           int _selectedIndex, bool _activeReturnIndex) {
    auto o = GetFairyObject(_comName);
    auto* list = dynamic_cast<ui::GList*>(o.get());
    if (!list) return;
    if (_selectedIndex != -1) list->AddSelection(_selectedIndex, true);
    if (_activeReturnIndex) {
        ui::GObjectRef weakList = o;
        list->On(EventType::ClickItem, [fn = std::move(_callback), weakList](ui::EventContext&) {
            auto held = weakList.lock();
            if (!fn || !held) return;
            int index = static_cast<ui::GList*>(held.get())->selectedIndex();
            Guarded("list click", [&] { fn.Run(index); });
        });
    } else {
        list->On(EventType::ClickItem, WithContext(std::move(_callback)));
    }
}

void PackageManager::SetFairyListRenderer(const std::string& _comName, script::Function _callback, int _numItems,
                                          bool _isVirtual) {
    auto o = GetFairyObject(_comName);
    auto* list = dynamic_cast<ui::GList*>(o.get());
    if (!list) return;
    if (_isVirtual) list->SetVirtual();
    std::string viewKey = GetPackageName(_comName);
    std::weak_ptr<Component> manager = weak_from_this();
    list->itemRenderer = [fn = std::move(_callback), viewKey, manager](int index, ui::GObject* item) {
        if (!fn || !item) return;
        auto self = std::static_pointer_cast<PackageManager>(manager.lock());
        if (!self) return;
        std::string id = self->AddPackageChildObject(viewKey, item->shared_from_this());
        Guarded("list item renderer", [&] { fn.Run(index, id); });
    };
    if (_numItems >= 0) SetFairyListNumItems(_comName, _numItems, _isVirtual, -1);
}

void PackageManager::SetFairyComboBoxOnChange(const std::string& _comName, script::Function _callback) {
    auto o = GetFairyObject(_comName);
    if (!o || !_callback) return;
    auto* box = Need<ui::GComboBox>(o, "combo box");
    ui::GObjectRef target = o;
    Replace(*box, EventType::Changed, [fn = std::move(_callback), target](ui::EventContext&) {
        auto held = target.lock();
        if (!held) return;
        int index = static_cast<ui::GComboBox*>(held.get())->selectedIndex();
        Guarded("combo box change", [&] { fn.Run(index); });
    });
}

void PackageManager::SetFairyInputTextOnFocusIn(const std::string& _comName, script::Function _callback) {
    auto o = GetFairyObject(_comName);
    if (!o || !_callback) return;
    Replace(*Need<ui::GTextInput>(o, "text input"), EventType::FocusIn, Plain(std::move(_callback)));
}

void PackageManager::SetFairyInputTextOnFocusOut(const std::string& _comName, script::Function _callback) {
    auto o = GetFairyObject(_comName);
    if (!o || !_callback) return;
    Replace(*Need<ui::GTextInput>(o, "text input"), EventType::FocusOut, Plain(std::move(_callback)));
}

void PackageManager::SetFairyInputOnChange(const std::string& _comName, script::Function _callback) {
    auto o = GetFairyObject(_comName);
    if (!o || !_callback) return;
    Replace(*Need<ui::GTextInput>(o, "text input"), EventType::Changed, Plain(std::move(_callback)));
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

void PackageManager::SetFairySliderOnChange(const std::string& _comName, script::Function _callBack) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    Replace(*Need<ui::GSlider>(o, "slider"), EventType::Changed, SliderValue(std::move(_callBack), o));
}

void PackageManager::SetFairySliderGripTouchEnd(const std::string& _comName, script::Function _callBack) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    Replace(*Need<ui::GSlider>(o, "slider"), EventType::GripTouchEnd, SliderValue(std::move(_callBack), o));
}

void PackageManager::SetFairySliderScroll(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName)) Replace(NeedScrollPane(o), EventType::Scroll, Plain(std::move(_callback)));
}

void PackageManager::SetFairySliderScrollEnd(const std::string& _comName, script::Function _callback) {
    if (auto o = GetFairyObject(_comName))
        Replace(NeedScrollPane(o), EventType::ScrollEnd, Plain(std::move(_callback)));
}

// ------------------------------------------------------------------ transitions and tweens

ui::Transition* PackageManager::FindTransition(const std::string& _comName, const std::string& _transitionName) {
    auto o = GetFairyObject(_comName);
    if (!o) return nullptr;
    return Need<ui::GComponent>(o, "component")->GetTransition(_transitionName);
}

void PackageManager::SetFairyTransitionPlay(const std::string& _comName, const std::string& _transitionName,
                                            bool _isPlayer, script::Function _playCallbackFun,
                                            script::Function _reverseCallbackFun, float _timeScale) {
    ui::Transition* t = FindTransition(_comName, _transitionName);
    if (!t || t->playing()) return;  // a play in progress is not restarted
    t->SetTimeScale(_timeScale);
    if (_isPlayer) {
        t->Play([fn = std::move(_playCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    } else {
        t->PlayReverse([fn = std::move(_reverseCallbackFun)] {
            if (fn) Guarded("transition", [&] { fn.Run(); });
        });
    }
}

void PackageManager::SetFairyTransitionTimeScale(const std::string& _comName, const std::string& _transitionName,
                                                 float _timeScale) {
    if (ui::Transition* t = FindTransition(_comName, _transitionName)) t->SetTimeScale(_timeScale);
}

void PackageManager::SetFairyTransitionStop(const std::string& _comName, const std::string& _transitionName) {
    if (ui::Transition* t = FindTransition(_comName, _transitionName)) t->Stop(true, false);
}

void PackageManager::SetFairyGObjectTween(const std::string& _comName, const std::string& _tweenName, float _durate,
                                          float _param1, engine::Vector2 vect) {
    auto o = GetFairyObject(_comName);
    if (!o) return;
    if (_tweenName == "TweenFade")  // moves the object: the name says fade, the game relies on a move
        o->TweenMove(vect, _durate);
    else if (_tweenName == "TweenMoveX")
        o->TweenMoveX(_param1, _durate);
    else if (_tweenName == "TweenMoveY")
        o->TweenMoveY(_param1, _durate);
    else if (_tweenName == "TweenResize")
        o->TweenResize(vect, _durate);
    else if (_tweenName == "TweenRotate")
        o->TweenRotate(_param1, _durate);
    else if (_tweenName == "TweenScale")
        o->TweenScale(vect, _durate);
    else if (_tweenName == "TweenScaleX")
        o->TweenScaleX(_param1, _durate);
    else if (_tweenName == "TweenScaleY")
        o->TweenScaleY(_param1, _durate);
}

}  // namespace vandra::uibridge
