// Token masking of login answers: the cases that decide what a log line shows, the same
// result as the pattern it replaced on many random texts, and huge answers on a phone-sized
// stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <regex>
#include <string>

#include "sdk/SecretText.h"

namespace {

using vandra::sdk::SecretText;

TEST(SecretTextTest, MasksTheValuesOfSecretKeysOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"j({"token":"abcdefghijkl","name":"x"})j", R"j({"token":"abcd…(12)","name":"x"})j"},
        {R"j({"accessToken" : "short", "openId":"o-123456789", "myUID":""})j",
         R"j({"accessToken" : "…(5)", "openId":"o-12…(11)", "myUID":"(empty)"})j"},
        {R"j({"token":"a\"b\\c"})j", R"j({"token":"…(7)"})j"},         // escapes stay inside the value
        {R"j({"token":12345678901})j", R"j({"token":12345678901})j"},  // numbers are not masked
        {R"j({"x":"token","y":"v"})j", R"j({"x":"token","y":"v"})j"},  // a value that reads "token"
        {"token=abc", "token=abc"},
        {R"j({"token":"unterminated)j", R"j({"token":"unterminated)j"},
        {"{\"token\":\"a\\\nb\"}", "{\"token\":\"a\\\nb\"}"},  // an escaped line break ends nothing
        {R"j(id "uid" :	"0123456789" and "uid":"9876543210")j", R"j(id "uid" :	"0123…(10)" and "uid":"9876…(10)")j"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecretText::MaskTokens(c.in), c.out) << c.in;
}

// The pattern the scan replaced, kept here as the reference for short texts.
std::string ByPattern(const std::string& json) {
    static const std::regex member(R"re(("[^"]*(?:token|openid|uid)[^"]*"\s*:\s*")((?:[^"\\]|\\.)*)")re",
                                   std::regex::icase);
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), member); it != std::sregex_iterator(); ++it) {
        out += json.substr(last, it->position(0) - last);
        out += it->str(1) + SecretText::Mask(it->str(2)) + "\"";
        last = it->position(0) + it->length(0);
    }
    return out + json.substr(last);
}

TEST(SecretTextTest, GivesWhatThePatternGaveOnRandomTexts) {
    const std::string pieces[] = {"\"",
                                  "\"",
                                  "\\",
                                  ":",
                                  " ",
                                  "\n",
                                  "\r",
                                  "x",
                                  "Token",
                                  "uid",
                                  "openID",
                                  "ui",
                                  ",",
                                  "\"token\":\"",
                                  "\"a_uid\" :\t\"",
                                  "\\\""};
    std::mt19937 rng(20270103);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), length(0, 40);
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (size_t n = length(rng); n > 0; --n) text += pieces[pick(rng)];
        ASSERT_EQ(SecretText::MaskTokens(text), ByPattern(text)) << text;
    }
}

// Runs `f` on a thread with a stack of `bytes`, as phones give their main thread.
void OnStackOf(size_t bytes, std::function<void()> f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(SecretTextTest, HugeAnswersOnAOneMebibyteStack) {
    const std::string token(16000, 'T');
    const std::string longToken((1 << 20) - 40, 'L');
    const std::string small = R"j({"code":0,"data":{"token":")j" + token + R"j(","name":"p"}})j";
    const std::string huge = R"j({"code":0,"data":{"token":")j" + longToken + R"j("}})j";
    std::string smallOut, hugeOut;
    OnStackOf(1 << 20, [&] {
        smallOut = SecretText::MaskTokens(small);
        hugeOut = SecretText::MaskTokens(huge);
    });
    EXPECT_EQ(smallOut, R"j({"code":0,"data":{"token":"TTTT…(16000)","name":"p"}})j");
    // A value that runs past the part a log line shows is still masked whole.
    EXPECT_EQ(hugeOut, R"j({"code":0,"data":{"token":"LLLL…()j" + std::to_string(longToken.size()) + ")\"…(" +
                           std::to_string(huge.size()) + " bytes)");
    EXPECT_EQ(hugeOut.find("LLLLL"), std::string::npos);
}

}  // namespace
