// What a stop at any moment of an update leaves for the next start: real kills (SIGKILL
// of a child process running the update) at every step of an unpack, temporary files of
// cut-short writes, and names in the way that no retry can get past.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>

#include "UpdateWorld.h"
#include "engine/Files.h"
#include "update/UtilityUnpack.h"

using namespace updatetest;
using vandra::update::VersionEvent;

namespace {

// Runs body in a child process that kills itself (SIGKILL) at the kill-th call of
// onProgress. Returns true when the child died by that kill. The caller has no threads
// running when it forks (no server: the child starts its own), so the child's allocator
// and locks are in a sane state.
bool RunKilledAt(int kill, const std::function<void(std::function<void()> onProgress)>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int seen = 0;
        body([&] {
            if (++seen == kill) ::raise(SIGKILL);
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

Device OtherDevice(const fs::path& root) {
    Device d;
    d.root = root;
    return d;
}

// A kill after the n-th file, with the default pacing or the fast modes.
struct DownloadKill : ::testing::TestWithParam<std::tuple<int, bool>> {
    TempDir dir;
    TempDir site;  // what the update server serves, by the child's server and then the next start's
    Device device;
    // A version archive packed from a whole resource folder: its "VersionNumber.txt" sorts
    // before the files, so it is the first entry of the index.
    std::vector<std::pair<std::string, std::string>> files = {{"VersionNumber.txt", "101"},
                                                              {"lua/game/main.lua", "return 101"},
                                                              {"notes/a.txt", Pattern(5000)},
                                                              {"z.bin", Pattern(3000, 1)}};

    void SetUp() override {
        device.kind = vandra::engine::PlatformKind::Other;
        device.root = dir.Path();
        WriteFile(device.P("PackageNumber.txt"), "3");
        WriteFile(device.P("PlatformNumber.txt"), "7");
        WriteFile(device.P("VersionTypeTxt.txt"), "");
        WriteFile(device.P("UnpackMark.txt"), "2000");
        WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
        device.Ship({{"PackageNumber.txt", "3"}});
        PackVersion(site / "versions", 101, files);
    }
};

TEST_P(DownloadKill, TheVersionChangesOnlyWithAllItsFilesAndTheNextStartFinishesTheJob) {
    const auto [kill, fast] = GetParam();
    auto modes = [fast = fast](vandra::engine::Settings& s) {
        if (!fast) return;
        s.Set("update.download_mode", "fast");
        s.Set("update.unpack_mode", "fast");
    };
    ASSERT_TRUE(RunKilledAt(kill, [&](std::function<void()> onProgress) {
        Server server(site.Path());
        UpdateWorld w(device, server.Url(), modes);
        w.events->AddEventListener(VersionEvent::UNPACC_PROGRESS,
                                   vandra::core::GameEventCallBack(&w, "kill", [&](const std::any&) { onProgress(); }));
        w.RunToCompletion();
    }));
    const std::string recorded = ReadFile(device.P("Vandra/VersionNumber.txt"));
    bool all = true;
    for (const auto& [p, c] : files)
        if (p != "VersionNumber.txt") all = all && ReadFile(device.P("Vandra/" + p)) == c;
    // Before the last file (the version record) the old number stands.
    if (kill < 4) {
        EXPECT_EQ(recorded, "100");
    }
    if (recorded == "101") {
        EXPECT_TRUE(all) << "the device claims 101 with files missing";
    }

    Server server(site.Path());
    UpdateWorld w(device, server.Url(), modes);
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "101");
    for (const auto& [p, c] : files) EXPECT_EQ(ReadFile(device.P("Vandra/" + p)), c) << p;
}

// Killed after the 1st, 2nd, 3rd and 4th file written (the 4th is the version record).
INSTANTIATE_TEST_SUITE_P(AfterFile, DownloadKill, ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Bool()),
                         [](const auto& info) {
                             return "File" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Fast" : "Paced");
                         });

TEST(FirstInstallKill, TheMarkerAndTheVersionComeOnlyAfterEveryFile) {
    TempDir dir, site;
    Device device = OtherDevice(dir.Path());
    std::vector<std::pair<std::string, std::string>> files = {{"VersionNumber.txt", "100"}};
    for (int i = 0; i < 25; ++i) files.push_back({"res/f" + std::to_string(i), Pattern(700, i)});
    TempDir pack;
    PackFiles(pack / "GameAssets.upk", files);
    device.Ship({{"PackageNumber.txt", "3"},
                 {"PlatformNumber.txt", "7"},
                 {"VersionTypeTxt.txt", ""},
                 {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")}});
    // At the size, after the 12th file, and after the 25th (the last before the version record).
    for (int kill : {1, 12, 25}) {
        ASSERT_TRUE(RunKilledAt(kill, [&](std::function<void()> onProgress) {
            Server server(site.Path());
            UpdateWorld w(device, server.Url());
            auto cb = [&](const std::any&) { onProgress(); };
            w.events->AddEventListener(kill == 1 ? VersionEvent::UNPACC_SIZE : VersionEvent::UNPACC_PROGRESS,
                                       vandra::core::GameEventCallBack(&w, "kill", cb));
            w.RunToCompletion();
        }));
        EXPECT_FALSE(fs::exists(device.P("UnpackMark.txt"))) << kill;
        EXPECT_FALSE(fs::exists(device.P("Vandra/VersionNumber.txt"))) << kill;
    }
    Server server(site.Path());
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
    for (const auto& [p, c] : files) EXPECT_EQ(ReadFile(device.P("Vandra/" + p)), c) << p;
}

TEST(LeftoverTemps, WritesCutShortLeaveNothingTheNextStartKeeps) {
    TempDir dir;
    Server server;
    Device device = OtherDevice(dir.Path());
    device.Ship({{"PackageNumber.txt", "3"}, {"PlatformNumber.txt", "7"}, {"VersionTypeTxt.txt", ""}});
    WriteFile(device.P("PackageNumber.txt"), "3");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    // What kills during writes leave: the fixed temporary name beside each target.
    for (const char* leftover : {"UnpackMark.txt.vandra-part", "Vandra/VersionNumber.txt.vandra-part",
                                 "Vandra/lua/game/x.lua.vandra-part", "save/slot1.vandra-part"})
        WriteFile(device.P(leftover), "half");
    WriteFile(device.P("Vandra/keep.tmp"), "a game file");

    // Many writes of one file use one temporary name, replaced each time.
    for (int i = 0; i < 3; ++i) vandra::engine::Files::WriteAtomic(device.P("save/slot2"), std::to_string(i));
    EXPECT_EQ(ReadFile(device.P("save/slot2")), "2");

    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    std::vector<std::string> temps;
    for (auto& e : fs::recursive_directory_iterator(device.Persistent()))
        if (e.path().string().find(".vandra-part") != std::string::npos) temps.push_back(e.path().string());
    EXPECT_TRUE(temps.empty()) << temps.front();
    EXPECT_EQ(ReadFile(device.P("Vandra/keep.tmp")), "a game file");
    EXPECT_TRUE(w.log.Contains("removed 4 unfinished temporary file(s)"));
}

struct InTheWay {
    const char* name;
    std::function<void(const Device&)> plant;  // what the device has before the update
    const char* message;
};

class NameInTheWay : public ::testing::TestWithParam<InTheWay> {};

// An archive that can never be written as the device stands ends the queue at once with
// a clear error, writes nothing, records nothing, and is fetched again next time.
TEST_P(NameInTheWay, EndsTheQueueWithAClearErrorBeforeWritingAnything) {
    TempDir dir;
    Server server;
    Device device = OtherDevice(dir.Path());
    device.Ship({{"PackageNumber.txt", "3"}});
    WriteFile(device.P("PackageNumber.txt"), "3");
    WriteFile(device.P("PlatformNumber.txt"), "7");
    WriteFile(device.P("VersionTypeTxt.txt"), "");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
    GetParam().plant(device);
    std::string name = PackVersion(server.Versions(), 101, {{"a.txt", "a"}, {"lua/x.lua", "x"}});
    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntil([&] { return w.Count(VersionEvent::UNPACC_SIZE) > 0 && !w.download->Downloading(); }));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, GetParam().message));
    EXPECT_EQ(w.log.Count("unpack of"), 1u);  // once, not again and again
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_PROGRESS), 0u);
    EXPECT_FALSE(fs::exists(device.P("Vandra/a.txt")));
    EXPECT_FALSE(fs::exists(device.P(name)));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameInTheWay,
    ::testing::Values(InTheWay{"FolderWhereAFileGoes",
                               [](const Device& d) { fs::create_directories(d.P("Vandra/lua/x.lua/old")); },
                               "lua/x.lua is a folder"},
                      InTheWay{"FileWhereAFolderGoes", [](const Device& d) { WriteFile(d.P("Vandra/lua"), "old"); },
                               "Vandra/lua is a file, not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The shell itself, stopped by SIGTERM while its download hangs on a stalled server: the
// signal acts within a frame or two, not after the network's time-outs.
TEST(ShellStop, SigtermDuringAStalledDownloadEndsTheRunAtOnce) {
    TempDir dir;
    Server server;
    Device device = OtherDevice(dir.Path());
    device.Ship({{"PackageNumber.txt", "3"}});
    WriteFile(device.P("PackageNumber.txt"), "3");
    WriteFile(device.P("PlatformNumber.txt"), "7");
    WriteFile(device.P("VersionTypeTxt.txt"), "");
    WriteFile(device.P("UnpackMark.txt"), "2000");
    WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
    PackVersion(server.Versions(), 101, {{"big.bin", Pattern(3 << 20)}});
    server->GetFaults().stall = true;
    WriteFile(dir / "shell.toml",
              "[device]\npersistent_folder = \"persistent\"\nstreaming_assets_folder = \"streaming\"\n"
              "[build]\nupdate_server = \"" +
                  server.Url() +
                  "\"\n"
                  "[loading]\naccept_consent = true\nconfirm_update = true\n");
    std::string log = (dir / "shell.log").string();
    std::string vandra = std::string(VANDRA_BINARY_DIR) + "/src/app/vandra";
    std::string settings = (dir / "shell.toml").string();
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(vandra.c_str(), vandra.c_str(), "run", "--settings", settings.c_str(), "--seconds", "120", nullptr);
        ::_exit(127);
    }
    // Wait (on the server's record, not a clock) until the archive's transfer hangs.
    for (int i = 0; i < 2000 && server.Archives().empty(); ++i) ::usleep(5000);
    ASSERT_FALSE(server.Archives().empty()) << ReadFile(log);
    ::usleep(300 * 1000);  // let it sit in the stall for a moment
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_LT(took, 3.0) << ReadFile(log);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadFile(log).find("(signal)"), std::string::npos) << ReadFile(log);
    server->GetFaults().stall = false;
}

}  // namespace

