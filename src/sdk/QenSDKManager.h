#pragma once
// The front of the maker's own bridge. Nothing in the shell creates it: a build or a test
// that wants this bridge puts QenSDKManager and QenSDKCallback on one scene object and
// drives the manager.
#include <string>

#include "engine/Component.h"
#include "sdk/QenBaseSDK.h"

namespace vandra::sdk {

class QenSDKManager : public engine::Component {
public:
    static QenSDKManager* mInst;
    QenBaseSDK* baseSDK = nullptr;

    ~QenSDKManager() override;
    void Awake() override;
    void OnDestroy() override;

    void SDKServiceInit();
    void SDKServiceLogin();
    void SDKServiceLogout();
    void SDKServiceExit();
    void SDKServiceSubmitData(const std::string& _userId, const std::string& _roleId, const std::string& _roleName,
                              const std::string& _roleLevel, const std::string& _zoneId, const std::string& _zoneName,
                              const std::string& _vipLevel, int _type = 1, int _Balance = 0,
                              const std::string& _parteName = "无", int64_t _createTime = 0, int64_t levelTime = 0);
    void SDKServicePurchase(const std::string& _requestId, const std::string& _price, const std::string& _productName,
                            const std::string& _productDesc);
    void SetOpenId(const std::string& _openId);
    void SetSdkNotifyUrl(const std::string& _url);
    std::string GetLoginUrl();
    QenBaseSDK::Form GetForm();
    std::string GetInitInfo();
    bool GetIsLogin();
    static int StringToInt(const std::string& _value) { return QenBaseSDK::StringToInt(_value); }
    void GetKeyFromWebAgain();
    int GetChannelId();
    // Puts another bridge (a channel's variant) in place of the one the manager made.
    void UseBridge(QenBaseSDK& bridge);

private:
    QenBaseSDK* Bridge() const;
    std::weak_ptr<engine::Component> bridge_;
};

}  // namespace vandra::sdk
