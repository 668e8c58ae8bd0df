// The maker's bridge driven through the stand-in activity, with the portal login
// verification against the devserver on loopback.
#include <gtest/gtest.h>

#include "SdkWorld.h"
#include "engine/platform/AndroidActivity.h"
#include "sdk/QenBaseSDK.h"
#include "sdk/QenSDKCallback.h"
#include "sdk/QenSDKManager.h"

namespace {

using vandra::sdk::QenBaseSDK;
using vandra::sdk::QenSDKManager;

struct QenWorld : sdktest::SdkWorld {
    explicit QenWorld(devserver::Settings s = {},
                      vandra::engine::PlatformKind kind = vandra::engine::PlatformKind::Android)
        : SdkWorld(std::move(s)) {
        rt.GetPlatform().kind = kind;
        game->AddComponent<QenSDKManager>();
        game->AddComponent<vandra::sdk::QenSDKCallback>();
        Frames(1);
        for (const char* e : {"SDK_Init", "SDK_Login", "SDK_LoginOut", "SDK_ExitGame"})
            vandra::core::Events::msInst->AddEventListener(
                e,
                vandra::core::GameEventCallBack(this, e,
                                                [this, e](const std::any& p) {
                                                    events += std::string(e);
                                                    if (auto* s = std::any_cast<std::string>(&p); s && !s->empty())
                                                        events += "(" + *s + ")";
                                                    events += ";";
                                                }),
                this);
    }
    vandra::engine::platform::StandInActivity& activity() {
        return static_cast<vandra::engine::platform::StandInActivity&>(
            vandra::engine::platform::AndroidActivity::Current(rt));
    }
    QenBaseSDK& bridge() { return *QenSDKManager::mInst->baseSDK; }
    std::string events;
};

TEST(QenSdkTest, InitLoginAndVerificationEndInSDKLoginWithTheInitInfo) {
    QenWorld w;
    ASSERT_NE(w.rt.Find("QenSDKPlatform"), nullptr);
    QenSDKManager::mInst->SDKServiceInit();
    w.Until([&] { return !w.Calls().empty(); });
    EXPECT_EQ(w.events, "SDK_Init;SDK_Login;");
    const std::string info = w.bridge().GetInitInfo();
    EXPECT_EQ(info, ",act-SECRET-9876543210,open-5151-5151,,player,,,,");
    EXPECT_EQ(w.Calls(), std::string("SDKLogin|") + R"({"code":0,"msg":"ok","channel":"portal"})" + "|" + info);
    auto& calls = w.activity().calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "init");
    EXPECT_EQ(std::get<std::string>(calls[0].args[0]), "QenSDKPlatform");
    EXPECT_EQ(calls[1].method, "setUserCallback");
    EXPECT_EQ(std::get<std::string>(calls[1].args[1]), "SDKServiceUser_Callback");
    EXPECT_EQ(calls[2].method, "login");
    auto r = w.server->Requests().back();
    EXPECT_EQ(r.path, "/newPortal/login");
    EXPECT_EQ(r.form["token"], "act-SECRET-9876543210");
    EXPECT_EQ(r.form["openId"], "open-5151-5151");
    std::string names;
    const auto form = QenSDKManager::mInst->GetForm();
    for (const auto& [name, value] : form->fields()) names += name + ",";
    EXPECT_EQ(names, "appId,packageId,token,openId,exInfo,");
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "DATA --> "));
    w.ExpectNoSecretsLogged();
}

TEST(QenSdkTest, AccountChangeRepeatsTheVerificationAndLogoutReopensTheLogin) {
    QenWorld w;
    QenSDKManager::mInst->SDKServiceInit();
    ASSERT_TRUE(w.Until([&] { return w.Logins() == 1; }));
    // Empties the script's record so that Logins counts from zero again. The server's count is not
    // reset, so below two requests go with one login.
    w.host->DoString("calls = {}");
    w.activity().SendUserAnswer(R"({"code":0,"message":"","data":{"appId":"a","token":"t2-SECRET","openId":"o2",)"
                                R"("exInfo":"e","userName":"two","packageId":"p","channelId":7,"customData":"c"}})");
    ASSERT_TRUE(w.Until([&] { return w.server->CountRequests("/newPortal/login") == 2 && w.Logins() == 1; }));
    EXPECT_EQ(w.bridge().channelId, "7");  // a number as its decimal text
    EXPECT_NE(w.events.find("SDK_LoginOut(IsChangeUser);"), std::string::npos) << w.events;
    // Searching backwards from position 0 makes this a prefix test: the scripts must hear of the
    // logout before the login of the new account.
    EXPECT_EQ(w.Calls().rfind("LoginOut|IsChangeUser", 0), 0u) << w.Calls();

    // The last call before the logout may itself be a login, so the name alone would prove
    // nothing; the count must grow as well.
    const size_t logins = w.activity().calls.size();
    w.activity().SendUserAnswer(R"({"code":2,"message":"bye","data":{}})");
    w.Frames(5);
    EXPECT_FALSE(w.bridge().isLogin);
    EXPECT_EQ(w.activity().calls.back().method, "login");  // reopened at once
    EXPECT_GT(w.activity().calls.size(), logins);
}

