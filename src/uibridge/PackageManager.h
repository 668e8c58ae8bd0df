#pragma once
// The scripts' UI facade. Scripts never hold UI objects: they create views from UI packages
// and get back an object id, "<package>#<view>/<number>", which every later call names.
// The number is one process-wide counter, so ids are unique for the life of the process.
//
// The registry only refers to objects: the UI tree owns them (the root or their parent), and
// the manager disposes one only when a script removes it. An object the toolkit disposed
// on its own (its parent went) no longer resolves: calls on it act as on a missing object.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/http/WWWForm.h"
#include "script/Function.h"

namespace vandra::engine::archive {
class Bundle;
}
namespace vandra::ui {
class NTexture;
class GObject;
class GComponent;
class GList;
class ScrollPane;
class Transition;
}  // namespace vandra::ui

namespace vandra::uibridge {

class PackageManager : public engine::Component {
    // Ids are short: an inline FNV-1a beats a call into the library's hash for them.
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const {
            uint64_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };

public:
    static PackageManager* mInst;

    using ObjectRef = std::weak_ptr<ui::GObject>;
    using ObjectPtr = std::shared_ptr<ui::GObject>;
    // The engine texture as scripts hold it: a picture with its size.
    using Texture = std::shared_ptr<ui::NTexture>;

    // The last object number handed out; one counter for all views, never reset.
    int32_t packageObjectCount = 0;
    // view key -> object number -> object: resolves ids.
    std::unordered_map<std::string, std::unordered_map<std::string, ObjectRef, StringHash, std::equal_to<>>,
                       StringHash, std::equal_to<>>
        packageList;
    // view key -> object -> object number: gives a registered object its existing number.
    std::unordered_map<std::string, std::map<ObjectRef, std::string, std::owner_less<ObjectRef>>> packageObjectList;

    void Awake() override;
    void OnDestroy() override;

    // ---- packages and registry
    // A bundle that is not there (nil) adds nothing.
    void AddPackage(std::shared_ptr<engine::archive::Bundle> _bundle);
    std::string AddPackageObject(std::shared_ptr<engine::archive::Bundle> _bundle, const std::string& _packageName,
                                 const std::string& _viewName);
    std::string CreateObject(const std::string& _packageName, const std::string& _viewName);
    std::string AddChildObject(const std::string& _comName, const std::string& _childComName);
    std::string GetFairyChildObject(const std::string& _comName, const std::string& _childName);
    void RemovePackageObject(const std::string& _comName);
    void RemovePackage(const std::string& _comName);
    std::string GetFairyItemURL(const std::string& _packageName, const std::string& _itemName);

    // Not for scripts.
    static std::string GetPackageViewName(const std::string& _packageName, const std::string& _viewName);
    std::string GetObjectId(const std::string& _packageName, const ObjectPtr& _obj);
    // Null when the id does not resolve (empty, no "/", unknown view key, or an object the
    // toolkit has disposed); throws for an unregistered number under a registered view key.
    ObjectPtr GetFairyObject(std::string_view _comName) const;
    static std::string GetPackageName(std::string_view _comName);
    static std::string GetFairyObjectName(std::string_view _comName);
    std::string AddPackageChildObject(const std::string& _packageName, const ObjectPtr& _childObj);
    void LogError(const std::string& _str) {}

    // ---- properties
    void SetFairyObjectRotation(const std::string& _comName, float _rotation);
    void SetFairyObjectX(const std::string& _comName, int _x);
    void SetFairyObjectY(const std::string& _comName, int _y);
    void SetFairyObjectXY(const std::string& _comName, int _x, int _y);
    float GetFairyObjectX(const std::string& _comName);
    float GetFairyObjectY(const std::string& _comName);
    engine::Vector2 GetFairyObjectXY(const std::string& _comName);
    void SetFairyObjectZ(const std::string& _comName, float _z);
    void SetFairyObjectScale(const std::string& _comName, float _x, float _y);
    void SetFairyWidth(const std::string& _comName, int _width);
    void SetFairyHeigh(const std::string& _comName, int _height);
    float GetFairyWidth(const std::string& _comName);
    float GetFairyHeigh(const std::string& _comName);
    void SetFairyAlpha(const std::string& _comName, float _alpha);
    void SetFairyVisible(const std::string& _comName, bool _visible);
    void SetFairyGrayed(const std::string& _comName, bool _grayed);
    void SetFairyTouchable(const std::string& _comName, bool _touchable);
    void SetFairySortingOrder(const std::string& _comName, int _sortingOrder);
    void SetFairyText(std::string_view _comName, const std::string& _value, bool _isPromptText);
    std::string GetFairyText(const std::string& _comName);
    void SetFairyTitle(const std::string& _comName, const std::string& _value);
    void SetFairyIcon(const std::string& _comName, const std::string& _icon);
    void SetFairyItemIcon(const std::string& _comName, const std::string& _packageName, const std::string& _itemName);
    void SetFairySelected(const std::string& _comName, bool _isSelected);
    void SetFairyControllerSelectedIndex(const std::string& _comName, const std::string& _controllerName,
                                         int _selectedIndex);
    void SetFairyItemSelectedIndex(const std::string& _comName, int _selectedIndex);
    void SetFairyItemSelected(const std::string& _comName, int _selectedIndex);
    void SetFairyListNumItems(const std::string& _comName, int _numItems, bool _isVirtual, int _selectedIndex);
    void SetFairyProgressValue(const std::string& _comName, float _minValue, float _maxValue);
    void SetFairySliderValue(const std::string& _comName, float _minValue, float _maxValue);
    void SetFairySliderScrollPosX(const std::string& _comName, float _scrollPosX, bool _ani);
    void SetFairySliderScrollPosY(const std::string& _comName, float _scrollPosY, bool _ani);
    void SetFairySliderScrollPosXY(const std::string& _comName, float _scrollPosX, float _scrollPosY, bool _ani);
    void SetFairySliderScrollPageX(const std::string& _comName, int _scrollPosX);
    void SetFairySliderScrollPageY(const std::string& _comName, int _scrollPosY);
    void SetFairySliderScrollPageXY(const std::string& _comName, int _scrollPosX, int _scrollPosY);
    float GetFairySliderScrollX(const std::string& _comName);
    float GetFairySliderScrollY(const std::string& _comName);
    float GetFairySliderContentHeightOrWidth(const std::string& _comName, int _type);
    float GetFairySliderViewHeightOrWidth(const std::string& _comName, int _type);
    void SetFairyFillAmount(const std::string& _comName, float _fillAmount, float _fillTotalAmount);
    void SetFairyLoaderColor(const std::string& _comName, uint8_t _r, uint8_t _g, uint8_t _b, uint8_t _a);
    void SetFairyImageColor(const std::string& _comName, float _r, float _g, float _b, float _a);
    void SetFairyTexture2D(const std::string& _comName, Texture _texture);
    void SetFairyNativeObject(const std::string& _comName, engine::SceneObject* _go);
    void SetFairyBatching(const std::string& _comName, bool _fairyBatching);
    // The toolkit draws its tree itself: there is no scene node per UI object, so this is
    // always none.
    engine::SceneObject* GetCachedTransform(const std::string& _comName);

