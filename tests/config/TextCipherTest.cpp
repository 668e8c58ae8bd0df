#include "config/Base64.h"
#include "config/TextCipher.h"
#include "config/TextEncoding.h"

#include <gtest/gtest.h>

using namespace vandra::config;

TEST(TextCipher, KnownAnswersFromOpensslEnc) {
    // openssl enc -des-cbc -K 3100320033003400 -iv 3100320033003400 (key text "1234")
    // over the UTF-16LE bytes of the text, then base64.
    EXPECT_EQ(TextCipher::Decrypt("1234", "Cz3fUk+Ni3HOxy98zwSMKUNgFJe6zBfi"), "Vandra玩家");
    EXPECT_EQ(TextCipher::Encrypt("1234", "Vandra玩家"), "Cz3fUk+Ni3HOxy98zwSMKUNgFJe6zBfi");
    EXPECT_EQ(TextCipher::Encrypt("1234", ""), "gihY6aEQ4lk=");
}

TEST(TextCipher, RoundTripsAndSizes) {
    struct Case {
        std::string text;
        size_t base64Size;
    };
    const Case cases[] = {
        {"", 12},       // one padding block
        {"a", 12},      // two bytes + six of padding
        {"abcd", 24},   // eight bytes: a full extra padding block
        {"名字😀", 24},  // a surrogate pair survives
        {std::string("a\0b", 3), 12},
    };
    for (const auto& c : cases) {
        const std::string enc = TextCipher::Encrypt("0158", c.text);
        EXPECT_EQ(enc.size(), c.base64Size) << c.text;
        EXPECT_EQ(TextCipher::Encrypt("0158", c.text), enc) << "fixed key and IV give the same text";
        EXPECT_EQ(TextCipher::Decrypt("0158", enc), c.text);
    }
}

TEST(TextCipher, Failures) {
    const std::string enc = TextCipher::Encrypt("1234", "secret");
    EXPECT_THROW(TextCipher::Decrypt("1234", "not base64!"), std::invalid_argument);
    EXPECT_THROW(TextCipher::Decrypt("1234", "abc"), std::invalid_argument);
    // Another key: bad padding (or, rarely, padding that happens to fit and wrong text).
    try {
        EXPECT_NE(TextCipher::Decrypt("4321", enc), "secret");
    } catch (const std::runtime_error&) {}
    EXPECT_THROW(TextCipher::Decrypt("1234", "QUJD"), std::runtime_error);  // 3 bytes: not whole blocks
    EXPECT_THROW(TextCipher::Encrypt("123", "x"), std::invalid_argument);   // six key bytes
    EXPECT_THROW(TextCipher::Encrypt("12345", "x"), std::invalid_argument);
}

TEST(Base64, EncodeDecode) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64::Encode(plain), text);
        EXPECT_EQ(Base64::Decode(text), plain);
    }
    EXPECT_EQ(Base64::Decode("Zm9v\r\nYg=="), "foob");
    for (const char* bad : {"Zg=", "Z===", "Zh==", "Zm9v=Zg=", "Zm-v", "====", "Zm9vY"})
        EXPECT_THROW(Base64::Decode(bad), std::invalid_argument) << bad;
}

TEST(TextEncoding, Utf16AndReplacement) {
    EXPECT_EQ(TextEncoding::Utf8ToUtf16("a名😀"), u"a名😀");
    EXPECT_EQ(TextEncoding::Utf16ToUtf8(u"a名😀"), "a名😀");
    EXPECT_EQ(TextEncoding::Utf8ToUtf16("\xC3"), u"\uFFFD");                        // cut short
    EXPECT_EQ(TextEncoding::Utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFD\uFFFD\uFFFDx");  // encoded surrogate
    EXPECT_EQ(TextEncoding::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(TextEncoding::Utf16LeBytes(u"A名"), std::string("A\0\x0D\x54", 4));
}
