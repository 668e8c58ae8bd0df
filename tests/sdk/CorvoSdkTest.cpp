// The publisher SDK's records as JSON texts, its activity calls, and local notifications.
#include <gtest/gtest.h>

#include "engine/platform/AndroidActivity.h"
#include "engine/platform/NotificationCenter.h"
#include "engine/Runtime.h"
#include "engine/WallClock.h"
#include "sdk/CorvoSdk.h"
#include "sdk/IOSPushMsgManager.h"

namespace {

using namespace vandra::sdk::corvo;

struct TextCase {
    const char* name;
    std::string in;
    std::string quoted;  // written independently, by hand
};

class CorvoQuote : public ::testing::TestWithParam<TextCase> {};

TEST_P(CorvoQuote, EscapesAsTheSdkReadsIt) { EXPECT_EQ(CorvoSdk::Quote(GetParam().in), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Texts, CorvoQuote,
    ::testing::Values(TextCase{"plain", "abc 123", "\"abc 123\""},
                      TextCase{"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
                      TextCase{"backslash", "a\\b", "\"a\\\\b\""}, TextCase{"slash", "http://x/y", "\"http://x/y\""},
                      TextCase{"controls", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
                      TextCase{"otherControl", std::string("a\x01z\x7f", 4), "\"a\\u0001z\\u007F\""},
                      TextCase{"chinese", "饭卡", "\"\\u996D\\u5361\""},
                      TextCase{"emoji", "\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
                      TextCase{"badUtf8", "\xFF", "\"\\uFFFD\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorvoSdkTest, RoleRecordWritesEveryMemberAsAString) {
    CorvoGameData d;
    d.Type = CorvoGameData::LEVEL_UP;
    d.RoleId = "r1";
    d.RoleName = "勇者\"A\"";
    d.RoleLevel = 12;
    d.Balance = -5;
    // Too large for 32 bits, so a narrowing on the way to the text would show up.
    d.RoleCreateTime = 1700000000123LL;
    EXPECT_EQ(d.ToJson(),
              R"({"type":"3","roleId":"r1","roleName":"\u52C7\u8005\"A\"","roleLevel":"12","zoneId":"0",)"
              R"("zoneName":"","balance":"-5","vipLevel":"0","partyName":"","roleCreateTime":"1700000000123",)"
              R"("roleLevelChangeTime":"0","userId":""})");
}

TEST(CorvoSdkTest, OrderRecordLeavesOutAbsentCustomData) {
    PayParams p;
    p.OrderId = "o-1";
    p.GoodsId = 7;
    p.GoodsName = "Gems\n";
    p.TotalPrice = 600;
    p.Currency = "饭卡";
    p.UserId = "u\\1";
    const std::string nine = R"({"orderId":"o-1","goodsId":"7","goodsName":"Gems\n","goodsDes":"","totalPrice":"600",)"
                             R"("amount":"1","currency":"\u996D\u5361","userId":"u\\1","notifyUrl":""})";
    EXPECT_EQ(p.ToJson(), nine);
    // An empty string counts as present, unlike an unset value, so the member must now appear. The
    // expected text drops the closing brace of the nine-member record and appends the tenth.
    p.CustomData = "";
    EXPECT_EQ(p.ToJson(), nine.substr(0, nine.size() - 1) + R"(,"customData":""})");
}

TEST(CorvoSdkTest, CallsTheActivityByNameAndFailsWithoutOne) {
    vandra::engine::Runtime rt;
    auto& activity =
        static_cast<vandra::engine::platform::StandInActivity&>(vandra::engine::platform::AndroidActivity::Current(rt));
    // A missing argument must still reach the activity, as an empty string.
    CorvoSdk::Login(std::nullopt);
    CorvoSdk::Buy("sword", 2, 30);
    // Stops the test here if a call is missing, before the indexing below would run past the end.
    ASSERT_EQ(activity.calls.size(), 2u);
    EXPECT_EQ(activity.calls[0].method, "login");
    EXPECT_EQ(std::get<std::string>(activity.calls[0].args[0]), "");
    // std::get throws if the argument holds another type, so this checks that the price is passed
    // as an int as well as its value.
    EXPECT_EQ(std::get<int>(activity.calls[1].args[2]), 30);
    EXPECT_THROW(activity.Call("noSuchMethod", {}), std::runtime_error);

    // The first runtime is still alive and has an activity, so the exception shows that the call
    // went to this newer one.
    vandra::engine::Runtime bare;
    bare.GetSettings().Set("activity.present", "false");
    EXPECT_THROW(CorvoSdk::GetChannelId(), std::runtime_error);
}

class NotificationTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    std::shared_ptr<vandra::engine::ManualWallClock> clock = std::make_shared<vandra::engine::ManualWallClock>();
    vandra::sdk::IOSPushMsgManager* push = nullptr;
    vandra::engine::platform::StandInNotificationCenter& centre() {
        return static_cast<vandra::engine::platform::StandInNotificationCenter&>(
            vandra::engine::platform::NotificationCenter::Of(rt));
    }
    // Platform kind and clock are set before the component is created, so it finds them in place
    // whenever it first reads them. The tick count starts at 1 January of year 1. For 2024-03-31
    // the full years give 738885 days, January and February 31 + 28 + 1, and the day of the month
    // 30, in total 738975.
    void On(vandra::engine::PlatformKind kind, int y, int m, int d) {
        rt.GetPlatform().kind = kind;
        // Ticks of a local date at 09:15.
        int64_t days = 0;
        for (int year = 1; year < y; ++year)
            days += (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
        static const int month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // Adds only the full months before m; the comparison yields 1 for February of a leap year
        // and 0 otherwise.
        for (int i = 1; i < m; ++i) days += month[i - 1] + (i == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
        days += d - 1;
        clock->Set((days * 86400 + 9 * 3600 + 15 * 60) * vandra::engine::kTicksPerSecond);
        rt.SetWallClock(clock);
        push = &rt.CreateObject("push").AddComponent<vandra::sdk::IOSPushMsgManager>();
    }
};

TEST_F(NotificationTest, HourAndMinuteAloneMeanTodayAtThatTime) {
    On(vandra::engine::PlatformKind::IPhone, 2026, 12, 24);
    EXPECT_TRUE(push->isIphone);
    // A zero for year, month or day means "take it from the clock", which gives 24 December 2026
    // here, and the seconds are set to 0.
    push->NotificationMessageByTime("raid", 0, 0, 0, 20, 30, true);
    ASSERT_EQ(centre().scheduled.size(), 1u);
    EXPECT_EQ(centre().scheduled[0].at, (vandra::engine::platform::LocalDateTime{2026, 12, 24, 20, 30, 0}));
    EXPECT_TRUE(centre().scheduled[0].repeatDaily);
    push->CleanNotification();
    EXPECT_TRUE(centre().scheduled.empty());
}

TEST_F(NotificationTest, InvalidDatesRaiseAndScheduleNothing) {
    On(vandra::engine::PlatformKind::IPhone, 2024, 3, 31);
    // The zero day is filled in from the clock, which stands at the 31st, and the combined date is
    // then rejected instead of rolling over into March.
    EXPECT_THROW(push->NotificationMessageByTime("x", 0, 2, 0, 8, 0), std::invalid_argument);  // 31 February
    EXPECT_THROW(push->NotificationMessageByTime("x", 0, 13, 1), std::invalid_argument);
    EXPECT_THROW(push->NotificationMessageByTime("x", 0, 0, 0, 24, 0), std::invalid_argument);
    push->NotificationMessageByTime("leap", 0, 2, 29, 8, 0);  // 2024 is a leap year
    // One entry in total proves that none of the three rejected calls left anything behind. Its
    // date lies before the clock's 31 March, so a past date is stored as given.
    ASSERT_EQ(centre().scheduled.size(), 1u);
    EXPECT_EQ(centre().scheduled[0].at, (vandra::engine::platform::LocalDateTime{2024, 2, 29, 8, 0, 0}));
}

TEST_F(NotificationTest, AndroidSchedulesNothing) {
    On(vandra::engine::PlatformKind::Android, 2026, 1, 1);
    EXPECT_FALSE(push->isIphone);
    // The arguments are valid, so the empty list below comes from the platform kind and not from a
    // rejected date.
    push->NotificationMessageByTime("x", 0, 0, 0, 10, 0);
    EXPECT_TRUE(centre().scheduled.empty());
}

}  // namespace
