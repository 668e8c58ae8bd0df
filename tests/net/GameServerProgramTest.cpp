// The gameserver program itself, as the demo starts it.
#include "NetFixture.h"
#include "Packets.h"

#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace nettest;

TEST_F(NetFixture, GameServerProgramAnswersCompressedOnAFreePort) {
    testsupport::TempDir dir;
    std::string portFile = dir / "port";
    std::vector<std::string> args = {GAMESERVER_PATH, "--port", "0", "--port-file", portFile, "--compress"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, GAMESERVER_PATH, nullptr, nullptr, argv.data(), environ), 0);
    int port = 0;
    ASSERT_TRUE(TickUntil([&] {
        std::ifstream in(portFile);
        return static_cast<bool>(in >> port);
    }, 0.0));

    auto s = net->GetSocket(1);
    s->Connect("127.0.0.1", port);
    ASSERT_TRUE(TickUntil([&] { return log.Count("CONNECT_SUCCEED") == 1; }));
    Bytes body(2000, 'r');
    s->SendData(&body, 1001, script::Value());
    ASSERT_TRUE(TickUntil([&] { return !s->sessionDataList.empty(); }));
    auto sd = s->sessionDataList.back();
    EXPECT_LT(sd->size, body.size());  // it came compressed
    EXPECT_EQ(sd->luaReceiveData->ReadBytes(), body);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
