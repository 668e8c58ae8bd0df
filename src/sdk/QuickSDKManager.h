#pragma once
// The scripts' front to the channel-aggregator bridge: it makes the bridge object
// "QuickPlatformSDK" when it starts and forwards to it.
#include <memory>
#include <string>
#include <vector>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "sdk/QuickBaseSDK.h"

namespace vandra::sdk {

class QuickSDKManager : public engine::Component {
public:
    static inline engine::Instance<QuickSDKManager> mInst;
    QuickBaseSDK* baseSDK = nullptr;

    ~QuickSDKManager() override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SDKServiceCheck();
    void SDKServiceQuickInit();
    void SDKServiceInit();
    void SDKServiceLogin();
    void SDKServiceLogout();
    void SDKServiceExitGame();
    void SDKExit();
    // subType, then the seventeen role arguments (the last nine may be empty).
    void SDKSubmitData(int subType, const std::vector<std::string>& role);
    void SDKServicePurchase(const std::string& goodsID, const std::string& goodsName, const std::string& amount,
                            const std::string& count, const std::string& cpOrderID, const std::string& goodsDesc,
                            const std::string& extrasParams);
    void SDKCallSDKShare(const std::string& titlestring, const std::string& content, const std::string& imgPath,
                         const std::string& imgUrl, const std::string& url, const std::string& type,
                         const std::string& shareTo, const std::string& extenal);
    std::string GetLoginUrl();
    // The login verification form; nullptr without a bridge.
    std::shared_ptr<engine::http::WWWForm> GetForm();
    bool IsLoginSuccess();
    int GetChannelId();
    std::string GetUserId();
    bool IsFunctionSupported(int type);
    void CallFunction(int type);
    std::string GetDeviceId();
    std::string GetConfigValue(const std::string& key);
    void EnterYunKeFuCenter();
    // A debug line: written (at error level, as "打印：" + text) only in a package without a
    // channel (channel id 0).
    static void WhiteDebug(const std::string& str);

private:
    QuickBaseSDK* Bridge() const;
    std::weak_ptr<engine::Component> bridge_;
};

}  // namespace vandra::sdk
