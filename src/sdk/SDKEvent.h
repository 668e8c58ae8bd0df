#pragma once
// Event names of the SDK bridges, on the event bus.

namespace vandra::sdk {

struct SDKEvent {
    static constexpr const char* Init = "SDK_Init";
    static constexpr const char* Login = "SDK_Login";
    static constexpr const char* Logout = "SDK_LoginOut";
    static constexpr const char* ExitGame = "SDK_ExitGame";
    static constexpr const char* Purchase = "SDK_Purchase";
    static constexpr const char* CallFunSucces = "SDK_CallFunSucces";
};

}  // namespace vandra::sdk
