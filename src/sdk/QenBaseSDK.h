#pragma once
// The maker's own account and payment bridge, on its own scene object "QenSDKPlatform": it
// calls the publisher SDK and receives the SDK's JSON answers by method name on that object.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/http/WWWForm.h"

namespace vandra::sdk {

class QenBaseSDK : public engine::Component {
public:
    static constexpr const char* CODE = "code";
    static constexpr const char* DATA = "data";
    static constexpr const char* MESSAGE = "message";
    static constexpr const char* APPId = "appId";
    static constexpr const char* TOKEN = "token";
    static constexpr const char* USER_ID = "openId";
    static constexpr const char* EX_INFO = "exInfo";
    static constexpr const char* USER_NAME = "userName";
    static constexpr const char* PACKAGE_ID = "packageId";
    static constexpr const char* CHANNEL_ID = "channelId";
    static constexpr const char* CUSTOM_DATA = "customData";
    static constexpr const char* IS_GAME_RELEASED = "isGameReleased";
    static constexpr const char* SIGN = "sign";

    bool isInit = false;
    bool isLogin = false;
    std::string gameObjectName;
    std::string appId, token, userId, exInfo, userName, packageId, channelId, customData, isGameReleased;
    std::string notifyUrl;
    std::optional<std::string> openId;

    virtual int GetAmount() { return 1; }
    virtual std::string GetCurrency() { return "饭卡"; }
    virtual int GetGoodsId(const std::string&) { return 1; }
    virtual std::string GetCustomData() { return customData; }
    virtual std::string GetNotifyUrl() { return notifyUrl.empty() ? "" : notifyUrl; }
    // The price (a whole number) times 100; 100 when it is not a whole number;
    // std::out_of_range when it is one but the total does not fit an int.
    virtual int GetTotalPrice(const std::string& price);

    void Awake() override;
    void Start() override;

    void SDKServiceInit();
    void SDKServiceLogin();
    void SDKServiceExit();
    void SDKServiceSubmitData(const std::string& userId, const std::string& roleId, const std::string& roleName,
                              const std::string& roleLevel, const std::string& zoneId, const std::string& zoneName,
                              const std::string& vipLevel, int type, int balance, const std::string& parteName,
                              int64_t createTime, int64_t levelTime);
    void SDKServicePurchase(const std::string& requestId, const std::string& price, const std::string& productName,
                            const std::string& productDesc);

    // The SDK's answers, each one JSON text.
    void SDKServiceInit_Callback(const std::string& result);
    void SDKServiceUser_Callback(const std::string& result);
    void SDKServicePurchase_Callback(const std::string& result);
    void SDKServiceExit_Callback(const std::string& result);

    // With `masked`, the token and the user id paired with it are masked (for log lines).
    std::string GetInitInfo(bool masked = false) const;
    // The login verification form, its fields in the order the endpoint reads them.
    engine::http::WWWForm GetForm() const;
    void ClearAccount();

    // The text as a decimal integer; 0 when it is not one.
    static int StringToInt(const std::string& value);

private:
    void Dispatch(const char* event, const std::string& payload = "");
};

// The Guopan channel's variant: the goods id is the product description's number.
class QenGuopanSDK : public QenBaseSDK {
public:
    int GetGoodsId(const std::string& goodId) override { return StringToInt(goodId); }
};

}  // namespace vandra::sdk
