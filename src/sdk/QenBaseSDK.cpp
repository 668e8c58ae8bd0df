#include "sdk/QenBaseSDK.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

#include "core/Events.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "sdk/CorvoSdk.h"
#include "sdk/SDKEvent.h"
#include "sdk/SecretText.h"

namespace vandra::sdk {
namespace {

using corvo::CorvoSdk;
using nlohmann::json;

// Answers are small; anything past this is refused before it is parsed.
constexpr size_t kMaxAnswer = 1 << 20;

// The answer's members as its handler reads them; a missing member or a wrong type is an
// AnswerError naming it, and the handling stops there.
struct AnswerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

json Parse(const std::string& text) {
    if (text.size() > kMaxAnswer) throw AnswerError("answer of " + std::to_string(text.size()) + " bytes is too long");
    try {
        json j = json::parse(text);
        // AnswerError is not a json::exception, so this throw passes the catch below and keeps its
        // own text.
        if (!j.is_object()) throw AnswerError("answer is not a JSON object");
        return j;
    } catch (const json::exception& e) {
        throw AnswerError(std::string("answer is not JSON: ") + e.what());
    }
}

const json& Member(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw AnswerError(std::string("answer has no \"") + key + "\"");
    return *it;
}

int Code(const json& j) {
    const json& c = Member(j, QenBaseSDK::CODE);
    if (!c.is_number_integer()) throw AnswerError("\"code\" is not an integer");
    // Out of range is an error, never a code narrowed to another (4294967296 is not 0).
    const bool fits = c.is_number_unsigned() ? c.get<uint64_t>() <= INT32_MAX
                                             : c.get<int64_t>() >= INT32_MIN && c.get<int64_t>() <= INT32_MAX;
    if (!fits) throw AnswerError("\"code\" " + c.dump() + " is out of range");
    return static_cast<int>(c.get<int64_t>());
}

std::string TextOf(const json& data, const char* key) {
    const json& v = Member(data, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.dump();  // exact, whatever its size
    if (v.is_number()) return v.dump();
    throw AnswerError(std::string("\"") + key + "\" is neither text nor a number");
}

void Refused(const char* handler, const std::exception& e) {
    engine::Log::Error(std::string("sdk: ") + handler + " answer dropped: " + e.what());
}

}  // namespace

void QenBaseSDK::Awake() {
    // These names are the ones handed to CorvoSdk as callback methods below. Renaming one means
    // changing both places, or its answer finds no handler.
    RegisterMessage("SDKServiceInit_Callback", [this](const std::string& t) { SDKServiceInit_Callback(t); });
    RegisterMessage("SDKServiceUser_Callback", [this](const std::string& t) { SDKServiceUser_Callback(t); });
    RegisterMessage("SDKServicePurchase_Callback", [this](const std::string& t) { SDKServicePurchase_Callback(t); });
    RegisterMessage("SDKServiceExit_Callback", [this](const std::string& t) { SDKServiceExit_Callback(t); });
}

// The requests send this name to the SDK as the address for answers, so Start has to run before
// the first of them.
void QenBaseSDK::Start() { gameObjectName = gameObject().name(); }

void QenBaseSDK::Dispatch(const char* event, const std::string& payload) {
    if (core::Events::msInst) core::Events::msInst->DispatchEvent(event, std::any(payload));
}

enum class Whole { Fits, NotWhole, OutOfRange };

// A whole decimal integer (sign allowed) that fits an int.
static Whole ParseWhole(const std::string& value, int& out) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(value, &used);
    } catch (const std::out_of_range&) {
        return Whole::OutOfRange;
    } catch (const std::exception&) {
        return Whole::NotWhole;
    }
    if (used != value.size()) return Whole::NotWhole;
    if (v < INT32_MIN || v > INT32_MAX) return Whole::OutOfRange;
    out = static_cast<int>(v);
    return Whole::Fits;
}

static bool TryParseInt(const std::string& value, int& out) { return ParseWhole(value, out) == Whole::Fits; }

int QenBaseSDK::StringToInt(const std::string& value) {
    int v = 0;
    return TryParseInt(value, v) ? v : 0;
}

