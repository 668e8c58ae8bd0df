#pragma once
// The channel-aggregator SDK's client plug-in, a seam of the platform layer: one interface
// (initialise, log in, log out, pay, role data, exit, share, queries) that the plug-in
// routes to the channel the package was built for. Results come back through the listener,
// on the main thread. A device build installs the real plug-in with Install; desktop runs and
// tests get StandInChannelPlugin, configured from the settings "channel.*" (see docs/sdk.md).
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/PlatformAnswers.h"

namespace vandra::engine {
class Runtime;
class Settings;
}  // namespace vandra::engine

namespace vandra::engine::platform {

struct ChannelUser {
    std::string uid, userName, token;
};
struct ChannelError {
    int code = 0;
    std::string message;
};
struct ChannelPayResult {
    std::string orderId, cpOrderId, extraParam;
};
struct ChannelRole {
    std::string serverName, serverId, roleName, roleId, roleBalance, vipLevel, roleLevel, partyName, roleCreateTime,
        gender, power, partyId, professionId, profession, partyRoleId, partyRoleName, friendList;
};
struct ChannelOrder {
    std::string goodsId, goodsName, goodsDesc;
    double amount = 0;
    int count = 0;
    std::string cpOrderId, callbackUrl, extrasParams;
};
struct ChannelShare {
    std::string title, content, imgPath, imgUrl, url, type, shareTo, extenal;
};

class ChannelListener {
public:
    virtual ~ChannelListener() = default;
    virtual void onInitSuccess() = 0;
    virtual void onInitFailed(const ChannelError& error) = 0;
    virtual void onLoginSuccess(const ChannelUser& user) = 0;
    virtual void onSwitchAccountSuccess(const ChannelUser& user) = 0;
    virtual void onLoginFailed(const ChannelError& error) = 0;
    virtual void onLogoutSuccess() = 0;
    virtual void onSucceed(const std::string& infos) = 0;
    virtual void onFailed(const std::string& message) = 0;
    virtual void onPaySuccess(const ChannelPayResult& result) = 0;
    virtual void onPayFailed(const ChannelPayResult& result) = 0;
    virtual void onPayCancel(const ChannelPayResult& result) = 0;
    virtual void onExitSuccess() = 0;
};

class ChannelPlugin {
public:
    virtual ~ChannelPlugin() = default;
    // The runtime's plug-in: the installed one, else the stand-in.
    static ChannelPlugin& Of(Runtime& runtime);
    static void Install(Runtime& runtime, std::unique_ptr<ChannelPlugin> plugin);

    virtual void SetListener(ChannelListener* listener) = 0;
    virtual void Check() = 0;
    virtual void QuickInit() = 0;
    virtual void Init() = 0;
    virtual void Login() = 0;
    virtual void Logout() = 0;
    virtual void HideToolBar() = 0;
    virtual bool IsChannelHasExitDialog() = 0;
    virtual void Exit() = 0;
    virtual void ExitGame() = 0;
    virtual void EnterGame(const ChannelRole& role) = 0;
    virtual void UpdateRole(const ChannelRole& role) = 0;
    virtual void CreateRole(const ChannelRole& role) = 0;
    virtual void Pay(const ChannelOrder& order, const ChannelRole& role) = 0;
    virtual int GetChannelType() = 0;
    virtual void Share(const ChannelShare& share) = 0;
    virtual std::string GetUserId() = 0;
    virtual std::string GetConfigValue(const std::string& key) = 0;
    virtual bool IsFunctionSupported(int code) = 0;
    virtual void CallFunction(int code) = 0;
    virtual std::string GetDeviceId() = 0;
    virtual void EnterYunKeFuCenter(const ChannelRole& role) = 0;
};

// Answers like a real plug-in, a few frames later on the main thread. Configured from the
// settings (channel.id, channel.uid, channel.user_name, channel.token, channel.exit_dialog,
// channel.init = success|fail, channel.login = success|fail, channel.pay = success|fail|cancel,
// channel.functions = "103,104", channel.function_result, channel.device_id,
// channel.config.<key>, channel.answer_frames); tests may change any of it afterwards.
class StandInChannelPlugin : public ChannelPlugin {
public:
    StandInChannelPlugin(Runtime& runtime, const Settings& settings);

    int channelId = 0;
    ChannelUser user;
    bool exitDialog = false;
    std::string initOutcome = "success", loginOutcome = "success", payOutcome = "success";
    std::vector<int> functions;
    std::string functionResult, deviceId;
    int answerFrames = 3;
    // Every operation called, by name, in order ("login", "pay", ...), and the last records.
    std::vector<std::string> calls;
    ChannelRole lastRole;
    ChannelOrder lastOrder;
    ChannelShare lastShare;
    // The channel's own account switch, as the player would start it from the channel's UI.
    void SwitchAccount(const ChannelUser& to);

    void SetListener(ChannelListener* listener) override { listener_ = listener; }
    void Check() override { calls.push_back("check"); }
    void QuickInit() override;
    void Init() override { calls.push_back("init"); }
    void Login() override;
    void Logout() override;
    void HideToolBar() override { calls.push_back("hideToolBar"); }
    bool IsChannelHasExitDialog() override { return exitDialog; }
    void Exit() override;
    void ExitGame() override;
    void EnterGame(const ChannelRole& role) override { Role("enterGame", role); }
    void UpdateRole(const ChannelRole& role) override { Role("updateRole", role); }
    void CreateRole(const ChannelRole& role) override { Role("createRole", role); }
    void Pay(const ChannelOrder& order, const ChannelRole& role) override;
    int GetChannelType() override { return channelId; }
    void Share(const ChannelShare& share) override;
    std::string GetUserId() override { return user.uid; }
    std::string GetConfigValue(const std::string& key) override;
    bool IsFunctionSupported(int code) override;
    void CallFunction(int code) override;
    std::string GetDeviceId() override { return deviceId; }
    void EnterYunKeFuCenter(const ChannelRole& role) override { Role("enterYunKeFuCenter", role); }

private:
    void Role(const char* call, const ChannelRole& role) {
        calls.push_back(call);
        lastRole = role;
    }
    template <class F>
    void Answer(F&& f) {
        answers_.Later(answerFrames, [this, f = std::forward<F>(f)] {
            if (listener_) f(*listener_);
        });
    }
    Runtime& runtime_;
    const Settings& settings_;
    ChannelListener* listener_ = nullptr;
    PlatformAnswers answers_;
};

}  // namespace vandra::engine::platform