TEST(QenSdkTest, LogoutOnChannel20018DoesNotReopenTheLogin) {
    QenWorld w;
    // Set before initialising, so the channel is already in place when the bridge starts up.
    w.activity().channelId = 20018;
    QenSDKManager::mInst->SDKServiceInit();
    w.Until([&] { return w.bridge().isLogin; });
    const size_t calls = w.activity().calls.size();
    w.activity().SendUserAnswer(R"({"code":2,"message":"bye","data":{}})");
    w.Frames(5);
    EXPECT_NE(w.Calls().find("LoginOut|LoginOut"), std::string::npos);
    ASSERT_GE(w.activity().calls.size(), calls);
    // Looks just at calls made after the logout, because the first login is legitimately in the
    // list.
    for (size_t i = calls; i < w.activity().calls.size(); ++i) EXPECT_NE(w.activity().calls[i].method, "login");
}

TEST(QenSdkTest, RefusedVerificationWarnsAndCallsNothing) {
    devserver::Settings s;
    s.loginRefuse = true;
    QenWorld w(s);
    QenSDKManager::mInst->SDKServiceInit();
    w.Until([&] { return w.log.Contains("LoginServer.wwwRequst,error="); });
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Warning, ",url=" + w.server->BaseUrl() + "newPortal/login"));
    EXPECT_EQ(w.Calls(), "");
}

struct BadAnswer {
    const char* name;
    std::string json;
};

class QenBadUserAnswer : public ::testing::TestWithParam<BadAnswer> {};

#define kFullData \
    R"("data":{"appId":"a","token":"t","openId":"o","exInfo":"e","userName":"u","packageId":"p","channelId":"c","customData":"d"}})"

TEST_P(QenBadUserAnswer, IsLoggedAndDispatchesNothing) {
    QenWorld w;
    auto& b = w.bridge();
    b.SDKServiceUser_Callback(GetParam().json);
    EXPECT_EQ(w.events, "");
    EXPECT_FALSE(b.isLogin);
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "sdk: SDKServiceUser_Callback answer dropped: "));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QenBadUserAnswer,
    ::testing::Values(BadAnswer{"notJson", "{code: 0"}, BadAnswer{"array", "[0]"},
                      BadAnswer{"noCode", R"({"message":"","data":{}})"},
                      BadAnswer{"codeText", R"({"code":"0","message":"","data":{}})"},
                      BadAnswer{"noData", R"({"code":0,"message":""})"},
                      BadAnswer{"dataNotObject", R"({"code":0,"message":"","data":5})"},
                      BadAnswer{"missingKey", R"({"code":0,"message":"","data":{"appId":"a","token":"t"}})"},
                      BadAnswer{"keyWrongType", R"({"code":0,"message":"","data":{"appId":[1]}})"},
                      BadAnswer{"huge", std::string(2 << 20, ' ')},
                      // codes out of range are refused, never narrowed (4294967296 would read as 0)
                      BadAnswer{"codeOver32Bits", R"({"code":4294967296,"message":"",)" kFullData},
                      BadAnswer{"codeUnder32Bits", R"({"code":-4294967296,"message":"",)" kFullData},
                      BadAnswer{"codeOver64Bits", R"({"code":18446744073709551616,"message":"",)" kFullData}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QenSdkTest, OutOfRangeCodeIsNamedAndLargeValuesStayExact) {
    QenWorld w;
    w.bridge().SDKServiceUser_Callback(R"({"code":4294967296,"message":"",)" kFullData);
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "\"code\" 4294967296 is out of range"));
    w.bridge().SDKServiceUser_Callback(R"({"code":0,"message":"","data":{"appId":18446744073709551615,"token":"t",)"
                                       R"("openId":-9223372036854775808,"exInfo":"","userName":"","packageId":"",)"
                                       R"("channelId":1.5,"customData":""}})");
    EXPECT_EQ(w.bridge().appId, "18446744073709551615");
    EXPECT_EQ(w.bridge().userId, "-9223372036854775808");
    EXPECT_EQ(w.bridge().channelId, "1.5");
    EXPECT_EQ(w.events, "SDK_Login;");
}

TEST(QenSdkTest, PartlyReadAnswerKeepsWhatWasCopied) {
    QenWorld w;
    // openId is missing, so reading stops after appId and token. Members are copied as they are
    // read and not rolled back, so appId keeps its new value although the login does not count.
    w.bridge().SDKServiceUser_Callback(R"({"code":0,"message":"","data":{"appId":"kept","token":"t-SECRET"}})");
    EXPECT_EQ(w.bridge().appId, "kept");
    EXPECT_FALSE(w.bridge().isLogin);
    w.ExpectNoSecretsLogged();
    EXPECT_FALSE(w.log.Contains("t-SECRET"));
}

