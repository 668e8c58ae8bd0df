#pragma once
// The publisher SDK's native layer: static calls of the application's main Android activity
// by method name, and the two records the SDK takes as JSON texts. Answers come back later
// as a call of a named method on a named scene object with one JSON text.
//
// The JSON is written by hand, not by a library: its form is fixed byte for byte (every value
// a JSON string, non-ASCII text as \uXXXX escapes of UTF-16 code units with upper-case hex
// digits, the slash unescaped), which no JSON library writes as it stands.
#include <cstdint>
#include <optional>
#include <string>

namespace vandra::engine {
class Runtime;
}

namespace vandra::sdk::corvo {

class CorvoGameData {
public:
    static constexpr int ENTER_GAME = 1;
    static constexpr int CREATE_ROLE = 2;
    static constexpr int LEVEL_UP = 3;
    static constexpr int EXIT = 4;
    static const char* const FILEDS[12];

    int Type = 0;
    std::string RoleId;
    std::string RoleName;
    int RoleLevel = 0;
    int ZoneId = 0;
    std::string ZoneName;
    int Balance = 0;
    int VipLevel = 0;
    std::string PartyName;
    int64_t RoleCreateTime = 0;
    int64_t RoleLevelChangeTime = 0;
    std::string UserId;

    std::string ToJson() const;
};

class PayParams {
public:
    static const char* const FIELDS[10];

    std::string OrderId;
    int GoodsId = 0;
    std::string GoodsName;
    std::string GoodsDes;
    int TotalPrice = 0;
    int Amount = 1;
    std::string Currency;
    std::string UserId;
    std::string NotifyUrl;
    std::optional<std::string> CustomData;  // absent: the member is left out

    std::string ToJson() const;
};

class CorvoSdk {
public:
    static constexpr int SUCCEED = 0;
    static constexpr int FAILED = 1;
    static constexpr int LOGOUT = 2;
    static constexpr int CHANNEL_EXIT = 0;
    static constexpr int GAME_EXIT = 1;
    static constexpr const char* METHOD_GET_CHANNEL_ID = "getChannelId";
    static constexpr const char* METHOD_SET_USER_CALLBACK = "setUserCallback";
    static constexpr const char* METHOD_INIT = "init";
    static constexpr const char* METHOD_LOGIN = "login";
    static constexpr const char* METHOD_LOGOUT = "logout";
    static constexpr const char* METHOD_PAY = "pay";
    static constexpr const char* METHOD_SUBMIT_DATA = "submitData";
    static constexpr const char* METHOD_EXIT = "exit";
    static constexpr const char* METHOD_RELEASE = "releaseResource";
    static constexpr const char* METHOD_STARTLEVEL = "startLevel";
    static constexpr const char* METHOD_FAILLEVEL = "failLevel";
    static constexpr const char* METHOD_FINISHLEVEL = "finishLevel";
    static constexpr const char* METHOD_BUY = "buy";

    // Each throws std::runtime_error when the activity call fails (no activity, no method).
    static int GetChannelId();
    static void SetUserCallback(const std::string& gameObject, const std::string& callbackMethod);
    static void Init(const std::string& gameObject, const std::string& callbackMethod);
    static void Login(const std::optional<std::string>& customData);
    static void Logout(const std::optional<std::string>& customData);
    static void Pay(const std::string& gameObject, const std::string& callbackMethod, const PayParams& param);
    static void SubmitData(const CorvoGameData& data);
    static void Exit(const std::string& gameObject, const std::string& callbackMethod);
    static void StartLevel(const std::optional<std::string>& Level);
    static void FailLevel(const std::optional<std::string>& Level);
    static void FinishLevel(const std::optional<std::string>& Level);
    static void Buy(const std::string& item, int number, int price);
    static void ReleaseResource();
    static std::string ToValidString(const std::optional<std::string>& str) { return str.value_or(""); }

    // A JSON string literal in the records' escaping.
    static std::string Quote(const std::string& utf8);
};

}  // namespace vandra::sdk::corvo
