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
    void AddPackage(std::shared_ptr<engine::archive::Bundle> bundle);
    std::string AddPackageObject(std::shared_ptr<engine::archive::Bundle> bundle, const std::string& packageName,
                                 const std::string& viewName);
    std::string CreateObject(const std::string& packageName, const std::string& viewName);
    std::string AddChildObject(const std::string& comName, const std::string& childComName);
    std::string GetFairyChildObject(const std::string& comName, const std::string& childName);
    void RemovePackageObject(const std::string& comName);
    void RemovePackage(const std::string& comName);
    std::string GetFairyItemURL(const std::string& packageName, const std::string& itemName);

    // Not for scripts.
    static std::string GetPackageViewName(const std::string& packageName, const std::string& viewName);
    std::string GetObjectId(const std::string& packageName, const ObjectPtr& obj);
    // Null when the id does not resolve (empty, no "/", unknown view key, or an object the
    // toolkit has disposed); throws for an unregistered number under a registered view key.
    ObjectPtr GetFairyObject(std::string_view comName) const;
    static std::string GetPackageName(std::string_view comName);
    static std::string GetFairyObjectName(std::string_view comName);
    std::string AddPackageChildObject(const std::string& packageName, const ObjectPtr& childObj);
    void LogError(const std::string& str) {}

    // ---- properties
    void SetFairyObjectRotation(const std::string& comName, float rotation);
    void SetFairyObjectX(const std::string& comName, int x);
    void SetFairyObjectY(const std::string& comName, int y);
    void SetFairyObjectXY(const std::string& comName, int x, int y);
    float GetFairyObjectX(const std::string& comName);
    float GetFairyObjectY(const std::string& comName);
    engine::Vector2 GetFairyObjectXY(const std::string& comName);
    void SetFairyObjectZ(const std::string& comName, float z);
    void SetFairyObjectScale(const std::string& comName, float x, float y);
    void SetFairyWidth(const std::string& comName, int width);
    void SetFairyHeigh(const std::string& comName, int height);
    float GetFairyWidth(const std::string& comName);
    float GetFairyHeigh(const std::string& comName);
    void SetFairyAlpha(const std::string& comName, float alpha);
    void SetFairyVisible(const std::string& comName, bool visible);
    void SetFairyGrayed(const std::string& comName, bool grayed);
    void SetFairyTouchable(const std::string& comName, bool touchable);
    void SetFairySortingOrder(const std::string& comName, int sortingOrder);
    void SetFairyText(std::string_view comName, const std::string& value, bool isPromptText);
    std::string GetFairyText(const std::string& comName);
    void SetFairyTitle(const std::string& comName, const std::string& value);
    void SetFairyIcon(const std::string& comName, const std::string& icon);
    void SetFairyItemIcon(const std::string& comName, const std::string& packageName, const std::string& itemName);
    void SetFairySelected(const std::string& comName, bool isSelected);
    void SetFairyControllerSelectedIndex(const std::string& comName, const std::string& controllerName,
                                         int selectedIndex);
    void SetFairyItemSelectedIndex(const std::string& comName, int selectedIndex);
    void SetFairyItemSelected(const std::string& comName, int selectedIndex);
    void SetFairyListNumItems(const std::string& comName, int numItems, bool isVirtual, int selectedIndex);
    void SetFairyProgressValue(const std::string& comName, float minValue, float maxValue);
    void SetFairySliderValue(const std::string& comName, float minValue, float maxValue);
    void SetFairySliderScrollPosX(const std::string& comName, float scrollPosX, bool ani);
    void SetFairySliderScrollPosY(const std::string& comName, float scrollPosY, bool ani);
    void SetFairySliderScrollPosXY(const std::string& comName, float scrollPosX, float scrollPosY, bool ani);
    void SetFairySliderScrollPageX(const std::string& comName, int scrollPosX);
    void SetFairySliderScrollPageY(const std::string& comName, int scrollPosY);
    void SetFairySliderScrollPageXY(const std::string& comName, int scrollPosX, int scrollPosY);
    float GetFairySliderScrollX(const std::string& comName);
    float GetFairySliderScrollY(const std::string& comName);
    float GetFairySliderContentHeightOrWidth(const std::string& comName, int type);
    float GetFairySliderViewHeightOrWidth(const std::string& comName, int type);
    void SetFairyFillAmount(const std::string& comName, float fillAmount, float fillTotalAmount);
    void SetFairyLoaderColor(const std::string& comName, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetFairyImageColor(const std::string& comName, float r, float g, float b, float a);
    void SetFairyTexture2D(const std::string& comName, Texture texture);
    void SetFairyNativeObject(const std::string& comName, engine::SceneObject* go);
    void SetFairyBatching(const std::string& comName, bool fairyBatching);
    // The toolkit draws its tree itself: there is no scene node per UI object, so this is
    // always none.
    engine::SceneObject* GetCachedTransform(const std::string& comName);

    // ---- web requests: start the task and return at once
    void GetWebRequest_Text(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                            script::Function callFun, script::Function errorFun, int timeout);
    void GetWebRequest_Image(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                             script::Function callFun, script::Function errorFun, int timeout);
    engine::Task CheckWebRequestText(std::string url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                     script::Function callFun, script::Function errorFun, int timeout,
                                     bool isTexture2D);

    // ---- event bindings
    void SetFairyClick(const std::string& comName, script::Function callback, bool stopPropagation);
    void SetFairyTouchBegin(const std::string& comName, script::Function callback);
    void SetFairyTouchEnd(const std::string& comName, script::Function callback);
    void SetFairyBtnOnTouchBegainOrOut(const std::string& comName, script::Function callback, bool isOver);
    void SetFairyGlobalTouchBegin(const std::string& comName, script::Function callback);
    void SetFairyGlobalTouchEnd(const std::string& comName, script::Function callback);
    void SetFairyOnDragStart(const std::string& comName, script::Function callback);
    void SetFairyOnDragMove(const std::string& comName, script::Function callback);
    void SetFairyOnDragEnd(const std::string& comName, script::Function callback);
    void SetFairyGObjectFun(const std::string& comName, const std::string& funName, script::Function callback);
    void SetFairyListClickItem(const std::string& comName, script::Function callback, int selectedIndex,
                               bool activeReturnIndex);
    void SetFairyListRenderer(const std::string& comName, script::Function callback, int numItems,
                              bool isVirtual);
    void SetFairyComboBoxOnChange(const std::string& comName, script::Function callback);
    void SetFairyInputTextOnFocusIn(const std::string& comName, script::Function callback);
    void SetFairyInputTextOnFocusOut(const std::string& comName, script::Function callback);
    void SetFairyInputOnChange(const std::string& comName, script::Function callback);
    void SetFairySliderOnChange(const std::string& comName, script::Function callBack);
    void SetFairySliderGripTouchEnd(const std::string& comName, script::Function callBack);
    void SetFairySliderScroll(const std::string& comName, script::Function callback);
    void SetFairySliderScrollEnd(const std::string& comName, script::Function callback);

    // ---- transitions and object tweens
    void SetFairyTransitionPlay(const std::string& comName, const std::string& transitionName, bool isPlayer,
                                script::Function playCallbackFun, script::Function reverseCallbackFun,
                                float timeScale);
    void SetFairyTransitionTimeScale(const std::string& comName, const std::string& transitionName,
                                     float timeScale);
    void SetFairyTransitionStop(const std::string& comName, const std::string& transitionName);
    void SetFairyGObjectTween(const std::string& comName, const std::string& tweenName, float durate,
                              float param1, engine::Vector2 vect);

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

    ui::ScrollPane& NeedScrollPane(const ObjectPtr& obj) const;
    ui::Transition* FindTransition(const std::string& comName, const std::string& transitionName);
};

}  // namespace vandra::uibridge