namespace {

// The unpacker makes its files durable with their own flushes (each file, its folders),
// never by flushing the whole file system, which waits for every other program's writes.
// A child process that is killed by the kernel at the first sync() or syncfs() unpacks
// a durable archive to the end.
TEST(DurableUnpack, FlushesItsOwnFilesNotTheWholeFileSystem) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 30; ++i)
        files.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i), Pattern(900, i)});
    PackFiles(dir / "a.upk", files);
    pid_t pid = ::fork();
    if (pid == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_syncfs, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sync, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        };
        sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            ::_exit(3);
        vandra::engine::Runtime runtime;
        auto& events = runtime.CreateObject("GameManager").AddComponent<vandra::core::Events>();
        vandra::update::UtilityUnpack unpack;  // durable by default
        bool ok = false;
        auto run = [&]() -> vandra::engine::Task {
            co_await unpack.UnpackFolder((dir / "a.upk").string(), (dir / "out/").string(), false);
            ok = true;
        };
        events.StartCoroutine(run());
        for (int i = 0; i < 100000 && runtime.TaskCount() > 0; ++i) runtime.Tick(0.02);
        ::_exit(ok ? 0 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << " (a whole-file-system flush)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& [p, c] : files) EXPECT_EQ(ReadFile(dir / "out" / p), c) << p;
}

}  // namespace
