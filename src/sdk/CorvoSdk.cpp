#include "sdk/CorvoSdk.h"

#include <cstdio>

#include "engine/platform/AndroidActivity.h"
#include "engine/Runtime.h"

namespace vandra::sdk::corvo {
namespace {

// The activity: the engine looks it up once and keeps it for the life of the runtime.
engine::platform::AndroidActivity& Activity() {
    engine::Runtime* rt = engine::Runtime::Current();
    if (!rt) throw std::runtime_error("no Android activity: no engine is running");
    return engine::platform::AndroidActivity::Current(*rt);
}

void Call(const char* method, std::vector<engine::platform::ActivityArg> args) { Activity().Call(method, args); }

// Decodes one UTF-8 sequence at s[i]; malformed bytes count as U+FFFD, one byte each.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE2 is 1110 0010, so 3 bytes. A stray
    // continuation byte such as 0x80 matches nothing and gets 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask strips the length bits from the lead byte. E2 82 AC starts as 0x2, then takes in
    // 0x02 and 0x2C to give 0x20AC.
    uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh:
        // C3 41 gives U+FFFD, then `A`.
        if ((c >> 6) != 0x2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes; anything lower is an
    // overlong form. Since i has already moved, C0 80 is consumed whole and yields one U+FFFD.
    static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    i += len;
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// Expects a 16-bit unit: six characters and the terminator fit in buf.
void Escape16(std::string& out, uint32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit);
    out += buf;
}

// Pairs names[i] with values[i] and quotes both, so numbers travel as strings too, as in
// "roleLevel":"12". `count` may be less than N to leave off trailing names, but must not exceed
// it.
template <size_t N>
std::string Object(const char* const (&names)[N], const std::string* values, size_t count) {
    std::string out = "{";
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ",";
        out += CorvoSdk::Quote(names[i]) + ":" + CorvoSdk::Quote(values[i]);
    }
    return out + "}";
}

}  // namespace

const char* const CorvoGameData::FILEDS[12] = {
    "type",     "roleId",    "roleName",       "roleLevel",           "zoneId", "zoneName", "balance",
    "vipLevel", "partyName", "roleCreateTime", "roleLevelChangeTime", "userId"};

const char* const PayParams::FIELDS[10] = {"orderId", "goodsId",  "goodsName", "goodsDes",  "totalPrice",
                                           "amount",  "currency", "userId",    "notifyUrl", "customData"};

std::string CorvoSdk::Quote(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = NextCodePoint(s, i);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\f': out += "\\f"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
            cp -= 0x10000;
            Escape16(out, 0xD800 + (cp >> 10));
            Escape16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            Escape16(out, cp);
        }
    }
    return out + "\"";
}

std::string CorvoGameData::ToJson() const {
    const std::string values[12] = {std::to_string(Type),
                                    RoleId,
                                    RoleName,
                                    std::to_string(RoleLevel),
                                    std::to_string(ZoneId),
                                    ZoneName,
                                    std::to_string(Balance),
                                    std::to_string(VipLevel),
                                    PartyName,
                                    std::to_string(RoleCreateTime),
                                    std::to_string(RoleLevelChangeTime),
                                    UserId};
    return Object(FILEDS, values, 12);
}

std::string PayParams::ToJson() const {
    const std::string values[10] = {OrderId,
                                    std::to_string(GoodsId),
                                    GoodsName,
                                    GoodsDes,
                                    std::to_string(TotalPrice),
                                    std::to_string(Amount),
                                    Currency,
                                    UserId,
                                    NotifyUrl,
                                    CustomData.value_or("")};
    return Object(FIELDS, values, CustomData ? 10 : 9);
}

int CorvoSdk::GetChannelId() { return Activity().CallInt(METHOD_GET_CHANNEL_ID, {}); }
void CorvoSdk::SetUserCallback(const std::string& gameObject, const std::string& callbackMethod) {
    Call(METHOD_SET_USER_CALLBACK, {gameObject, callbackMethod});
}
void CorvoSdk::Init(const std::string& gameObject, const std::string& callbackMethod) {
    Call(METHOD_INIT, {gameObject, callbackMethod});
}
void CorvoSdk::Login(const std::optional<std::string>& customData) { Call(METHOD_LOGIN, {ToValidString(customData)}); }
void CorvoSdk::Logout(const std::optional<std::string>& customData) {
    Call(METHOD_LOGOUT, {ToValidString(customData)});
}
void CorvoSdk::Pay(const std::string& gameObject, const std::string& callbackMethod, const PayParams& param) {
    Call(METHOD_PAY, {gameObject, callbackMethod, param.ToJson()});
}
void CorvoSdk::SubmitData(const CorvoGameData& data) { Call(METHOD_SUBMIT_DATA, {data.ToJson()}); }
void CorvoSdk::Exit(const std::string& gameObject, const std::string& callbackMethod) {
    Call(METHOD_EXIT, {gameObject, callbackMethod});
}
void CorvoSdk::StartLevel(const std::optional<std::string>& Level) { Call(METHOD_STARTLEVEL, {ToValidString(Level)}); }
void CorvoSdk::FailLevel(const std::optional<std::string>& Level) { Call(METHOD_FAILLEVEL, {ToValidString(Level)}); }
void CorvoSdk::FinishLevel(const std::optional<std::string>& Level) {
    Call(METHOD_FINISHLEVEL, {ToValidString(Level)});
}
void CorvoSdk::Buy(const std::string& item, int number, int price) { Call(METHOD_BUY, {item, number, price}); }
void CorvoSdk::ReleaseResource() { Call(METHOD_RELEASE, {}); }

}  // namespace vandra::sdk::corvo
