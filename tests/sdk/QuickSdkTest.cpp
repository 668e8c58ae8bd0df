// The channel-aggregator bridge as the scripts and the stand-in plug-in drive it, with the
// login verification against the devserver on loopback.
#include <gtest/gtest.h>

#include "SdkWorld.h"
#include "engine/platform/ChannelPlugin.h"
#include "sdk/QuickSDKCallback.h"
#include "sdk/QuickSDKManager.h"
#include "sdk/SDKEvent.h"
#include "uibridge/PackageManager.h"
#include "uibridge/bindings.h"

namespace {

using vandra::sdk::QuickSDKManager;

struct QuickWorld : sdktest::SdkWorld {
    explicit QuickWorld(devserver::Settings s = {}, int channel = 0) : SdkWorld(std::move(s)) {
        rt.GetSettings().Set("channel.id", std::to_string(channel));
        game->AddComponent<QuickSDKManager>();
        game->AddComponent<vandra::sdk::QuickSDKCallback>();
        Frames(1);  // Start: the bridge object, the listeners
        host->DoString(R"(
          events = {}
          sdk = QuickSDKManager.mInst
        )");
        for (const char* e : {"SDK_Init", "SDK_Login", "SDK_LoginOut", "SDK_ExitGame"})
            vandra::core::Events::msInst->AddEventListener(
                e,
                vandra::core::GameEventCallBack(this, e,
                                                [this, e](const std::any&) { events += std::string(e) + ";"; }),
                this);
    }
    vandra::engine::platform::StandInChannelPlugin& plugin() {
        return static_cast<vandra::engine::platform::StandInChannelPlugin&>(
            vandra::engine::platform::ChannelPlugin::Of(rt));
    }
    void Init() {
        host->DoString("sdk:SDKServiceCheck() sdk:SDKServiceQuickInit()");
        Frames(4);
    }
    std::string events;
};

TEST(QuickSdkTest, LoginBeforeInitDoesNothing) {
    QuickWorld w;
    w.host->DoString("sdk:SDKServiceLogin()");
    w.Frames(5);
    // An empty list shows that the manager itself stops the login, before the plug-in is asked.
    EXPECT_TRUE(w.plugin().calls.empty());
    EXPECT_EQ(w.events, "");
}

TEST(QuickSdkTest, LoginIsVerifiedAtTheEndpointAndTheAnswerGoesToTheScripts) {
    QuickWorld w;
    ASSERT_NE(w.rt.Find("QuickPlatformSDK"), nullptr);
    w.Init();
    EXPECT_EQ(w.events, "SDK_Init;");
    w.host->DoString("sdk:SDKServiceLogin()");
    ASSERT_TRUE(w.Until([&] { return !w.Calls().empty(); }));
    EXPECT_EQ(w.Calls(), std::string("SDKLogin|") + R"({"code":0,"msg":"ok","channel":"quick"})");
    EXPECT_EQ(w.events, "SDK_Init;SDK_Login;");
    auto requests = w.server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/newQuick/login");
    auto form = requests[0].form;
    EXPECT_EQ(form["openid"], "uid-4242-4242");
    EXPECT_EQ(form["token"], "tok-SECRET-0123456789");
    EXPECT_EQ(form["channel"], "0");
    EXPECT_EQ(form["source"], "");
    EXPECT_EQ(form["system"], "Android");
    EXPECT_EQ(form["Product_Key"], "87654321");
    EXPECT_TRUE(w.log.Contains("打印：----------登录成功-----uid："));
    w.ExpectNoSecretsLogged();
}

// Scripts get the verification form as the engine's form: they read its fields in order and
// can post it themselves through the UI facade's web requests.
TEST(QuickSdkTest, GetFormGivesAFormScriptsCanReadAndPost) {
    QuickWorld w;
    w.host->DoString("before = sdk:GetForm() == nil");  // no login yet, but the bridge is there
    EXPECT_FALSE(w.host->GetGlobal("before").AsBool());
    w.Init();
    w.host->DoString("sdk:SDKServiceLogin()");
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 1; }));
    w.game->AddComponent<vandra::uibridge::PackageManager>();
    vandra::uibridge::registerUibridgeBindings(*w.host);
    w.host->DoString(R"(
      form = sdk:GetForm()
      local names = {}
      for i, f in ipairs(form.fields) do names[i] = f[1] end
      order = table.concat(names, ",")
      system, token = form:GetField("system"), form:GetField("token")
      answers = {}
      local pm = PackageManager.mInst
      pm:GetWebRequest_Text(sdk:GetLoginUrl(), form, function(t) answers[#answers + 1] = "text:" .. t end,
                            function(e) answers[#answers + 1] = "error" end, 5)
      pm:GetWebRequest_Image(sdk:GetLoginUrl(), form, function() answers[#answers + 1] = "picture" end,
                             function() answers[#answers + 1] = "not a picture" end, 5)
    )");
    EXPECT_EQ(w.host->GetGlobal("order").AsString(), "openid,token,channel,source,system,Product_Key");
    EXPECT_EQ(w.host->GetGlobal("system").AsString(), "Android");
    EXPECT_EQ(w.host->GetGlobal("token").AsString(), "tok-SECRET-0123456789");
    ASSERT_TRUE(w.Until([&] {
        w.host->DoString("count = #answers");
        return w.host->GetGlobal("count").AsNumber() == 2;
    }));
    EXPECT_EQ(w.server->CountRequests("/newQuick/login"), 3u);
    for (const auto& r : w.server->Requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.form.at("openid"), "uid-4242-4242");
        EXPECT_EQ(r.form.at("Product_Key"), "87654321");
    }
    w.host->DoString("table.sort(answers) got = table.concat(answers, '|')");
    EXPECT_EQ(w.host->GetGlobal("got").AsString(), R"(not a picture|text:{"code":0,"msg":"ok","channel":"quick"})");
    w.ExpectNoSecretsLogged();
}

TEST(QuickSdkTest, RefusedVerificationCallsNothing) {
    devserver::Settings s;
    s.loginRefuse = true;
    QuickWorld w(s);
    w.Init();
    w.host->DoString("sdk:SDKServiceLogin()");
    ASSERT_TRUE(w.Until([&] { return w.server->CountRequests("/newQuick/login") == 1; }));
    // The server has seen the request, but its answer may still be on the way. The extra frames
    // give it time to arrive; without them an empty Calls would prove little.
    w.Frames(30);
    EXPECT_EQ(w.Calls(), "");
}

TEST(QuickSdkTest, RepeatedLoginAndAccountSwitchOrders) {
    QuickWorld w;
    w.Init();
    w.host->DoString("sdk:SDKServiceLogin()");
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 1; }));
    // Changes who the plug-in reports next, so the stored record can be told apart from the first
    // one.
    w.plugin().user = {"second-uid", "second", "tok-SECRET-second"};
    w.plugin().Login();  // the channel reports a second login without a logout
    w.Frames(5);
    // The second login is announced as a logout, not as another SDK_Login. The new record is kept
    // until the scripts ask to log in again.
    EXPECT_EQ(w.events, "SDK_Init;SDK_Login;SDK_LoginOut;");
    const size_t pluginCalls = w.plugin().calls.size();
    w.host->DoString("sdk:SDKServiceLogin()");  // verifies the stored record at once
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 2; }));
    // An unchanged count shows that the stored record was used and the plug-in was not asked for
    // another login.
    EXPECT_EQ(w.plugin().calls.size(), pluginCalls);
    EXPECT_EQ(w.events, "SDK_Init;SDK_Login;SDK_LoginOut;SDK_Login;");
    EXPECT_EQ(w.server->Requests().back().form["openid"], "second-uid");
    w.events.clear();
    w.plugin().SwitchAccount({"third-uid", "third", "tok-SECRET-third"});
    w.Frames(5);
    // A switch of account raises both events by itself, logout first, so the scripts need not ask
    // for the new login.
    EXPECT_EQ(w.events, "SDK_LoginOut;SDK_Login;");
    EXPECT_TRUE(QuickSDKManager::mInst->IsLoginSuccess());
    w.ExpectNoSecretsLogged();
}

