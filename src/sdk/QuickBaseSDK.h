#pragma once
// The bridge to the channel-aggregator plug-in, on its own scene object "QuickPlatformSDK":
// it listens to the plug-in, builds the records the plug-in takes, and turns the plug-in's
// results into events on the event bus.
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/ChannelPlugin.h"
#include "engine/Component.h"
#include "engine/http/WWWForm.h"

namespace vandra::sdk {

class QuickBaseSDK : public engine::Component, public engine::platform::ChannelListener {
public:
    bool initSuccess = false;
    bool loginSuccess = false;
    engine::platform::ChannelUser userInfo;
    engine::platform::ChannelRole gameRoleInfo;

    void Start() override;
    void OnDestroy() override;

    // The plug-in's results.
    void onInitSuccess() override;
    void onInitFailed(const engine::platform::ChannelError&) override {}
    void onLoginSuccess(const engine::platform::ChannelUser& user) override;
    void onSwitchAccountSuccess(const engine::platform::ChannelUser& user) override;
    void onLoginFailed(const engine::platform::ChannelError&) override {}
    void onLogoutSuccess() override;
    void onSucceed(const std::string& infos) override;
    void onFailed(const std::string&) override {}
    void onPaySuccess(const engine::platform::ChannelPayResult&) override {}
    void onPayFailed(const engine::platform::ChannelPayResult&) override {}
    void onPayCancel(const engine::platform::ChannelPayResult&) override {}
    void onExitSuccess() override;

    virtual std::string GetLoginUrl();

    void Login();
    void Logout();
    void ExitGame();  // the exit request: the channel's own dialog, or the game's exit
    void SDKExit();
    void SubmitData(int subType, const std::vector<std::string>& role);  // the seventeen role arguments
    void SDKEnterRoleInfo(const std::vector<std::string>& role) { SubmitData(1, role); }
    void SDKUpRoleInfo(const std::vector<std::string>& role) { SubmitData(2, role); }
    void SDKCreateRole(const std::vector<std::string>& role) { SubmitData(3, role); }
    // Throws std::invalid_argument when amount or count is not a number.
    void Purchase(const std::string& goodsID, const std::string& goodsName, const std::string& amount,
                  const std::string& count, const std::string& cpOrderID, const std::string& goodsDesc,
                  const std::string& extrasParams);
    // The login verification form, its fields in the order the endpoint reads them.
    engine::http::WWWForm GetForm();

    virtual std::string GetSource() { return ""; }
    virtual std::string GetCallbackUrl() { return ""; }
    virtual std::string GetSystem() { return "Android"; }
    virtual std::string GetProductKey();
    virtual std::string GetGoodsID(float) { return "1"; }
    virtual int GetPurchaseCount(float) { return 1; }
    virtual std::string GetOrderID(const std::string& orderID) { return orderID; }
    virtual std::string GetChannel();

private:
    engine::platform::ChannelPlugin& Plugin();
    void Dispatch(const char* event, const std::string& payload = "");
};

}  // namespace vandra::sdk
