#include "sdk/QenSDKManager.h"

#include "config/ConfigUtility.h"
#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "sdk/CorvoSdk.h"
#include "sdk/SDKEvent.h"
#include "update/VersionController.h"

namespace vandra::sdk {

QenSDKManager::~QenSDKManager() = default;

void QenSDKManager::Awake() {
    // The second manager's own bridge stays unset, so its forwarding calls do nothing unless
    // UseBridge is called on it.
    if (mInst) return;  // a second manager makes no bridge
    mInst = this;
    auto& object = runtime().CreateObject("QenSDKPlatform");  // lives until the application ends
    UseBridge(object.AddComponent<QenBaseSDK>());
}

void QenSDKManager::UseBridge(QenBaseSDK& bridge) {
    baseSDK = &bridge;
    // A weak reference, so the manager does not keep the bridge alive. Nothing is copied from the
    // earlier bridge: openId, notifyUrl and the login state have to be set on the new one.
    bridge_ = bridge.shared_from_this();
}

QenBaseSDK* QenSDKManager::Bridge() const {
    auto c = bridge_.lock();
    // A component marked destroyed can still be held in memory by others, so both conditions are
    // checked. The result carries no ownership and is meant for immediate use.
    return c && !c->destroyed() ? baseSDK : nullptr;
}

void QenSDKManager::SDKServiceInit() {
    engine::Log::Error("sdk: SDKServiceInit");
    if (auto* b = Bridge()) b->SDKServiceInit();
}
void QenSDKManager::SDKServiceLogin() {
    if (auto* b = Bridge()) b->SDKServiceLogin();
}
void QenSDKManager::SDKServiceLogout() {
    if (auto* b = Bridge()) corvo::CorvoSdk::Logout(b->gameObjectName);
}
void QenSDKManager::SDKServiceExit() {
    if (auto* b = Bridge()) b->SDKServiceExit();
}
void QenSDKManager::SDKServiceSubmitData(const std::string& userId, const std::string& roleId,
                                         const std::string& roleName, const std::string& roleLevel,
                                         const std::string& zoneId, const std::string& zoneName,
                                         const std::string& vipLevel, int type, int balance,
                                         const std::string& parteName, int64_t createTime, int64_t levelTime) {
    if (auto* b = Bridge())
        b->SDKServiceSubmitData(userId, roleId, roleName, roleLevel, zoneId, zoneName, vipLevel, type, balance,
                                parteName, createTime, levelTime);
}
void QenSDKManager::SDKServicePurchase(const std::string& requestId, const std::string& price,
                                       const std::string& productName, const std::string& productDesc) {
    if (auto* b = Bridge()) b->SDKServicePurchase(requestId, price, productName, productDesc);
}
void QenSDKManager::SetOpenId(const std::string& openId) {
    if (auto* b = Bridge()) b->openId = openId;
}
void QenSDKManager::SetSdkNotifyUrl(const std::string& url) {
    if (auto* b = Bridge()) b->notifyUrl = url;
}
std::string QenSDKManager::GetLoginUrl() {
    if (!Bridge()) return "";
    std::string base = runtime().GetSettings().Get("build.login_server");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/newPortal/login";
}
std::shared_ptr<engine::http::WWWForm> QenSDKManager::GetForm() {
    auto* b = Bridge();
    return b ? std::make_shared<engine::http::WWWForm>(b->GetForm()) : nullptr;
}
std::string QenSDKManager::GetInitInfo() {
    auto* b = Bridge();
    return b ? b->GetInitInfo() : "";
}
bool QenSDKManager::GetIsLogin() {
    auto* b = Bridge();
    return b && b->isLogin;
}
void QenSDKManager::GetKeyFromWebAgain() {
    if (core::Events::msInst) core::Events::msInst->DispatchEvent(SDKEvent::Login, std::any(std::string()));
}

int QenSDKManager::GetChannelId() {
    const std::string platform = config::ConfigUtility::GetGamePlatform();
    if (platform == "Windows") return 0;
    if (platform == "iPhone" && !(update::VersionController::mInst && update::VersionController::mInst->hasSDK))
        return 0;
    return corvo::CorvoSdk::GetChannelId();
}

}  // namespace vandra::sdk
