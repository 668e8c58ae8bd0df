/*
 * Checks how the device key is made, stored and moved, and the small helpers beside it. Calls that
 * pass no runtime work on the Runtime the test has just built, which is why most tests create one
 * first. Lasting storage is tested by ending one runtime and starting another on the same folder.
 */
#include "config/ConfigUtility.h"
#include "config/GameRandom.h"
#include "config/TextCipher.h"

#include "engine/Runtime.h"

#include "ConfigTestFiles.h"

#include <gtest/gtest.h>

#include <set>

using vandra::config::ConfigUtility;

TEST(ConfigUtility, EncryptKeyIsFourDigitsZeroToEightMadeOnceAndKeptOutOfPrefs) {
    std::set<char> seen;
    // A new runtime each round forces a new key. The 100 seeds give 400 digits, enough to see all
    // nine values, and fixed seeds make the outcome repeatable.
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        vandra::engine::Runtime rt;
        rt.Singleton<vandra::config::GameRandom>().Seed(seed);
        const std::string key = ConfigUtility::EncryptKey();
        ASSERT_EQ(key.size(), 4u);
        for (char c : key) {
            ASSERT_TRUE(c >= '0' && c <= '8') << key;
            seen.insert(c);
        }
        EXPECT_EQ(ConfigUtility::EncryptKey(), key);
        EXPECT_EQ(rt.GetKeyStore().Get("EncryptKey"), key);
        EXPECT_FALSE(rt.GetPrefs().HasKey("EncryptKey"));
    }
    EXPECT_EQ(seen.size(), 9u);  // every digit from 0 to 8 turns up
}

TEST(ConfigUtility, EncryptKeyLastsForTheInstallation) {
    configtest::TempFolder dir;
    std::string first;
    {
        // The inner scope ends this runtime before the next one starts, so the second key can come
        // only from the shared folder.
        vandra::engine::Runtime rt;
        rt.GetPlatform().persistentDataPath = dir.Path().string();
        first = ConfigUtility::EncryptKey(rt);
    }
    vandra::engine::Runtime rt;
    rt.GetPlatform().persistentDataPath = dir.Path().string();
    EXPECT_EQ(ConfigUtility::EncryptKey(rt), first);
}

TEST(ConfigUtility, KeyFromThePreferenceStoreMovesToTheKeyStore) {
    configtest::TempFolder dir;
    // Encrypted directly with the old key, so the later Decrypt succeeds only if that key is found
    // and used instead of a new one.
    const std::string before = vandra::config::TextCipher::Encrypt("1357", "金币=100");
    {
        vandra::engine::Runtime rt;
        rt.GetPlatform().persistentDataPath = dir.Path().string();
        rt.GetPrefs().SetString("EncryptKey", "1357");
        // No call to EncryptKey comes first: decrypting alone is enough to trigger the move.
        EXPECT_EQ(ConfigUtility::Decrypt(rt, before), "金币=100");
        EXPECT_FALSE(rt.GetPrefs().HasKey("EncryptKey"));
        EXPECT_EQ(rt.GetKeyStore().Get("EncryptKey"), "1357");
    }
    vandra::engine::Runtime rt;  // the move happened once and stays done
    rt.GetPlatform().persistentDataPath = dir.Path().string();
    EXPECT_FALSE(rt.GetPrefs().HasKey("EncryptKey"));
    EXPECT_EQ(ConfigUtility::EncryptKey(rt), "1357");
}

TEST(ConfigUtility, EncryptDecryptUnderTheDeviceKey) {
    vandra::engine::Runtime rt;
    rt.GetKeyStore().Set("EncryptKey", "1234");
    EXPECT_EQ(ConfigUtility::Encrypt(""), "gihY6aEQ4lk=");
    for (std::string text : {"", "x", "abcd", "名字abc"}) {
        const std::string enc = ConfigUtility::Encrypt(text);
        EXPECT_EQ(ConfigUtility::Encrypt(text), enc);
        EXPECT_EQ(ConfigUtility::Decrypt(enc), text);
    }
    // Four characters are eight UTF-16 bytes. Padding adds a whole block, and the resulting 16
    // bytes take 24 Base64 characters.
    EXPECT_EQ(ConfigUtility::Encrypt("abcd").size(), 24u);
    EXPECT_THROW(ConfigUtility::Decrypt("%%%%"), std::invalid_argument);
    // A stored key of the wrong length cannot serve as a DES key.
    rt.GetKeyStore().Set("EncryptKey", "12345");
    // Five characters become ten key bytes, but DES takes eight.
    EXPECT_THROW(ConfigUtility::Encrypt("x"), std::invalid_argument);
}

TEST(ConfigUtility, RandomRanges) {
    vandra::engine::Runtime rt;
    rt.Singleton<vandra::config::GameRandom>().Seed(7);
    std::set<int> ints;
    for (int i = 0; i < 2000; ++i) ints.insert(ConfigUtility::RandomInt(-2, 3));
    EXPECT_EQ(ints, (std::set<int>{-2, -1, 0, 1, 2}));  // max is exclusive
    // Equal bounds return that bound, although the maximum is otherwise exclusive.
    EXPECT_EQ(ConfigUtility::RandomInt(5, 5), 5);
    for (int i = 0; i < 100; ++i) {
        int v = ConfigUtility::RandomInt(3, 0);  // reversed: (0, 3]
        EXPECT_TRUE(v >= 1 && v <= 3) << v;
        // The distance between these bounds is 4294967295, which does not fit in a signed 32-bit
        // integer, so this exercises the range arithmetic at its widest.
        EXPECT_NE(ConfigUtility::RandomInt(INT32_MIN, INT32_MAX), INT32_MAX);
        float f = ConfigUtility::RandomFloat(1.5f, 2.5f);
        EXPECT_TRUE(f >= 1.5f && f <= 2.5f) << f;
        float g = ConfigUtility::RandomFloat(2.0f, -2.0f);
        EXPECT_TRUE(g >= -2.0f && g <= 2.0f) << g;
    }
    EXPECT_FLOAT_EQ(ConfigUtility::RandomFloat(4.0f, 4.0f), 4.0f);
}

TEST(ConfigUtility, IsLegalChar) {
    // The pair "龥一" holds U+9FA5 and U+4E00, the two ends of the accepted ideograph range.
    // Full-width digits, accented letters and "〇" (U+3007) lie outside the accepted sets, and
    // empty text counts as legal.
    const std::pair<const char*, bool> cases[] = {
        {"", true},      {"abcXYZ019", true}, {"玩家一号abc12", true}, {"龥一", true}, {"a b", false},
        {"a_b", false},  {"😀", false},        {"１２", false},         {"é", false},   {"〇", false},
        {"abc!", false}, {"鿦", false},  // U+9FA6
    };
    for (const auto& [text, legal] : cases) EXPECT_EQ(ConfigUtility::IsLegalChar(text), legal) << text;
}

TEST(ConfigUtility, GetGamePlatform) {
    const std::pair<vandra::engine::PlatformKind, const char*> cases[] = {
        {vandra::engine::PlatformKind::Android, "Android"},
        {vandra::engine::PlatformKind::IPhone, "iPhone"},
        {vandra::engine::PlatformKind::Editor, "Windows"},
        {vandra::engine::PlatformKind::Other, "Windows"},
    };
    vandra::engine::Runtime rt;
    for (auto [kind, text] : cases) {
        // The kind changes on a live runtime, so the answer has to follow the current value and
        // not one remembered from the first call.
        rt.GetPlatform().kind = kind;
        EXPECT_EQ(ConfigUtility::GetGamePlatform(), text);
    }
}
