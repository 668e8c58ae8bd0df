// Script-visible SDK bridge: QuickSDKManager.
#include "sdk/bindings.h"

#include "core/bindings.h"
#include "script/Bind.h"
#include "sdk/QuickSDKManager.h"

namespace vandra::sdk {

// Registers the script side in dependency order: first the form and bridge types that the manager
// hands out through GetForm and baseSDK, then the manager itself. The quoted member names are what
// scripts call, independent of the C++ names, so renaming a C++ method leaves scripts alone while
// changing a string breaks them. Each .Params and .Doc belongs to the member registered just
// before it, so a new member goes in after the previous one's .Doc.
void registerSdkBindings(script::Host& host) {
    using S = const std::string&;
    // This text is handed to the host at run time, so it is wording for script authors and has to
    // follow changes in behaviour. The compiler joins the adjacent literals into one string, which
    // is why each piece but the last ends in a space; without it two words would run together.
    host.Section("Platform SDK",
                 "The channel SDK of the Android packages, reached through QuickSDKManager.mInst. "
                 "On the desktop a stand-in plug-in answers, configured by the settings \"channel.*\" "
                 "(docs/sdk.md).");
    // GetForm below returns a form object to scripts, and that type is bound by the core module
    // rather than here, so its registration is requested from there.
    core::registerFormBinding(host);
    // Both flags are getters without setters, so a script can read the state of the bridge but not
    // forge a successful init or login. The lambdas read the field on every access, so a script
    // that keeps the bridge object from baseSDK sees a later change without fetching the object
    // again.
    host.Class<QuickBaseSDK>("QuickBaseSDK",
                             "The channel-aggregator bridge on its scene object \"QuickPlatformSDK\": it "
                             "forwards to the channel plug-in and turns its answers into events.")
        .ReadOnly("initSuccess", [](QuickBaseSDK& b) { return b.initSuccess; })
        .Doc("true once the plug-in reported a successful init; never reset")
        .ReadOnly("loginSuccess", [](QuickBaseSDK& b) { return b.loginSuccess; })
        .Doc("true while a user is logged in through the plug-in");

    // Most methods are bound straight from their member pointers; a lambda stands in where the
    // script call has another shape than the C++ one. WhiteDebug is static, so its lambda takes
    // the manager only to let scripts call it on the instance and ignores it. The baseSDK setter
    // stores the bridge it is given without any check, and later reads return that one. mInst has
    // only a getter, which looks the instance up on each access, so scripts can neither replace
    // the manager nor get a stale one from it.
    host.Class<QuickSDKManager>(
            "QuickSDKManager",
            "The front of the channel-aggregator SDK that scripts call (through "
            "mInst). Without the bridge each call does nothing or answers an empty value; results come back through "
            "Game.SDKLogin(text), Game.LoginOut(payload), Game.SDKServiceExitGame() and Game.SDKCallFunSuccess(infos).")
        .Method("SDKServiceCheck", &QuickSDKManager::SDKServiceCheck)
        .Doc("the plug-in's check")
        .Method("SDKServiceQuickInit", &QuickSDKManager::SDKServiceQuickInit)
        .Doc("the plug-in's quick initialisation; its success makes initSuccess true")
        .Method("SDKServiceInit", &QuickSDKManager::SDKServiceInit)
        .Doc("the plug-in's plain init, which has no effect")
        .Method("SDKServiceLogin", &QuickSDKManager::SDKServiceLogin)
        .Doc(
            "asks the plug-in to log in (nothing before initSuccess); when already logged in, verifies the user again. "
            "The verification server's answer comes as Game.SDKLogin(text)")
        .Method("SDKServiceLogout", &QuickSDKManager::SDKServiceLogout)
        .Doc("hides the floating toolbar and logs out; Game.LoginOut(payload) follows")
        .Method("SDKServiceExitGame", &QuickSDKManager::SDKServiceExitGame)
        .Doc("the channel's own exit dialog when it has one, otherwise Game.SDKServiceExitGame() for the game's own")
        .Method("SDKExit", &QuickSDKManager::SDKExit)
        .Doc("the plug-in's exit flow")
        .Method("SDKSubmitData",
                [](QuickSDKManager& m, int subType, S roleId, S roleLevel, S roleName, S partyName, S serviceId,
                   S serviceName, S vipLevel, std::optional<std::string> balance, std::optional<std::string> createTime,
                   std::optional<std::string> gender, std::optional<std::string> power,
                   std::optional<std::string> partyId, std::optional<std::string> professId,
                   std::optional<std::string> profession, std::optional<std::string> pRoleId,
                   std::optional<std::string> pRoleName, std::optional<std::string> friendList) {
                    // The script's flat argument list is packed here into the single record
                    // argument of the C++ method. The braces fill it by position and every element
                    // is a string, so two swapped names would still compile and submit the wrong
                    // data; the lambda's parameters, this list and the .Params text must keep the
                    // same order. An optional left nil becomes an empty string and still takes its
                    // place: with gender nil, the tenth element is empty and power stays the
                    // eleventh. The receiver therefore cannot tell nil from an empty string.
                    m.SDKSubmitData(subType, {roleId, roleLevel, roleName, partyName, serviceId, serviceName, vipLevel,
                                              balance.value_or(""), createTime.value_or(""), gender.value_or(""),
                                              power.value_or(""), partyId.value_or(""), professId.value_or(""),
                                              profession.value_or(""), pRoleId.value_or(""), pRoleName.value_or(""),
                                              friendList.value_or("")});
                })
        .Params(
            "subType, roleId, roleLevel, roleName, partyName, serviceId, serviceName, vipLevel, balance, "
            "createTime, gender, power, partyId, professId, profession, pRoleId, pRoleName, friendList")
        .Doc(
            "submits the role's data: `subType` 1 entering the game, 2 a role update, 3 a new role (others only fill "
            "the record); the last nine may be nil (empty)")
        .Method("SDKServicePurchase", &QuickSDKManager::SDKServicePurchase)
        .Params("goodsID, goodsName, amount, count, cpOrderID, goodsDesc, extrasParams")
        .Doc(
            "starts a payment: `amount` a decimal price and `count` an integer, both as text; the outcome is not "
            "reported back")
        .Method("SDKCallSDKShare", &QuickSDKManager::SDKCallSDKShare)
        .Params("titlestring, content, imgPath, imgUrl, url, type, shareTo, extenal")
        .Doc("asks the plug-in to share")
        .Method("GetLoginUrl", &QuickSDKManager::GetLoginUrl)
        .Doc("the login verification address; empty without the bridge")
        .Method("GetForm", &QuickSDKManager::GetForm)
        .Doc("the login verification form (a WWWForm for GetWebRequest_Text), nil before the bridge exists")
        .Method("IsLoginSuccess", &QuickSDKManager::IsLoginSuccess)
        .Doc("whether a user is logged in; false without the bridge")
        .Method("GetChannelId", &QuickSDKManager::GetChannelId)
        .Doc("the plug-in's channel id (0 for a package without a channel)")
        .Method("GetUserId", &QuickSDKManager::GetUserId)
        .Doc("the current user's id")
        .Method("IsFunctionSupported", &QuickSDKManager::IsFunctionSupported)
        .Params("type")
        .Doc(
            "whether the channel supports the function `type`: 101 forum, 102 user centre, 103 show and 104 hide the "
            "floating toolbar, 105 real-name registration, 106 anti-addiction query, 112 device id, 1001 game paused, "
            "1002 customer centre, 1003 goods query")
        .Method("CallFunction", &QuickSDKManager::CallFunction)
        .Params("type")
        .Doc(
            "runs the channel function `type` (codes as IsFunctionSupported); success comes as "
            "Game.SDKCallFunSuccess(infos)")
        .Method("GetDeviceId", &QuickSDKManager::GetDeviceId)
        .Doc("the plug-in's device id")
        .Method("GetConfigValue", &QuickSDKManager::GetConfigValue)
        .Params("key")
        .Doc("the value of `key` in the package's channel configuration")
        .Method("EnterYunKeFuCenter", &QuickSDKManager::EnterYunKeFuCenter)
        .Doc("opens the plug-in's customer-service centre with the current role")
        .Method("WhiteDebug", [](QuickSDKManager&, S text) { QuickSDKManager::WhiteDebug(text); })
        .Params("text")
        .Doc("writes \"打印：<text>\" to the log when the channel id is 0; with a channel, nothing")
        .Property(
            "baseSDK", [](QuickSDKManager& m) { return m.baseSDK; },
            [](QuickSDKManager& m, QuickBaseSDK* b) { m.baseSDK = b; })
        .Doc("the bridge, made when the manager starts; scripts may set it")
        .StaticProperty("mInst", [] { return QuickSDKManager::mInst.get(); })
        .Doc("the instance, made at start-up (nil before)");
}

}  // namespace vandra::sdk