TEST(QuickSdkTest, LogoutHidesTheToolbarAndTellsTheScripts) {
    QuickWorld w;
    w.Init();
    w.host->DoString("sdk:SDKServiceLogin()");
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 1; }));
    w.host->DoString("calls = {} sdk:SDKServiceLogout()");
    w.Frames(5);
    auto& calls = w.plugin().calls;
    // Also keeps size() - 2 below from wrapping around, as the size is unsigned.
    ASSERT_GE(calls.size(), 2u);
    // The toolbar has to go before the logout, so the order of the last two calls matters.
    EXPECT_EQ(calls[calls.size() - 2], "hideToolBar");
    EXPECT_EQ(calls.back(), "logout");
    EXPECT_EQ(w.Calls(), "LoginOut|");
    EXPECT_FALSE(QuickSDKManager::mInst->IsLoginSuccess());
}

TEST(QuickSdkTest, ExitWithAndWithoutTheChannelsDialog) {
    {
        QuickWorld w;  // no dialog of its own: the game exits
        w.host->DoString("sdk:SDKServiceExitGame()");
        EXPECT_EQ(w.Calls(), "SDKServiceExitGame");
        EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "渠道没有退出，使用游戏退出"));
    }
    {
        QuickWorld w;
        w.plugin().exitDialog = true;
        w.host->DoString("sdk:SDKServiceExitGame()");
        EXPECT_TRUE(w.log.Contains("打印：渠道自带退出"));
        EXPECT_FALSE(w.rt.QuitRequested());
        w.Frames(5);  // the channel's dialog confirmed: the plug-in ends the game
        EXPECT_EQ(w.plugin().calls.back(), "exitGame");
        EXPECT_TRUE(w.rt.QuitRequested());
        EXPECT_EQ(w.Calls(), "");
    }
}

