// Every tool answers --help with its usage on standard output and exit 0, and a bad
// command line with its usage on standard error and exit 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Result {
    int code;
    std::string out;
};

Result RunTool(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WEXITSTATUS(status), out};
}

TEST(ToolHelp, HelpExitsZeroAndBadOptionsExitTwo) {
    for (const char* tool : {"bundle", "devserver", "fxcapture", "gameserver", "uipack", "upk", "xmlcrypt"}) {
        SCOPED_TRACE(tool);
        std::string exe = std::string(VANDRA_BINARY_DIR) + "/tools/" + tool + "/" + tool;
        auto help = RunTool(exe + " --help 2>/dev/null");
        EXPECT_EQ(help.code, 0);
        EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
        auto bad = RunTool(exe + " --no-such-option 2>&1 >/dev/null");
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.out.find("usage"), std::string::npos) << bad.out;
    }
}

}  // namespace
