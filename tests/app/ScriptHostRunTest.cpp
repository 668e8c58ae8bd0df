// The shell process with real scripts: stops by signal and bound while a script never
// returns, reloading modules with --watch, and the API reference.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "DevServer.h"
#include "RunShell.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A `vandra run` child with its output read as it comes.
class ShellProcess {
public:
    explicit ShellProcess(const std::vector<std::string>& args) {
        // Everything the child needs is made before the fork: the test process has other
        // threads (the update server), so the child may only call what is safe after fork.
        std::string exe = std::string(VANDRA_BINARY_DIR) + "/src/app/vandra";
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int fds[2], in[2];
        if (pipe(fds) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);  // a standard input that never has anything to read
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(in[1]);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        close(in[0]);
        out_.Take(fds[0]);
        input_ = in[1];
    }
    ~ShellProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
    }
    // Reads output until `text` appears; false after `seconds`.
    bool WaitFor(const std::string& text, double seconds = 60) { return out_.WaitFor(text, seconds); }
    // Waits for the exit; -1 when it does not come within `seconds`.
    int Exit(double seconds) {
        auto deadline = apptest::ChildOutput::After(seconds);
        out_.Drain(deadline);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    const std::string& output() const { return out_.text(); }

private:
    pid_t pid_ = -1;
    apptest::ChildOutput out_;
    int input_ = -1;
    bool exited_ = false;
};

class ScriptHostRunTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::unique_ptr<devserver::DevServer> server;

    void SetUp() override {
        devserver::Settings s;
        s.root = dir.path();
        s.updateSwitch = "0";  // no hot update: the scripts start at once
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
        dir.Write("s.toml", "[device]\ndata_folder = \"" + dir.path() + "\"\npersistent_folder = \"" + (dir / "p") +
                                "\"\nstreaming_assets_folder = \"" + VANDRA_SOURCE_DIR +
                                "/examples/demo/package\"\n[build]\nupdate_server = \"" + server->BaseUrl() +
                                "\"\n"
                                "[loading]\naccept_consent = true\nconfirm_update = true\n");
    }
    void Game(const std::string& body) { dir.Write("lua/logic/game.lua", "Game = {}\n" + body); }
};

const char* kEndless = "function Game.OnInitOK() print('looping') local n = 0 while true do n = n + 1 end end\n";

// A script in an endless loop used to ignore SIGTERM, SIGINT and --seconds.
TEST_F(ScriptHostRunTest, ASignalEndsAScriptThatNeverReturns) {
    for (int sig : {SIGTERM, SIGINT}) {
        Game(kEndless);
        ShellProcess p({"run", "--settings", dir / "s.toml"});
        ASSERT_TRUE(p.WaitFor("looping")) << p.output();
        auto start = Clock::now();
        p.Signal(sig);
        int code = p.Exit(30);
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LT(took, 15) << p.output();  // about 3 s at most on an idle machine
        // The stop hook ends the script and the run ends cleanly; a loop LuaJIT has compiled
        // runs no hooks, and the watchdog ends the process instead.
        if (code == 0) {
            EXPECT_NE(p.output().find("script stopped"), std::string::npos) << p.output();
            EXPECT_NE(p.output().find("~GameManager was destroyed"), std::string::npos) << p.output();
        } else {
            EXPECT_EQ(code, 128 + sig) << p.output();
            EXPECT_NE(p.output().find("did not stop"), std::string::npos) << p.output();
        }
#if defined(VANDRA_PUC_LUA)
        EXPECT_EQ(code, 0) << p.output();
#endif
    }
}

TEST_F(ScriptHostRunTest, ASecondSignalEndsTheProcessAtOnce) {
    // A read that waits for ever inside the C library, where no hook reaches: only the
    // second signal can end it.
    Game("function Game.OnInitOK() print('looping') io.read() end\n");
    ShellProcess p({"run", "--settings", dir / "s.toml"});
    ASSERT_TRUE(p.WaitFor("looping")) << p.output();
    usleep(1000 * 1000);  // into the read
    p.Signal(SIGTERM);
    usleep(200 * 1000);
    auto start = Clock::now();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Exit(5), 128 + SIGTERM) << p.output();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2);
    EXPECT_NE(p.output().find("second signal"), std::string::npos) << p.output();
}

