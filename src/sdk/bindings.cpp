// Script-visible SDK bridge: QuickSDKManager.
#include "sdk/bindings.h"

#include "core/bindings.h"
#include "script/Bind.h"
#include "sdk/QuickSDKManager.h"

namespace vandra::sdk {

void registerSdkBindings(script::Host& host) {
  using S = const std::string&;
  core::registerFormBinding(host);
  host.Class<QuickBaseSDK>("QuickBaseSDK")
      .ReadOnly("initSuccess", [](QuickBaseSDK& b) { return b.initSuccess; })
      .ReadOnly("loginSuccess", [](QuickBaseSDK& b) { return b.loginSuccess; });

  host.Class<QuickSDKManager>("QuickSDKManager")
      .Method("SDKServiceCheck", &QuickSDKManager::SDKServiceCheck)
      .Method("SDKServiceQuickInit", &QuickSDKManager::SDKServiceQuickInit)
      .Method("SDKServiceInit", &QuickSDKManager::SDKServiceInit)
      .Method("SDKServiceLogin", &QuickSDKManager::SDKServiceLogin)
      .Method("SDKServiceLogout", &QuickSDKManager::SDKServiceLogout)
      .Method("SDKServiceExitGame", &QuickSDKManager::SDKServiceExitGame)
      .Method("SDKExit", &QuickSDKManager::SDKExit)
      .Method("SDKSubmitData",
              [](QuickSDKManager& m, int subType, S roleId, S roleLevel, S roleName, S partyName, S serviceId,
                 S serviceName, S vipLevel, std::optional<std::string> balance, std::optional<std::string> createTime,
                 std::optional<std::string> gender, std::optional<std::string> power,
                 std::optional<std::string> partyId, std::optional<std::string> professId,
                 std::optional<std::string> profession, std::optional<std::string> pRoleId,
                 std::optional<std::string> pRoleName, std::optional<std::string> friendList) {
                m.SDKSubmitData(subType, {roleId, roleLevel, roleName, partyName, serviceId, serviceName, vipLevel,
                                          balance.value_or(""), createTime.value_or(""), gender.value_or(""),
                                          power.value_or(""), partyId.value_or(""), professId.value_or(""),
                                          profession.value_or(""), pRoleId.value_or(""), pRoleName.value_or(""),
                                          friendList.value_or("")});
              })
      .Method("SDKServicePurchase", &QuickSDKManager::SDKServicePurchase)
      .Method("SDKCallSDKShare", &QuickSDKManager::SDKCallSDKShare)
      .Method("GetLoginUrl", &QuickSDKManager::GetLoginUrl)
      .Method("GetForm", &QuickSDKManager::GetForm)
      .Doc("the login verification form (a WWWForm for GetWebRequest_Text), nil before the bridge exists")
      .Method("IsLoginSuccess", &QuickSDKManager::IsLoginSuccess)
      .Method("GetChannelId", &QuickSDKManager::GetChannelId)
      .Method("GetUserId", &QuickSDKManager::GetUserId)
      .Method("IsFunctionSupported", &QuickSDKManager::IsFunctionSupported)
      .Method("CallFunction", &QuickSDKManager::CallFunction)
      .Method("GetDeviceId", &QuickSDKManager::GetDeviceId)
      .Method("GetConfigValue", &QuickSDKManager::GetConfigValue)
      .Method("EnterYunKeFuCenter", &QuickSDKManager::EnterYunKeFuCenter)
      .Method("WhiteDebug", [](QuickSDKManager&, S text) { QuickSDKManager::WhiteDebug(text); })
      .Property("baseSDK", [](QuickSDKManager& m) { return m.baseSDK; },
                [](QuickSDKManager& m, QuickBaseSDK* b) { m.baseSDK = b; })
      .StaticProperty("mInst", [] { return QuickSDKManager::mInst.get(); });
}

}  // namespace vandra::sdk