TEST(QuickSdkTest, DebugLinesOnlyWithoutAChannel) {
    QuickWorld w({}, 15);
    w.Init();
    w.host->DoString("sdk:SDKServiceLogin() sdk:WhiteDebug('hello') sdk:SDKServiceExitGame()");
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 1; }));
    // With channel 15 the lines with this prefix are left out, even the one the script asks for
    // through WhiteDebug. The exit message is still logged, since it does not carry the prefix.
    EXPECT_FALSE(w.log.Contains("打印："));
    EXPECT_TRUE(w.log.Contains("渠道没有退出，使用游戏退出"));
    EXPECT_EQ(w.server->Requests().at(0).form["channel"], "15");
}

TEST(QuickSdkTest, RoleRecordDefaultsAndPurchases) {
    QuickWorld w;
    w.host->DoString(R"(sdk:SDKSubmitData(1, "r1", "5", "", "guild", "s1", "Server 1", "2", "", "100"))");
    auto& role = w.plugin().lastRole;
    EXPECT_EQ(w.plugin().calls.back(), "enterGame");
    EXPECT_EQ(role.roleBalance, "0");
    EXPECT_EQ(role.friendList, "无");
    EXPECT_EQ(role.roleName, "");
    EXPECT_EQ(role.roleCreateTime, "100");
    EXPECT_EQ(role.gender, "0");
    const size_t sent = w.plugin().calls.size();
    w.host->DoString(
        R"(sdk:SDKSubmitData(4, "r4", "9", "Hero", "g", "s4", "S4", "3", "77", "1", "1", "1", "1", "1", "1", "1", "1", "friends"))");
    EXPECT_EQ(w.plugin().calls.size(), sent);  // kept, not sent
    w.host->DoString(R"(sdk:SDKServicePurchase("g1", "Gems", "6.5", "2", "order-1", "desc", "x"))");
    EXPECT_EQ(w.plugin().calls.back(), "pay");
    EXPECT_EQ(w.plugin().lastRole.roleId, "r4");
    EXPECT_EQ(w.plugin().lastRole.friendList, "friends");
    EXPECT_DOUBLE_EQ(w.plugin().lastOrder.amount, 6.5);
    EXPECT_EQ(w.plugin().lastOrder.count, 2);
    EXPECT_EQ(w.plugin().lastOrder.cpOrderId, "order-1");
    EXPECT_EQ(w.plugin().lastOrder.callbackUrl, "");
    // An amount that is no number ends the call; nothing goes to the plug-in.
    const size_t before = w.plugin().calls.size();
    try {
        w.host->DoString(R"(sdk:SDKServicePurchase("g1", "Gems", "lots", "1", "o2", "d", ""))");
        ADD_FAILURE() << "a bad amount was accepted";
    } catch (const vandra::script::Error& e) {
        EXPECT_NE(e.message().find("amount is not a number"), std::string::npos) << e.message();
    }
    EXPECT_EQ(w.plugin().calls.size(), before);
}

TEST(QuickSdkTest, FunctionSuccessReachesTheScripts) {
    QuickWorld w;
    w.plugin().functions = {105};
    w.plugin().functionResult = "realname:ok";
    // Only 105 is in the plug-in's list, so the call with 101 must add nothing: the scripts get
    // exactly one success.
    w.host->DoString("supported = sdk:IsFunctionSupported(105) sdk:CallFunction(105) sdk:CallFunction(101)");
    w.Frames(5);
    EXPECT_TRUE(w.host->GetGlobal("supported").AsBool());
    EXPECT_EQ(w.Calls(), "SDKCallFunSuccess|realname:ok");
    EXPECT_TRUE(w.log.Contains("打印：调用指定方法回包： realname:ok"));
}

}  // namespace
