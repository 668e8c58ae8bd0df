#include "sdk/QuickBaseSDK.h"

#include <stdexcept>

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "sdk/QuickSDKManager.h"
#include "sdk/SDKEvent.h"
#include "sdk/SecretText.h"

namespace vandra::sdk {
namespace {

std::string OrDefault(const std::string& v, const char* fallback) { return v.empty() ? fallback : v; }

double ParseDouble(const std::string& text, const char* what) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::invalid_argument(std::string(what) + " is not a number: \"" + text + "\"");
    return v;
}

int ParseInt(const std::string& text, const char* what) {
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // long can be wider than int, so 3000000000 may parse and still has to be refused here, before
    // the cast.
    if (used == 0 || used != text.size() || v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument(std::string(what) + " is not an integer: \"" + text + "\"");
    return static_cast<int>(v);
}

}  // namespace

engine::platform::ChannelPlugin& QuickBaseSDK::Plugin() { return engine::platform::ChannelPlugin::Of(runtime()); }

void QuickBaseSDK::Start() { Plugin().SetListener(this); }

void QuickBaseSDK::OnDestroy() { Plugin().SetListener(nullptr); }

void QuickBaseSDK::Dispatch(const char* event, const std::string& payload) {
    if (core::Events::msInst) core::Events::msInst->DispatchEvent(event, std::any(payload));
}

void QuickBaseSDK::onInitSuccess() {
    initSuccess = true;
    Dispatch(SDKEvent::Init);
}

void QuickBaseSDK::Login() {
    if (!initSuccess) return;
    QuickSDKManager::WhiteDebug("-----------------------------Quick 点击登录-------------------------");
    // A repeated login skips the plug-in and announces the stored user again.
    if (loginSuccess)
        Dispatch(SDKEvent::Login);
    else
        Plugin().Login();
}

void QuickBaseSDK::onLoginSuccess(const engine::platform::ChannelUser& user) {
    userInfo = user;
    // The uid goes with a token here: both are masked.
    QuickSDKManager::WhiteDebug("----------登录成功-----uid：" + SecretText::Mask(user.uid) + "-----userName:" +
                                user.userName + "----token: " + SecretText::Mask(user.token) + "---");
    if (!loginSuccess) {
        loginSuccess = true;
        Dispatch(SDKEvent::Login);
    } else {
        Dispatch(SDKEvent::Logout);
    }
}

void QuickBaseSDK::onSwitchAccountSuccess(const engine::platform::ChannelUser& user) {
    userInfo = user;
    Dispatch(SDKEvent::Logout);
    Dispatch(SDKEvent::Login);
}

void QuickBaseSDK::Logout() {
    Plugin().HideToolBar();
    Plugin().Logout();
}

void QuickBaseSDK::onLogoutSuccess() {
    loginSuccess = false;
    QuickSDKManager::WhiteDebug("-----------------------------Quick 退出登录成功-------------------------");
    Dispatch(SDKEvent::Logout);
}

void QuickBaseSDK::onSucceed(const std::string& infos) { Dispatch(SDKEvent::CallFunSucces, infos); }

void QuickBaseSDK::ExitGame() {
    if (Plugin().IsChannelHasExitDialog()) {
        QuickSDKManager::WhiteDebug("渠道自带退出");
        SDKExit();
    } else {
        engine::Log::Error("渠道没有退出，使用游戏退出");
        Dispatch(SDKEvent::ExitGame);
    }
}

void QuickBaseSDK::SDKExit() {
    QuickSDKManager::WhiteDebug("调用退出----------------------------------------");
    Plugin().Exit();
}

void QuickBaseSDK::onExitSuccess() { Plugin().ExitGame(); }

void QuickBaseSDK::SubmitData(int subType, const std::vector<std::string>& a) {
    auto at = [&a](size_t i) { return i < a.size() ? a[i] : std::string(); };
    // roleId, roleLevel, roleName, partyName, serviceId, serviceName, vipLevel, balance,
    // createTime, gender, power, partyId, professId, profession, pRoleId, pRoleName, friendList
    engine::platform::ChannelRole& r = gameRoleInfo;
    r.roleId = at(0);
    r.roleLevel = at(1);
    r.roleName = at(2);
    r.partyName = at(3);
    r.serverId = at(4);
    r.serverName = at(5);
    r.vipLevel = at(6);
    r.roleBalance = OrDefault(at(7), "0");
    r.roleCreateTime = OrDefault(at(8), "0");
    r.gender = OrDefault(at(9), "0");
    r.power = OrDefault(at(10), "0");
    r.partyId = OrDefault(at(11), "0");
    r.professionId = OrDefault(at(12), "0");
    r.profession = OrDefault(at(13), "0");
    r.partyRoleId = OrDefault(at(14), "0");
    r.partyRoleName = OrDefault(at(15), "0");
    r.friendList = OrDefault(at(16), "无");
    switch (subType) {
        case 1: Plugin().EnterGame(r); break;
        case 2: Plugin().UpdateRole(r); break;
        case 3: Plugin().CreateRole(r); break;
        default: break;
    }
}

void QuickBaseSDK::Purchase(const std::string& goodsID, const std::string& goodsName, const std::string& amount,
                            const std::string& count, const std::string& cpOrderID, const std::string& goodsDesc,
                            const std::string& extrasParams) {
    engine::platform::ChannelOrder order;
    order.amount = ParseDouble(amount, "amount");
    order.count = ParseInt(count, "count");
    QuickSDKManager::WhiteDebug("goodsID:" + goodsID + ",goodsName:" + goodsName + ",amount:" + amount +
                                ",count:" + count + ",cpOrderID:" + cpOrderID + ",goodsDesc:" + goodsDesc +
                                ",extrasParams:" + extrasParams);
    order.goodsId = goodsID;
    order.goodsName = goodsName;
    order.goodsDesc = goodsDesc;
    order.cpOrderId = GetOrderID(cpOrderID);
    order.callbackUrl = GetCallbackUrl();
    order.extrasParams = extrasParams;
    Plugin().Pay(order, gameRoleInfo);
}

std::string QuickBaseSDK::GetLoginUrl() {
    // Trailing slashes are cut so that the joined path has a single one: "host//" gives
    // "host/newQuick/login".
    std::string base = runtime().GetSettings().Get("build.login_server");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/newQuick/login";
}

std::string QuickBaseSDK::GetProductKey() { return runtime().GetSettings().Get("build.product_key"); }

std::string QuickBaseSDK::GetChannel() { return std::to_string(Plugin().GetChannelType()); }

engine::http::WWWForm QuickBaseSDK::GetForm() {
    const std::string channel = GetChannel(), source = GetSource(), productKey = GetProductKey();
    engine::http::WWWForm form;
    form.AddField("openid", userInfo.uid);
    form.AddField("token", userInfo.token);
    form.AddField("channel", channel);
    form.AddField("source", source);
    form.AddField("system", "Android");
    form.AddField("Product_Key", productKey);
    // The openid goes with the token: masked like it.
    QuickSDKManager::WhiteDebug("发送运维登录数据： openid:" + SecretText::Mask(userInfo.uid) +
                                ",token:" + SecretText::Mask(userInfo.token) + ",channel:" + channel +
                                ",source:" + source + ",Product_Key:" + SecretText::Mask(productKey));
    return form;
}

}  // namespace vandra::sdk
