#include "sdk/QuickSDKCallback.h"

#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "core/LuaCall.h"
#include "engine/http/Http.h"
#include "engine/Runtime.h"
#include "sdk/QuickSDKManager.h"
#include "sdk/SDKEvent.h"
#include "sdk/SecretText.h"

namespace vandra::sdk {

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so an empty or
// foreign payload ends as "", as does a null const char*.
std::string PayloadText(const std::any& payload) {
    if (auto* s = std::any_cast<std::string>(&payload)) return *s;
    if (auto* c = std::any_cast<const char*>(&payload)) return *c ? *c : "";
    return "";
}

void QuickSDKCallback::Awake() {
    RegisterInvoke("InitDelay", [this] { initTime = runtime().GetTime().realtimeSinceStartup; });
}

void QuickSDKCallback::Start() {
    core::Events* bus = core::Events::msInst;
    if (!bus) return;
    bus->AddEventListener(SDKEvent::Init, core::GameEventCallBack(this, &QuickSDKCallback::OnInit), this);
    bus->AddEventListener(SDKEvent::Login, core::GameEventCallBack(this, &QuickSDKCallback::OnLogin), this);
    bus->AddEventListener(SDKEvent::Logout, core::GameEventCallBack(this, &QuickSDKCallback::OnLogout), this);
    bus->AddEventListener(SDKEvent::ExitGame, core::GameEventCallBack(this, &QuickSDKCallback::OnExitGame), this);
    bus->AddEventListener(SDKEvent::CallFunSucces, core::GameEventCallBack(this, &QuickSDKCallback::OnCallFunSucces),
                          this);
}

void QuickSDKCallback::OnDestroy() {
    if (core::Events::msInst) core::Events::msInst->RemoveEventListener(this);
}

void QuickSDKCallback::OnInit(const std::any&) { Invoke("InitDelay", 2.0); }

void QuickSDKCallback::OnLogin(const std::any&) {
    auto* manager = QuickSDKManager::mInst.get();
    if (!manager) return;
    std::string url = manager->GetLoginUrl();
    auto form = manager->GetForm();
    StartCoroutine(PostLogin(runtime(), std::move(url), std::move(form), [](const std::string& text) {
        QuickSDKManager::WhiteDebug(SecretText::MaskTokens(text));
        core::LuaCall::CallFunction("Game.SDKLogin", text);
    }));
}

void QuickSDKCallback::OnLogout(const std::any& payload) {
    QuickSDKManager::WhiteDebug("退出登录回调  OnServiceLogout_Callback");
    core::LuaCall::CallFunction("Game.LoginOut", PayloadText(payload));
}

void QuickSDKCallback::OnExitGame(const std::any&) { core::LuaCall::CallFunction("Game.SDKServiceExitGame"); }

void QuickSDKCallback::OnCallFunSucces(const std::any& payload) {
    std::string text = PayloadText(payload);
    QuickSDKManager::WhiteDebug("调用指定方法回包： " + text);
    core::LuaCall::CallFunction("Game.SDKCallFunSuccess", text);
}

void QuickSDKCallback::OnCallFunSuccess(const std::string& infos) {
    core::LuaCall::CallFunction("Game.OnCallFunSuccess", infos);
}

engine::Task QuickSDKCallback::PostLogin(engine::Runtime& runtime, std::string url,
                                         std::shared_ptr<engine::http::WWWForm> form,
                                         std::function<void(const std::string&)> done,
                                         std::function<void(const std::string&)> failed) {
    engine::http::HttpOptions options;
    options.allowLocal = false;  // the login endpoint is a web server, never a file
    auto request = engine::http::Http::Of(runtime).PostForm(
        url, form ? form->fields() : engine::http::WWWForm().fields(), options);
    auto finished = [request] { return request->IsDone(); };
    co_await engine::WaitUntil{finished};
    if (!request->Error().empty()) {
        if (failed) failed(request->Error());
        co_return;
    }
    std::string text = request->Body();
    request.reset();
    done(text);
}

}  // namespace vandra::sdk
