#pragma once
// The scripts' UI facade. Scripts never hold UI objects: they create views from UI packages
// and get back an object id, "<package>#<view>/<number>", which every later call names.
//
// The facade comes in groups, one file each: the ids and packages (UiRegistry, and the
// package operations in PackageManager.cpp), properties, event bindings, lists, transitions
// and object tweens, web requests. What every call does when its id names no object, or an
// object of another kind, is decided once, in UiTarget.h. The manager disposes an object only
// when a script removes it.
#include <memory>
#include <string>
#include <string_view>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/http/WWWForm.h"
#include "script/Function.h"
#include "uibridge/UiRegistry.h"

namespace vandra::engine::archive {
class Bundle;
}
namespace vandra::ui {
class NTexture;
class Transition;
}  // namespace vandra::ui

namespace vandra::uibridge {

class PackageManager : public engine::Component {
public:
    static inline engine::Instance<PackageManager> mInst;

    using ObjectRef = UiRegistry::ObjectRef;
    using ObjectPtr = UiRegistry::ObjectPtr;
    // The engine texture as scripts hold it: a picture with its size.
    using Texture = std::shared_ptr<ui::NTexture>;

    // The ids and the objects they name: the counter and the two maps.
    UiRegistry& registry() { return registry_; }
    const UiRegistry& registry() const { return registry_; }

    void Awake() override;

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

    // Not for scripts: the id lookup (see UiRegistry.h and, for what a call does when it
    // finds nothing, UiTarget.h).
    ObjectPtr GetFairyObject(std::string_view comName) const { return registry_.GetFairyObject(comName); }

    // ---- properties (PackageProperties.cpp)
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
    void SetFairyProgressValue(const std::string& comName, float minValue, float maxValue);
    void SetFairySliderValue(const std::string& comName, float minValue, float maxValue);
    void SetFairySliderScrollPosX(const std::string& comName, float scrollPosX, bool ani);
    void SetFairySliderScrollPosY(const std::string& comName, float scrollPosY, bool ani);
    void SetFairySliderScrollPosXY(const std::string& comName, float scrollPosX, float scrollPosY, bool ani);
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

    // ---- web requests (PackageWebRequests.cpp): start the task and return at once
    void GetWebRequest_Text(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                            script::Function callFun, script::Function errorFun, int timeout);
    void GetWebRequest_Image(const std::string& url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                             script::Function callFun, script::Function errorFun, int timeout);
    engine::Task CheckWebRequestText(std::string url, std::shared_ptr<engine::http::WWWForm> wwwForm,
                                     script::Function callFun, script::Function errorFun, int timeout,
                                     bool isTexture2D);

    // ---- event bindings (PackageEvents.cpp)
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
    void SetFairyComboBoxOnChange(const std::string& comName, script::Function callback);
    void SetFairyInputTextOnFocusIn(const std::string& comName, script::Function callback);
    void SetFairyInputTextOnFocusOut(const std::string& comName, script::Function callback);
    void SetFairyInputOnChange(const std::string& comName, script::Function callback);
    void SetFairySliderOnChange(const std::string& comName, script::Function callBack);
    void SetFairySliderGripTouchEnd(const std::string& comName, script::Function callBack);
    void SetFairySliderScroll(const std::string& comName, script::Function callback);
    void SetFairySliderScrollEnd(const std::string& comName, script::Function callback);

    // ---- lists (PackageLists.cpp): selection, item count, scroll pages, item clicks, renderer
    void SetFairyItemSelectedIndex(const std::string& comName, int selectedIndex);
    void SetFairyItemSelected(const std::string& comName, int selectedIndex);
    void SetFairyListNumItems(const std::string& comName, int numItems, bool isVirtual, int selectedIndex);
    void SetFairySliderScrollPageX(const std::string& comName, int scrollPosX);
    void SetFairySliderScrollPageY(const std::string& comName, int scrollPosY);
    void SetFairySliderScrollPageXY(const std::string& comName, int scrollPosX, int scrollPosY);
    void SetFairyListClickItem(const std::string& comName, script::Function callback, int selectedIndex,
                               bool activeReturnIndex);
    void SetFairyListRenderer(const std::string& comName, script::Function callback, int numItems, bool isVirtual);

    // ---- transitions and object tweens (PackageTransitions.cpp)
    void SetFairyTransitionPlay(const std::string& comName, const std::string& transitionName, bool isPlayer,
                                script::Function playCallbackFun, script::Function reverseCallbackFun, float timeScale);
    void SetFairyTransitionTimeScale(const std::string& comName, const std::string& transitionName, float timeScale);
    void SetFairyTransitionStop(const std::string& comName, const std::string& transitionName);
    void SetFairyGObjectTween(const std::string& comName, const std::string& tweenName, float durate, float param1,
                              engine::Vector2 vect);

private:
    UiRegistry registry_;

    ui::Transition* FindTransition(const std::string& comName, const std::string& transitionName);
};

}  // namespace vandra::uibridge