    // ---- web requests: start the task and return at once
    void GetWebRequest_Text(const std::string& _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                            script::Function _callFun, script::Function _errorFun, int timeout);
    void GetWebRequest_Image(const std::string& _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                             script::Function _callFun, script::Function _errorFun, int timeout);
    engine::Task CheckWebRequestText(std::string _url, std::shared_ptr<engine::http::WWWForm> _wwwForm,
                                     script::Function _callFun, script::Function _errorFun, int timeout,
                                     bool isTexture2D);

    // ---- event bindings
    void SetFairyClick(const std::string& _comName, script::Function _callback, bool _StopPropagation);
    void SetFairyTouchBegin(const std::string& _comName, script::Function _callback);
    void SetFairyTouchEnd(const std::string& _comName, script::Function _callback);
    void SetFairyBtnOnTouchBegainOrOut(const std::string& _comName, script::Function _callback, bool _isOver);
    void SetFairyGlobalTouchBegin(const std::string& _comName, script::Function _callback);
    void SetFairyGlobalTouchEnd(const std::string& _comName, script::Function _callback);
    void SetFairyOnDragStart(const std::string& _comName, script::Function _callback);
    void SetFairyOnDragMove(const std::string& _comName, script::Function _callback);
    void SetFairyOnDragEnd(const std::string& _comName, script::Function _callback);
    void SetFairyGObjectFun(const std::string& _comName, const std::string& _funName, script::Function _callback);
    void SetFairyListClickItem(const std::string& _comName, script::Function _callback, int _selectedIndex,
                               bool _activeReturnIndex);
    void SetFairyListRenderer(const std::string& _comName, script::Function _callback, int _numItems,
                              bool _isVirtual);
    void SetFairyComboBoxOnChange(const std::string& _comName, script::Function _callback);
    void SetFairyInputTextOnFocusIn(const std::string& _comName, script::Function _callback);
    void SetFairyInputTextOnFocusOut(const std::string& _comName, script::Function _callback);
    void SetFairyInputOnChange(const std::string& _comName, script::Function _callback);
    void SetFairySliderOnChange(const std::string& _comName, script::Function _callBack);
    void SetFairySliderGripTouchEnd(const std::string& _comName, script::Function _callBack);
    void SetFairySliderScroll(const std::string& _comName, script::Function _callback);
    void SetFairySliderScrollEnd(const std::string& _comName, script::Function _callback);

    // ---- transitions and object tweens
    void SetFairyTransitionPlay(const std::string& _comName, const std::string& _transitionName, bool _isPlayer,
                                script::Function _playCallbackFun, script::Function _reverseCallbackFun,
                                float _timeScale);
    void SetFairyTransitionTimeScale(const std::string& _comName, const std::string& _transitionName,
                                     float _timeScale);
    void SetFairyTransitionStop(const std::string& _comName, const std::string& _transitionName);
    void SetFairyGObjectTween(const std::string& _comName, const std::string& _tweenName, float _durate,
                              float _param1, engine::Vector2 vect);

private:
    // Ids that resolved recently, so a script that sets the same objects every frame skips the
    // two map lookups. Slots are picked by where the id's text lives (scripts pass the same
    // interned string again) and checked against the text itself; a removal empties them all.
    struct CachedId {
        std::string id;
        ObjectRef object;
        uint64_t generation = 0;
    };
    static constexpr size_t kIdCacheSlots = 256;
    mutable std::array<CachedId, kIdCacheSlots> idCache_;
    uint64_t generation_ = 1;
    void ForgetResolvedIds() { ++generation_; }

    template <class T>
    T* Need(const ObjectPtr& obj, const char* kind) const;
    ui::ScrollPane& NeedScrollPane(const ObjectPtr& obj) const;
    ui::Transition* FindTransition(const std::string& _comName, const std::string& _transitionName);
};

}  // namespace vandra::uibridge
