// The gameserver program itself, as the demo starts it.
#include "NetFixture.h"
#include "Packets.h"

#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare environ; posix_spawn below gets it so that the server
// inherits the environment of the test.
extern char** environ;

using namespace nettest;

TEST_F(NetFixture, GameServerProgramAnswersCompressedOnAFreePort) {
    testsupport::TempDir dir;
    std::string portFile = dir / "port";
    std::vector<std::string> args = {GAMESERVER_PATH, "--port", "0", "--port-file", portFile, "--compress"};
    std::vector<char*> argv;
    // The pointers borrow the strings in args, so args must not change or go away before the
    // spawn. The null pushed afterwards ends the list, as posix_spawn requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, GAMESERVER_PATH, nullptr, nullptr, argv.data(), environ), 0);
    int port = 0;
    // The server was started with port 0, so the number is known only from the file. Reading fails
    // while the file is absent or still empty, and the wait goes on; frames of 0 seconds keep game
    // time still.
    ASSERT_TRUE(TickUntil(
        [&] {
            std::ifstream in(portFile);
            return static_cast<bool>(in >> port);
        },
        0.0));

    auto s = net->GetSocket(1);
    s->Connect("127.0.0.1", port);
    ASSERT_TRUE(TickUntil([&] { return log.Count("CONNECT_SUCCEED") == 1; }));
    Bytes body(2000, 'r');
    s->SendData(&body, 1001, vandra::script::Value());
    ASSERT_TRUE(TickUntil([&] { return !s->sessionDataList.empty(); }));
    auto sd = s->sessionDataList.back();
    // The record's size is the size as transmitted, so 2000 equal letters must come in below 2000,
    // while ReadBytes gives the inflated body back.
    EXPECT_LT(sd->size, body.size());  // it came compressed
    EXPECT_EQ(sd->LuaReceiveData()->ReadBytes(), body);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process killed by the signal makes WIFEXITED false, so this holds only if the program ends
    // by itself with code 0 after SIGTERM.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(GameServerProgram, BadNumbersAreRefusedAndHelpExitsZero) {
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"--chunk -5", 2, "--chunk wants a whole number from 0 to 4294967295, got \"-5\""},
        {"--max-body 99999999999", 2, "--max-body wants a whole number"},
        {"--port 99999", 2, "--port wants a whole number from 0 to 65535, got \"99999\""},
        {"--chunk-delay 1.5", 2, "--chunk-delay wants a whole number"},
        {"--push 7:x", 2, "--push wants a whole number"},
        {"--frobnicate", 2, "unknown option --frobnicate"},
        {"--help", 0, "usage: gameserver"},
    };
    for (const auto& c : cases) {
        // popen reads standard output only, so standard error is joined to it for the messages to
        // be found.
        std::string cmd = std::string(GAMESERVER_PATH) + " " + c.args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        int status = ::pclose(p);
        // The -1 stands for an end that was no normal exit; it equals none of the expected codes.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}