int QenBaseSDK::GetTotalPrice(const std::string& price) {
    int v = 0;
    const Whole parsed = ParseWhole(price, v);
    if (parsed == Whole::NotWhole) return 100;
    const int64_t total = int64_t{v} * 100;
    if (parsed == Whole::OutOfRange || total < INT32_MIN || total > INT32_MAX)
        throw std::out_of_range("GetTotalPrice: the price " + price + " gives a total price out of range");
    return static_cast<int>(total);
}

void QenBaseSDK::SDKServiceInit() {
    // Once initialized, the SDK is not asked again; the event alone is repeated so that listeners
    // still move on.
    if (isInit) {
        Dispatch(SDKEvent::Init);
        return;
    }
    CorvoSdk::Init(gameObjectName, "SDKServiceInit_Callback");
}

void QenBaseSDK::SDKServiceInit_Callback(const std::string& result) {
    try {
        // A nonzero code leaves isInit false, so the next SDKServiceInit asks the SDK again.
        if (Code(Parse(result)) != 0) return;
    } catch (const AnswerError& e) {
        return Refused("SDKServiceInit_Callback", e);
    }
    isInit = true;
    // Comes before the event, because listeners answer Init by starting a login, whose result
    // arrives through this callback.
    CorvoSdk::SetUserCallback(gameObjectName, "SDKServiceUser_Callback");
    Dispatch(SDKEvent::Init);
}

void QenBaseSDK::SDKServiceLogin() {
    if (isLogin) {
        Dispatch(SDKEvent::Login);
        return;
    }
    CorvoSdk::Login(gameObjectName);
}

void QenBaseSDK::SDKServiceUser_Callback(const std::string& result) {
    engine::Log::Error("SDKServiceUser_Callback _result: " + SecretText::MaskTokens(result) +
                       " isLogin: " + (isLogin ? "True" : "False"));
    try {
        json answer = Parse(result);
        int code = Code(answer);
        // Only the presence of the message matters, its text is not used. Both it and the data
        // member are required even for a logout.
        Member(answer, MESSAGE);
        const json& data = Member(answer, DATA);
        if (code == 2) {
            isLogin = false;
            Dispatch(SDKEvent::Logout, "LoginOut");
            return;
        }
        if (code == 1) {
            isLogin = false;
            return;
        }
        if (code != 0) return;
        if (!data.is_object()) throw AnswerError("\"data\" is not an object");
        // isLogin changes only after all eight members are read; a missing one jumps to the catch
        // and no event goes out.
        appId = TextOf(data, APPId);
        token = TextOf(data, TOKEN);
        userId = TextOf(data, USER_ID);
        exInfo = TextOf(data, EX_INFO);
        userName = TextOf(data, USER_NAME);
        packageId = TextOf(data, PACKAGE_ID);
        channelId = TextOf(data, CHANNEL_ID);
        customData = TextOf(data, CUSTOM_DATA);
    } catch (const AnswerError& e) {
        return Refused("SDKServiceUser_Callback", e);
    }
    // The first success is a login. Another one while logged in means a changed account: isLogin
    // stays true and the new values are already stored when listeners hear of it.
    if (!isLogin) {
        isLogin = true;
        Dispatch(SDKEvent::Login);
    } else {
        Dispatch(SDKEvent::Logout, "IsChangeUser");
    }
}

void QenBaseSDK::SDKServiceExit() { CorvoSdk::Exit(gameObjectName, "SDKServiceExit_Callback"); }

void QenBaseSDK::SDKServiceExit_Callback(const std::string& result) {
    int code = 0;
    try {
        json answer = Parse(result);
        code = Code(answer);
        Member(answer, MESSAGE);
    } catch (const AnswerError& e) {
        return Refused("SDKServiceExit_Callback", e);
    }
    // A nonzero code leaves the decision to the listeners of ExitGame. Code 0 ends the application
    // here, releasing the SDK's resources before asking the runtime to quit.
    if (code != 0) {
        Dispatch(SDKEvent::ExitGame);
        return;
    }
    CorvoSdk::ReleaseResource();
    runtime().RequestQuit();
}

