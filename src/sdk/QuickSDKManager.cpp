#include "sdk/QuickSDKManager.h"

#include "core/Game.h"
#include "engine/platform/ChannelPlugin.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::sdk {

QuickSDKManager::~QuickSDKManager() = default;

void QuickSDKManager::Awake() {
    if (!mInst) mInst = this;
    core::Game::SetExitGameHandler([] {
        if (mInst) mInst->SDKServiceExitGame();
    });
}

void QuickSDKManager::Start() {
    auto& object = runtime().CreateObject("QuickPlatformSDK");  // lives until the application ends
    baseSDK = &object.AddComponent<QuickBaseSDK>();
    // The weak reference sits beside the raw pointer because baseSDK alone can't tell whether the
    // component has been freed.
    bridge_ = baseSDK->shared_from_this();
}

void QuickSDKManager::OnDestroy() {
    if (mInst == this) {
        mInst = nullptr;
        core::Game::SetExitGameHandler(nullptr);
    }
}

// The bridge, unless its object went away (then every call does what it does without one).
QuickBaseSDK* QuickSDKManager::Bridge() const {
    auto c = bridge_.lock();
    // Two checks are needed: lock() fails once the component is freed, while destroyed() catches
    // one that is marked destroyed but still held by some reference.
    return c && !c->destroyed() ? baseSDK : nullptr;
}

void QuickSDKManager::WhiteDebug(const std::string& str) {
    auto* rt = engine::Runtime::Current();
    if (rt && engine::platform::ChannelPlugin::Of(*rt).GetChannelType() == 0) engine::Log::Error("打印：" + str);
}

void QuickSDKManager::SDKServiceCheck() {
    if (Bridge()) engine::platform::ChannelPlugin::Of(runtime()).Check();
}
void QuickSDKManager::SDKServiceQuickInit() {
    if (Bridge()) engine::platform::ChannelPlugin::Of(runtime()).QuickInit();
}
void QuickSDKManager::SDKServiceInit() {
    if (Bridge()) engine::platform::ChannelPlugin::Of(runtime()).Init();
}
void QuickSDKManager::SDKServiceLogin() {
    if (auto* b = Bridge()) b->Login();
}
void QuickSDKManager::SDKServiceLogout() {
    if (auto* b = Bridge()) b->Logout();
}
void QuickSDKManager::SDKServiceExitGame() {
    if (auto* b = Bridge()) b->ExitGame();
}
void QuickSDKManager::SDKExit() {
    WhiteDebug("调用退出");
    if (auto* b = Bridge()) b->SDKExit();
}

void QuickSDKManager::SDKSubmitData(int subType, const std::vector<std::string>& role) {
    auto* b = Bridge();
    if (!b) return;
    static const char* names[] = {"roleId",    "roleLevel",  "roleName",   "partyName", "serviceId", "serviceName",
                                  "vipLevel",  "balance",    "createTime", "gender",    "power",     "partyId",
                                  "professId", "profession", "pRoleId",    "pRoleName", "friendList"};
    std::string line = "数据提交： subType:" + std::to_string(subType);
    for (size_t i = 0; i < 17; ++i) line += std::string(",") + names[i] + ":" + (i < role.size() ? role[i] : "");
    WhiteDebug(line);
    b->SubmitData(subType, role);
}

void QuickSDKManager::SDKServicePurchase(const std::string& goodsID, const std::string& goodsName,
                                         const std::string& amount, const std::string& count,
                                         const std::string& cpOrderID, const std::string& goodsDesc,
                                         const std::string& extrasParams) {
    // The std::invalid_argument thrown for a bad amount or count passes through to the caller.
    if (auto* b = Bridge()) b->Purchase(goodsID, goodsName, amount, count, cpOrderID, goodsDesc, extrasParams);
}

void QuickSDKManager::SDKCallSDKShare(const std::string& titlestring, const std::string& content,
                                      const std::string& imgPath, const std::string& imgUrl, const std::string& url,
                                      const std::string& type, const std::string& shareTo, const std::string& extenal) {
    engine::platform::ChannelPlugin::Of(runtime()).Share(
        {titlestring, content, imgPath, imgUrl, url, type, shareTo, extenal});
}

std::string QuickSDKManager::GetLoginUrl() {
    auto* b = Bridge();
    return b ? b->GetLoginUrl() : "";
}
std::shared_ptr<engine::http::WWWForm> QuickSDKManager::GetForm() {
    auto* b = Bridge();
    return b ? std::make_shared<engine::http::WWWForm>(b->GetForm()) : nullptr;
}
bool QuickSDKManager::IsLoginSuccess() {
    auto* b = Bridge();
    return b && b->loginSuccess;
}
int QuickSDKManager::GetChannelId() { return engine::platform::ChannelPlugin::Of(runtime()).GetChannelType(); }
std::string QuickSDKManager::GetUserId() { return engine::platform::ChannelPlugin::Of(runtime()).GetUserId(); }
bool QuickSDKManager::IsFunctionSupported(int type) {
    return engine::platform::ChannelPlugin::Of(runtime()).IsFunctionSupported(type);
}
void QuickSDKManager::CallFunction(int type) { engine::platform::ChannelPlugin::Of(runtime()).CallFunction(type); }
std::string QuickSDKManager::GetDeviceId() { return engine::platform::ChannelPlugin::Of(runtime()).GetDeviceId(); }
std::string QuickSDKManager::GetConfigValue(const std::string& key) {
    return engine::platform::ChannelPlugin::Of(runtime()).GetConfigValue(key);
}
void QuickSDKManager::EnterYunKeFuCenter() {
    auto* b = Bridge();
    engine::platform::ChannelPlugin::Of(runtime()).EnterYunKeFuCenter(b ? b->gameRoleInfo
                                                                        : engine::platform::ChannelRole{});
}

}  // namespace vandra::sdk
