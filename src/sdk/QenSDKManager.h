#pragma once
// The front of the maker's own bridge. Nothing in the shell creates it: a build or a test
// that wants this bridge puts QenSDKManager and QenSDKCallback on one scene object and
// drives the manager.
#include <memory>
#include <string>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "sdk/QenBaseSDK.h"

namespace vandra::sdk {

class QenSDKManager : public engine::Component {
public:
    static inline engine::Instance<QenSDKManager> mInst;
    QenBaseSDK* baseSDK = nullptr;

    ~QenSDKManager() override;
    void Awake() override;

    void SDKServiceInit();
    void SDKServiceLogin();
    void SDKServiceLogout();
    void SDKServiceExit();
    void SDKServiceSubmitData(const std::string& userId, const std::string& roleId, const std::string& roleName,
                              const std::string& roleLevel, const std::string& zoneId, const std::string& zoneName,
                              const std::string& vipLevel, int type = 1, int balance = 0,
                              const std::string& parteName = "无", int64_t createTime = 0, int64_t levelTime = 0);
    void SDKServicePurchase(const std::string& requestId, const std::string& price, const std::string& productName,
                            const std::string& productDesc);
    void SetOpenId(const std::string& openId);
    void SetSdkNotifyUrl(const std::string& url);
    std::string GetLoginUrl();
    // The login verification form; nullptr without a bridge.
    std::shared_ptr<engine::http::WWWForm> GetForm();
    std::string GetInitInfo();
    bool GetIsLogin();
    static int StringToInt(const std::string& value) { return QenBaseSDK::StringToInt(value); }
    void GetKeyFromWebAgain();
    int GetChannelId();
    // Puts another bridge (a channel's variant) in place of the one the manager made.
    void UseBridge(QenBaseSDK& bridge);

private:
    QenBaseSDK* Bridge() const;
    std::weak_ptr<engine::Component> bridge_;
};

}  // namespace vandra::sdk