TEST_F(ScriptHostRunTest, TheSecondsBoundEndsAFrameThatNeverEnds) {
    Game(kEndless);
    ShellProcess p({"run", "--settings", dir / "s.toml", "--seconds", "1"});
    ASSERT_TRUE(p.WaitFor("looping")) << p.output();
    int code = p.Exit(30);
    EXPECT_TRUE(code == 0 || code == 1) << code << p.output();
    EXPECT_NE(p.output().find("--seconds bound passed"), std::string::npos) << p.output();
}

TEST_F(ScriptHostRunTest, WatchReloadsAChangedModuleAndKeepsItWhenTheEditIsBroken) {
    dir.Write("lua/logic/mod.lua", "return { word = 'old' }");
    Game(R"(
        function Game.OnInitOK() end
        local last
        function Update()
          local w = require('logic.mod').word
          if w ~= last then print('word ' .. w) last = w end
        end
        function OnReload(name) print('reloaded ' .. name) end
    )");
    ShellProcess p({"run", "--settings", dir / "s.toml", "--watch", "--seconds", "60"});
    ASSERT_TRUE(p.WaitFor("--watch: watching")) << p.output();
    ASSERT_TRUE(p.WaitFor("word old")) << p.output();
    dir.Write("lua/logic/mod.lua", "return { word = 'new' }");
    EXPECT_TRUE(p.WaitFor("reloaded logic.mod")) << p.output();
    EXPECT_TRUE(p.WaitFor("word new")) << p.output();
    dir.Write("lua/logic/mod.lua", "return { word = 'broken' ");
    EXPECT_TRUE(p.WaitFor("logic.mod changed but does not load; the old module stays")) << p.output();
    EXPECT_NE(p.output().find("mod.lua:1:"), std::string::npos) << p.output();  // the line of the error
    dir.Write("lua/logic/mod.lua", "return { word = 'fixed' }");
    EXPECT_TRUE(p.WaitFor("word fixed")) << p.output();
    EXPECT_EQ(p.output().find("word broken"), std::string::npos);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Exit(30), 0) << p.output();
}

TEST(ScriptApiTest, TheReferenceListsEveryBoundClassWithSignatures) {
    testsupport::TempDir dir;
    std::string cmd = std::string(VANDRA_BINARY_DIR) + "/src/app/vandra api " + (dir / "api.md");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string text;
    {
        FILE* f = std::fopen((dir / "api.md").c_str(), "r");
        ASSERT_TRUE(f);
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
        std::fclose(f);
    }
    for (const char* line : {"## Network\n", "### GameFramework.ByteBuffer (class)", "- `obj:WriteInt(value: integer)`",
                             "- `obj:ReadLong() -> int64`", "- `Application.Quit()`: ends the run after this frame",
                             "- `Update(deltaTime, unscaledDeltaTime)`:", "### Vandra.TimerManager",
                             // where scripts look for what a member gives them
                             "- `obj:GetCachedTransform(comName: string) -> GameObject`: always nil",
                             "- `obj:GetForm() -> WWWForm`", "- `obj.fields`: {{string}}, read-only property",
                             "- `AudioManager.mInst`: AudioManager?, read-write property",
                             "- `Vandra.SoundManager.mInst`: SoundManager?, read-only property"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
#if !defined(VANDRA_PUC_LUA)
    // The committed copy is the one the LuaJIT build writes.
    std::string committed;
    FILE* f = std::fopen(VANDRA_SOURCE_DIR "/docs/scripting.md", "r");
    ASSERT_TRUE(f);
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) committed.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(committed, text) << "docs/scripting.md is out of date: build the LuaJIT tree to rewrite it";
#endif
}

}  // namespace