TEST(QenSdkTest, PurchasesBuildTheOrderRecord) {
    struct Price {
        const char* price;
        int total;
    };
    QenWorld w;
    vandra::engine::LogCapture log;
    QenSDKManager::mInst->SDKServicePurchase("r1", "6", "Gems", "9");
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "openId value or null : "));
    EXPECT_TRUE(w.activity().calls.empty());
    QenSDKManager::mInst->SetOpenId("me");
    for (Price p : {Price{"6", 600}, Price{"6.5", 100}, Price{"", 100}, Price{"abc", 100},
                    Price{"21474836", 2147483600}, Price{"-21474836", -2147483600}}) {
        QenSDKManager::mInst->SDKServicePurchase("r1_appstore", p.price, "Gems", "9");
        const auto& call = w.activity().calls.back();
        ASSERT_EQ(call.method, "pay");
        const std::string json = std::get<std::string>(call.args[2]);
        EXPECT_NE(json.find("\"totalPrice\":\"" + std::to_string(p.total) + "\""), std::string::npos) << json;
        EXPECT_NE(json.find(R"("orderId":"r1_appstore")"), std::string::npos) << "Android keeps the id: " << json;
        EXPECT_NE(json.find(R"("goodsId":"1")"), std::string::npos);
        EXPECT_NE(json.find(R"("currency":"\u996D\u5361")"), std::string::npos);
    }
    EXPECT_TRUE(log.Contains("发起交易： OrderId: r1_appstore CustomData: "));

    // A whole price whose total does not fit the order record is refused, not wrapped.
    const size_t paid = w.activity().calls.size();
    for (const char* price : {"21474837", "-21474837", "99999999999", "99999999999999999999"}) {
        QenSDKManager::mInst->SDKServicePurchase("r9", price, "Gems", "9");
        EXPECT_TRUE(
            log.Contains(vandra::engine::LogLevel::Error, std::string("sdk: SDKServicePurchase refused: GetTotalPrice: "
                                                                      "the price ") +
                                                              price + " gives a total price out of range"));
    }
    EXPECT_EQ(w.activity().calls.size(), paid);
    EXPECT_FALSE(log.Contains("OrderId: r9"));
}

TEST(QenSdkTest, IPhoneAppStoreOrdersAndTheGuopanGoodsId) {
    QenWorld w({}, vandra::engine::PlatformKind::IPhone);
    auto& guopan = w.rt.CreateObject("QenGuopan").AddComponent<vandra::sdk::QenGuopanSDK>();
    w.Frames(1);
    QenSDKManager::mInst->UseBridge(guopan);
    QenSDKManager::mInst->SetOpenId("me");
    QenSDKManager::mInst->SDKServicePurchase("r2_appstore", "1", "Gems", "42");
    std::string json = std::get<std::string>(w.activity().calls.back().args[2]);
    EXPECT_NE(json.find(R"("orderId":"r2","goodsId":"42")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("customData":"appstore")"), std::string::npos) << json;
    QenSDKManager::mInst->SDKServicePurchase("r3", "1", "Gems", "not a number");
    json = std::get<std::string>(w.activity().calls.back().args[2]);
    EXPECT_NE(json.find(R"("goodsId":"0")"), std::string::npos) << json;
}

TEST(QenSdkTest, ChannelIdOnWindowsAndExitAnswers) {
    QenWorld w({}, vandra::engine::PlatformKind::Other);
    EXPECT_EQ(QenSDKManager::mInst->GetChannelId(), 0);
    EXPECT_TRUE(w.activity().calls.empty());  // the SDK was not asked

    QenSDKManager::mInst->SDKServiceExit();
    w.Frames(5);  // the stand-in answers 1: the game shows its own exit
    EXPECT_EQ(w.Calls(), "SDKServiceExitGame");
    w.activity().exitCode = 0;
    QenSDKManager::mInst->SDKServiceExit();
    w.Frames(5);
    EXPECT_EQ(w.activity().calls.back().method, "releaseResource");
    EXPECT_TRUE(w.rt.QuitRequested());
}

TEST(QenSdkTest, EmptyLogoutPayloadIsIgnoredAndRoleDataIsSent) {
    QenWorld w;
    vandra::core::Events::msInst->DispatchEvent("SDK_LoginOut", std::any(std::string()));
    EXPECT_EQ(w.Calls(), "");
    QenSDKManager::mInst->SDKServiceSubmitData("u", "r", "Hero", "12", "x", "Zone", "3", 3, -5);
    const auto& call = w.activity().calls.back();
    EXPECT_EQ(call.method, "submitData");
    EXPECT_EQ(std::get<std::string>(call.args[0]),
              R"({"type":"3","roleId":"r","roleName":"Hero","roleLevel":"12","zoneId":"0","zoneName":"Zone",)"
              R"("balance":"-5","vipLevel":"3","partyName":"\u65E0","roleCreateTime":"0","roleLevelChangeTime":"0",)"
              R"("userId":"u"})");
}

}  // namespace