// Checks the answer's form only: a well-formed one changes no state and raises no event, whatever
// its code.
void QenBaseSDK::SDKServicePurchase_Callback(const std::string& result) {
    try {
        json answer = Parse(result);
        Code(answer);
        Member(answer, MESSAGE);
        Member(answer, DATA);
    } catch (const AnswerError& e) {
        Refused("SDKServicePurchase_Callback", e);
    }
}

void QenBaseSDK::SDKServiceSubmitData(const std::string& userId, const std::string& roleId, const std::string& roleName,
                                      const std::string& roleLevel, const std::string& zoneId,
                                      const std::string& zoneName, const std::string& vipLevel, int type, int balance,
                                      const std::string& parteName, int64_t createTime, int64_t levelTime) {
    corvo::CorvoGameData data;
    data.Type = type;
    data.UserId = userId;
    data.RoleId = roleId;
    data.RoleName = roleName;
    data.RoleLevel = StringToInt(roleLevel);
    data.ZoneId = StringToInt(zoneId);
    data.ZoneName = zoneName;
    data.Balance = balance;
    data.VipLevel = StringToInt(vipLevel);
    data.PartyName = parteName;
    data.RoleCreateTime = createTime;
    data.RoleLevelChangeTime = levelTime;
    CorvoSdk::SubmitData(data);
}

void QenBaseSDK::SDKServicePurchase(const std::string& requestId, const std::string& price,
                                    const std::string& productName, const std::string& productDesc) {
    if (!openId || openId->empty()) {
        engine::Log::Error("openId value or null : " + openId.value_or(""));
        return;
    }
    std::string orderId = requestId;
    std::string custom;
    if (runtime().GetPlatform().kind == engine::PlatformKind::IPhone &&
        orderId.find("_appstore") != std::string::npos) {
        for (size_t at; (at = orderId.find("_appstore")) != std::string::npos;) orderId.erase(at, 9);
        custom = "appstore";
    } else {
        custom = GetCustomData();
    }
    corvo::PayParams params;
    params.OrderId = orderId;
    params.GoodsId = GetGoodsId(productDesc);
    params.GoodsName = productName;
    params.GoodsDes = productDesc;
    try {
        params.TotalPrice = GetTotalPrice(price);
    } catch (const std::out_of_range& e) {
        // A total the order record cannot hold is no order: nothing goes to the SDK.
        engine::Log::Error(std::string("sdk: SDKServicePurchase refused: ") + e.what());
        return;
    }
    params.Amount = GetAmount();
    params.Currency = GetCurrency();
    params.UserId = *openId;
    params.NotifyUrl = GetNotifyUrl();
    params.CustomData = custom;
    engine::Log::Error("发起交易： OrderId: " + params.OrderId + " CustomData: " + custom);
    CorvoSdk::Pay(gameObjectName, "SDKServicePurchase_Callback", params);
}

// The fields are told apart by position alone, so empty ones keep their commas: unmasked, a
// cleared account gives eight commas and nothing else.
std::string QenBaseSDK::GetInitInfo(bool masked) const {
    const std::string t = masked ? SecretText::Mask(token) : token;
    const std::string u = masked ? SecretText::Mask(userId) : userId;
    return appId + "," + t + "," + u + "," + exInfo + "," + userName + "," + packageId + "," + channelId + "," +
           customData + "," + isGameReleased;
}

engine::http::WWWForm QenBaseSDK::GetForm() const {
    engine::http::WWWForm form;
    form.AddField("appId", appId);
    form.AddField("packageId", packageId);
    form.AddField("token", token);
    form.AddField("openId", userId);
    form.AddField("exInfo", exInfo);
    return form;
}

// Empties the account texts only; isInit, isLogin, openId and notifyUrl keep their values.
void QenBaseSDK::ClearAccount() {
    for (auto* s : {&appId, &token, &userId, &exInfo, &userName, &packageId, &channelId, &customData, &isGameReleased})
        s->clear();
}

}  // namespace vandra::sdk
