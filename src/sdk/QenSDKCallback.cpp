#include "sdk/QenSDKCallback.h"

#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "core/LuaCall.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "sdk/QenSDKManager.h"
#include "sdk/QuickSDKCallback.h"
#include "sdk/SDKEvent.h"
#include "sdk/SecretText.h"

namespace vandra::sdk {

void QenSDKCallback::Awake() {
    RegisterInvoke("AfterInit", [this] { AfterInit(); });
}

void QenSDKCallback::Start() {
    core::Events* bus = core::Events::msInst;
    if (!bus) return;
    bus->AddEventListener(SDKEvent::Init, core::GameEventCallBack(this, &QenSDKCallback::OnInit), this);
    bus->AddEventListener(SDKEvent::Login, core::GameEventCallBack(this, &QenSDKCallback::OnLogin), this);
    bus->AddEventListener(SDKEvent::Logout, core::GameEventCallBack(this, &QenSDKCallback::OnLogout), this);
    bus->AddEventListener(SDKEvent::ExitGame, core::GameEventCallBack(this, &QenSDKCallback::OnExitGame), this);
}

void QenSDKCallback::OnDestroy() {
    if (core::Events::msInst) core::Events::msInst->RemoveEventListener(this);
}

void QenSDKCallback::OnInit(const std::any&) { Invoke("AfterInit", 0.1); }

void QenSDKCallback::AfterInit() {
    loginTime = runtime().GetTime().realtimeSinceStartup;
    // If the bridge is already logged in, it sends the Login event at once instead of opening the
    // SDK's login.
    if (QenSDKManager::mInst) QenSDKManager::mInst->SDKServiceLogin();
}

void QenSDKCallback::OnLogin(const std::any&) { Verify(); }

void QenSDKCallback::Verify() {
    auto* manager = QenSDKManager::mInst.get();
    if (!manager) return;
    std::string url = manager->GetLoginUrl();
    auto form = manager->GetForm();
    auto done = [](const std::string& text) {
        auto* m = QenSDKManager::mInst.get();
        std::string info = m ? m->GetInitInfo() : "";
        std::string shown = m && m->baseSDK ? m->baseSDK->GetInitInfo(true) : "";
        engine::Log::Error("DATA --> " + SecretText::MaskTokens(text) + "  InitInfo --> " + shown);
        core::LuaCall::CallFunction("Game.SDKLogin", text, info);
    };
    auto failed = [url](const std::string& error) {
        engine::Log::Warning("LoginServer.wwwRequst,error=" + error + ",url=" + url);
    };
    StartCoroutine(QuickSDKCallback::PostLogin(runtime(), url, std::move(form), done, failed));
}

void QenSDKCallback::OnLogout(const std::any& payload) {
    const std::string text = PayloadText(payload);
    engine::Log::Error("SDKServiceLogout_Callback " + text);
    if (text.empty()) return;
    core::LuaCall::CallFunction("Game.LoginOut", text);
    if (text == "IsChangeUser") {
        Verify();
    } else if (text == "LoginOut" && QenSDKManager::mInst && QenSDKManager::mInst->GetChannelId() != 20018) {
        AfterInit();
    }
}

void QenSDKCallback::OnExitGame(const std::any&) { core::LuaCall::CallFunction("Game.SDKServiceExitGame"); }

}  // namespace vandra::sdk
