#include <gtest/gtest.h>

#include "engine/Log.h"

TEST(LogTest, PasswordsInAddressesAreMasked) {
    struct Case {
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"GET http://user:secret@host/version.php", "GET http://user:***@host/version.php"},
        {"update server https://a:b%40c@10.0.0.1:8080?x=1 and ftp://u:p@h",
         "update server https://a:***@10.0.0.1:8080?x=1 and ftp://u:***@h"},
        {"\"http://u:pw@h\"", "\"http://u:***@h\""},
        {"http://host:8080/a@b", "http://host:8080/a@b"},  // no user part: a port and a path
        {"http://user@host/", "http://user@host/"},
        {"no address: here", "no address: here"},
    };
    vandra::engine::Log::SetConsoleEnabled(false);
    vandra::engine::LogCapture logs;
    for (const auto& c : cases) {
        logs.Clear();
        vandra::engine::Log::Error(c.text);
        ASSERT_EQ(logs.Lines().size(), 1u);
        EXPECT_EQ(logs.Lines()[0].text, c.logged);
    }
    vandra::engine::Log::SetConsoleEnabled(true);
}
