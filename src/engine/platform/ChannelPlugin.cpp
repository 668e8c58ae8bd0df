/*
 * Provides the runtime's channel plug-in and simulates one from settings. An operation notes its
 * name in calls, picks the outcome from the public fields and passes a lambda to Answer, which
 * runs it some frames later on whichever listener is set by then, or drops it if there is none.
 * Outcome and data are fixed at the time of the call, so changing the fields afterwards affects
 * later calls only.
 */
#include "engine/platform/ChannelPlugin.h"

#include <algorithm>
#include <sstream>

#include "engine/platform/PlatformSeam.h"

namespace vandra::engine::platform {

ChannelPlugin& ChannelPlugin::Of(Runtime& runtime) {
    // Dereferenced without a check, since the factory here never yields null.
    return *PlatformSeam<ChannelPlugin>::Find(
        runtime, [&] { return std::make_unique<StandInChannelPlugin>(runtime, runtime.GetSettings()); });
}

void ChannelPlugin::Install(Runtime& runtime, std::unique_ptr<ChannelPlugin> plugin) {
    PlatformSeam<ChannelPlugin>::Install(runtime, std::move(plugin));
}

StandInChannelPlugin::StandInChannelPlugin(Runtime& runtime, const Settings& settings)
    : runtime_(runtime), settings_(settings), answers_(runtime) {
    channelId = static_cast<int>(settings.GetInt("channel.id", 0));
    user = {settings.Get("channel.uid", "10001"), settings.Get("channel.user_name", "player"),
            settings.Get("channel.token", "")};
    exitDialog = settings.GetBool("channel.exit_dialog", false);
    initOutcome = settings.Get("channel.init", "success");
    loginOutcome = settings.Get("channel.login", "success");
    payOutcome = settings.Get("channel.pay", "success");
    std::istringstream list(settings.Get("channel.functions", ""));
    // Splits at commas and skips empty pieces: "103,,104" gives 103 and 104. A piece that does not
    // start with a number becomes 0.
    for (std::string code; std::getline(list, code, ',');)
        if (!code.empty()) functions.push_back(std::atoi(code.c_str()));
    functionResult = settings.Get("channel.function_result", "ok");
    deviceId = settings.Get("channel.device_id", "stand-in-device");
    answerFrames = static_cast<int>(settings.GetInt("channel.answer_frames", 3));
}

void StandInChannelPlugin::QuickInit() {
    calls.push_back("quickInit");
    // Any text other than "success" means failure, here and in Login.
    if (initOutcome == "success")
        Answer([](ChannelListener& l) { l.onInitSuccess(); });
    else
        Answer([](ChannelListener& l) { l.onInitFailed({1, "init refused by the stand-in channel"}); });
}

void StandInChannelPlugin::Login() {
    calls.push_back("login");
    ChannelUser who = user;
    if (loginOutcome == "success")
        Answer([who](ChannelListener& l) { l.onLoginSuccess(who); });
    else
        Answer([](ChannelListener& l) { l.onLoginFailed({1, "login refused by the stand-in channel"}); });
}

void StandInChannelPlugin::SwitchAccount(const ChannelUser& to) {
    // Changed at once, so GetUserId gives the new uid before the listener hears of the switch.
    // Later logins report this user too.
    user = to;
    Answer([to](ChannelListener& l) { l.onSwitchAccountSuccess(to); });
}

void StandInChannelPlugin::Logout() {
    calls.push_back("logout");
    Answer([](ChannelListener& l) { l.onLogoutSuccess(); });
}

// Only reports that leaving was accepted; the run goes on until ExitGame asks the runtime to quit.
void StandInChannelPlugin::Exit() {
    calls.push_back("exit");
    Answer([](ChannelListener& l) { l.onExitSuccess(); });
}

void StandInChannelPlugin::ExitGame() {
    calls.push_back("exitGame");
    runtime_.RequestQuit();
}

void StandInChannelPlugin::Pay(const ChannelOrder& order, const ChannelRole& role) {
    calls.push_back("pay");
    lastOrder = order;
    lastRole = role;
    ChannelPayResult result{"stand-in-" + order.cpOrderId, order.cpOrderId, order.extrasParams};
    if (payOutcome == "success")
        Answer([result](ChannelListener& l) { l.onPaySuccess(result); });
    else if (payOutcome == "cancel")
        Answer([result](ChannelListener& l) { l.onPayCancel(result); });
    else
        Answer([result](ChannelListener& l) { l.onPayFailed(result); });
}

void StandInChannelPlugin::Share(const ChannelShare& share) {
    calls.push_back("share");
    lastShare = share;
}

std::string StandInChannelPlugin::GetConfigValue(const std::string& key) {
    // Read from the settings at each call, unlike the values copied by the constructor, so the
    // settings must outlive this object.
    return settings_.Get("channel.config." + key, "");
}

bool StandInChannelPlugin::IsFunctionSupported(int code) {
    return std::find(functions.begin(), functions.end(), code) != functions.end();
}

void StandInChannelPlugin::CallFunction(int code) {
    // The code is part of the logged name, as in "callFunction 105", and is logged even if
    // unsupported. With functions 103 and 104, code 105 leads to onFailed.
    calls.push_back("callFunction " + std::to_string(code));
    std::string result = functionResult;
    if (IsFunctionSupported(code))
        Answer([result](ChannelListener& l) { l.onSucceed(result); });
    else
        Answer([code](ChannelListener& l) { l.onFailed("function " + std::to_string(code) + " not supported"); });
}

}  // namespace vandra::engine::platform
