// The download queue against the devserver: pacing, the version count events, resuming
// a file across runs, and every way a transfer can go wrong.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>

#include "UpdateWorld.h"
#include "update/BreakpointDownload.h"
#include "update/VersionLibrary.h"

using namespace updatetest;
using vandra::update::VersionEvent;

namespace {

// A version archive of exactly `total` bytes holding one file.
std::string PackExactly(const fs::path& folder, int version, int64_t total, int seed = 0) {
    const std::string path = "big.bin";
    return PackVersion(folder, version, {{path, Pattern(static_cast<size_t>(total - 4 - 16 - path.size()), seed)}});
}

std::string BigFile(int64_t total, int seed = 0) { return Pattern(static_cast<size_t>(total - 4 - 16 - 7), seed); }

struct DownloadFixture : ::testing::Test {
    TempDir dir;
    Server server;
    Device device;

    void SetUp() override {
        device.kind = vandra::engine::PlatformKind::Other;
        device.root = dir.Path();
        // The shipped resources are already unpacked: the check goes straight to the list.
        WriteFile(device.P("PackageNumber.txt"), "3");
        WriteFile(device.P("PlatformNumber.txt"), "7");
        WriteFile(device.P("VersionTypeTxt.txt"), "");
        WriteFile(device.P("UnpackMark.txt"), "2000");
        WriteFile(device.P("Vandra/VersionNumber.txt"), "100");
        device.Ship({{"PackageNumber.txt", "3"}});
    }
};

TEST_F(DownloadFixture, ReadsOneChunkEveryHalfSecondAndCountsTheVersions) {
    std::string big = PackExactly(server.Versions(), 101, 1000000);
    PackVersion(server.Versions(), 102, {{"b.txt", "b"}});
    PackVersion(server.Versions(), 103, {{"c.txt", "c"}});
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());

    auto updates = w.Payloads<float>(VersionEvent::DOWNLOAD_UPDATE);
    ASSERT_GE(updates.size(), 6u);
    const float expected[] = {0.262144f, 0.524288f, 0.786432f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(updates[i], expected[i]);
    EXPECT_EQ(w.Payloads<int>(VersionEvent::DOWNLOAD_FILE_SIZE).front(), 1000000);
    EXPECT_EQ(w.Payloads<std::vector<int>>(VersionEvent::DOWNLOAD_NUMBER),
              (std::vector<std::vector<int>>{{3, 3}, {2, 3}, {1, 3}, {0, 3}}));
    EXPECT_EQ(w.Names().back(), VersionEvent::DOWNLOAD_COMPLETION);
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "103");

    // Chunks are half a second of game time apart.
    std::vector<int64_t> frames;
    for (auto& s : w.seen)
        if (s.name == VersionEvent::DOWNLOAD_UPDATE) frames.push_back(s.frame);
    EXPECT_EQ(frames[1] - frames[0], 5);  // 0.5 s at 0.1 s per frame
}

TEST_F(DownloadFixture, EmptyListEndsWithoutCountOrSize) {
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.Count(VersionEvent::VERSION_UPDATE), 1u);
    EXPECT_EQ(w.Count(VersionEvent::DOWNLOAD_COMPLETION), 1u);
}

TEST_F(DownloadFixture, UnboundedReadSizeTakesTheWholeBodyInOneStep) {
    PackExactly(server.Versions(), 101, 1000000);
    UpdateWorld w(device, server.Url(), [](vandra::engine::Settings& s) { s.Set("update.download_read_size", "0"); });
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(w.Payloads<float>(VersionEvent::DOWNLOAD_UPDATE), std::vector<float>{1.0f});
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
}

TEST_F(DownloadFixture, InterruptedDownloadIsResumedByTheNextRun) {
    std::string name = PackExactly(server.Versions(), 101, 1000000);
    {
        UpdateWorld w(device, server.Url());
        w.version->CheckUpdateResource();
        ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
        w.download->DownloadAssets();
        ASSERT_TRUE(w.RunUntil([&] { return w.Count(VersionEvent::DOWNLOAD_UPDATE) == 2; }));
    }  // the app is killed mid-file
    EXPECT_EQ(fs::file_size(device.P(name)), 524288u);
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");

    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    auto archives = server.Archives();
    ASSERT_EQ(archives.size(), 2u);
    EXPECT_EQ(archives[0].range, "");
    EXPECT_EQ(archives[1].range, "bytes=524288-");
    // The first progress of the resumed file already counts the part on disk.
    EXPECT_GE(w.Payloads<float>(VersionEvent::DOWNLOAD_UPDATE).front(), 0.786f);
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "101");
    EXPECT_FALSE(fs::exists(device.P(name)));
}

TEST_F(DownloadFixture, RangeAnsweredWithTheWholeFileStartsAgainFromZero) {
    std::string name = PackExactly(server.Versions(), 101, 600000);
    WriteFile(device.P(name), std::string(1000, 'X'));  // a part that appending would corrupt
    server->GetFaults().refuseRange = true;
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(server.Archives().at(0).range, "bytes=1000-");
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Warning, "range refused"));
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(600000));
}

TEST_F(DownloadFixture, BodyCutShortIsResumedUntilComplete) {
    std::string name = PackExactly(server.Versions(), 101, 1000000);
    server->GetFaults().cutAfter = 300000;  // every transfer breaks off after 300000 bytes
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    auto archives = server.Archives();
    ASSERT_EQ(archives.size(), 4u);
    EXPECT_EQ(archives[1].range, "bytes=300000-");
    EXPECT_EQ(archives[3].range, "bytes=900000-");
    EXPECT_EQ(w.log.Count("broke off"), 3u);  // each failure logged once
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
}

TEST_F(DownloadFixture, DownloadThatCannotStartIsRetried) {
    PackVersion(server.Versions(), 101, {{"a.txt", "a"}});
    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    server->GetFaults().failNext = 3;
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_COMPLETION));
    // Logged once with its cause, then counted when it is over.
    EXPECT_EQ(w.log.Count("could not start: HTTP 500"), 2u);
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Warning, "could not start: HTTP 500 from " + server.Url()));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Warning, "(3 times in all)"));
    EXPECT_EQ(ReadFile(device.P("Vandra/a.txt")), "a");
}

TEST_F(DownloadFixture, FileAlreadyWholeOnDiskIsNotFetchedAgain) {
    std::string name = PackVersion(server.Versions(), 101, {{"a.txt", "whole"}});
    fs::copy_file(server.Versions() / name, device.P(name));  // killed after the download, before the unpack
    UpdateWorld w(device, server.Url());
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(server.Archives().at(0).status, 416);
    EXPECT_EQ(ReadFile(device.P("Vandra/a.txt")), "whole");
}

TEST_F(DownloadFixture, MalformedArchiveIsDeletedAndFetchedAgainWithoutSkippingItsVersion) {
    const std::string bad = ArchiveBytes(1).Entry(0, 25, 30, 5, "a.txt").Data(3);
    std::string name = "101_" + std::to_string(bad.size()) + "_res.upk";
    WriteFile(server.Versions() / name, bad);
    PackVersion(server.Versions(), 102, {{"b.txt", "b"}});
    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Contains(vandra::engine::LogLevel::Error, "data runs past the end"); }));
    ASSERT_TRUE(w.RunUntil([&] { return !w.download->Downloading(); }));
    EXPECT_TRUE(w.log.Contains(vandra::engine::LogLevel::Error, "deleted and downloaded again on the next attempt"));
    EXPECT_FALSE(fs::exists(device.P(name)));
    EXPECT_EQ(w.download->downloadFileList.size(), 2u);  // 101 is still first
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_COMPLETION), 0u);

    // The confirm button again: the same version is fetched anew, and still refused; 102 is
    // not applied over it.
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Count("data runs past the end") == 2; }));
    ASSERT_TRUE(w.RunUntil([&] { return !w.download->Downloading(); }));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "100");
    EXPECT_FALSE(fs::exists(device.P("Vandra/b.txt")));
    EXPECT_EQ(server.Archives().size(), 2u);

    // Once the server has it right, the next attempt applies both, in order.
    PackFiles(server.Versions() / name, {{"a.txt", "a"}});
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_COMPLETION));
    EXPECT_EQ(ReadFile(device.P("Vandra/a.txt")), "a");
    EXPECT_EQ(ReadFile(device.P("Vandra/b.txt")), "b");
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "102");
    EXPECT_EQ(w.Payloads<std::vector<int>>(VersionEvent::DOWNLOAD_NUMBER),
              (std::vector<std::vector<int>>{{2, 2}, {1, 2}, {0, 2}}));
}

// ----------------------------------------------------------------- a full disk (small tmpfs)

class SmallDisk {
public:
    explicit SmallDisk(const fs::path& where, const char* size) : path_(where) {
        fs::create_directories(where);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Leaves about `keep` bytes free.
    void Fill(int64_t keep) {
        auto info = fs::space(path_);
        int64_t fill = static_cast<int64_t>(info.available) - keep;
        WriteFile(path_ / "filler", std::string(static_cast<size_t>(std::max<int64_t>(fill, 0)), 'f'));
    }
    void Free() { fs::remove(path_ / "filler"); }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(DownloadFixture, FullDiskDuringDownloadKeepsThePartAndGoesOnOnceSpaceIsBack) {
    SmallDisk disk(device.Persistent().parent_path() / "small", "size=4m");
    if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    // The device's persistent folder lives on the small disk.
    fs::path p = device.Persistent().parent_path() / "small/persistent";
    for (const char* f : {"PackageNumber.txt", "PlatformNumber.txt", "VersionTypeTxt.txt", "UnpackMark.txt",
                          "Vandra/VersionNumber.txt"})
        WriteFile(p / f, ReadFile(device.P(f)));
    fs::remove_all(device.Persistent());
    fs::create_directory_symlink(p, device.Persistent());

    std::string name = PackExactly(server.Versions(), 101, 1000000);
    disk.Fill(400 * 1024);
    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    w.download->DownloadAssets();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Count("No space left on device") >= 2; }));
    size_t failures = w.log.Count("No space left on device");
    auto part = fs::file_size(device.P(name));
    EXPECT_GT(part, 0u);
    EXPECT_EQ(ReadFile(device.P(name)), ReadFile(server.Versions() / name).substr(0, part));
    // One line per attempt, not per chunk or frame.
    EXPECT_LE(failures, w.log.Count("broke off"));

    disk.Free();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_COMPLETION));
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "101");
}

TEST_F(DownloadFixture, FullDiskDuringUnpackLeavesNoTornFileAndGoesOn) {
    SmallDisk disk(device.Persistent().parent_path() / "small", "size=4m");
    if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    fs::path p = device.Persistent().parent_path() / "small/persistent";
    fs::create_directories(p);
    fs::remove_all(device.Persistent());
    fs::create_directory_symlink(p, device.Persistent());
    // A first start: the shipped archive of four 200 KiB files is copied, then unpacked.
    TempDir pack;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 4; ++i) files.push_back({"f" + std::to_string(i) + ".bin", Pattern(200 * 1024, i)});
    PackFiles(pack / "GameAssets.upk", files);
    device.Ship({{"PlatformNumber.txt", "7"},
                 {"VersionTypeTxt.txt", ""},
                 {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")}});
    disk.Fill(800 * 1024 + 500 * 1024);  // the copy fits, two and a half files more do

    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Count("No space left on device") >= 2; }));
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_COMPLETION), 0u);
    EXPECT_FALSE(fs::exists(device.P("UnpackMark.txt")));
    for (int i = 0; i < 4; ++i) {  // each file is whole or absent, never torn
        fs::path f = device.P("Vandra/f" + std::to_string(i) + ".bin");
        if (fs::exists(f)) {
            EXPECT_EQ(ReadFile(f), files[i].second) << f;
        }
    }
    EXPECT_FALSE(fs::exists(device.P("Vandra/f2.bin")));
    EXPECT_FALSE(fs::exists(device.P("Vandra/f2.bin.upk-part")));
    EXPECT_TRUE(fs::exists(device.P("GameAssets.upk")));

    disk.Free();
    ASSERT_TRUE(w.RunToCompletion());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(device.P("Vandra/f" + std::to_string(i) + ".bin")), files[i].second);
    EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
    EXPECT_FALSE(fs::exists(device.P("GameAssets.upk")));
}

}  // namespace

namespace {

class FullDiskCopy : public DownloadFixture, public ::testing::WithParamInterface<vandra::engine::PlatformKind> {};

TEST_P(FullDiskCopy, ShippedArchiveCopyIsRetriedOnceSpaceIsBack) {
    device.kind = GetParam();
    SmallDisk disk(device.Persistent().parent_path() / "small", "size=4m");
    if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    fs::path p = device.Persistent().parent_path() / "small/persistent";
    fs::create_directories(p);
    fs::remove_all(device.Persistent());
    fs::create_directory_symlink(p, device.Persistent());
    TempDir pack;
    PackFiles(pack / "GameAssets.upk", {{"f.bin", Pattern(600 * 1024)}});
    device.Ship({{"PackageNumber.txt", "3"},
                 {"PlatformNumber.txt", "7"},
                 {"VersionTypeTxt.txt", ""},
                 {"GameAssets.upk", ReadFile(pack / "GameAssets.upk")}});
    disk.Fill(300 * 1024);

    UpdateWorld w(device, server.Url());
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntil([&] { return w.log.Count("No space left on device") >= 2; }));
    EXPECT_EQ(w.Count(VersionEvent::UNPACC_SIZE), 0u);
    disk.Free();
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(ReadFile(device.P("Vandra/f.bin")), Pattern(600 * 1024));
    EXPECT_EQ(ReadFile(device.P("UnpackMark.txt")), "2000");
}

INSTANTIATE_TEST_SUITE_P(Platforms, FullDiskCopy,
                         ::testing::Values(vandra::engine::PlatformKind::Other, vandra::engine::PlatformKind::Android),
                         [](const auto& info) { return std::string(vandra::engine::Platform::KindName(info.param)); });

}  // namespace

namespace {

struct BadLink {
    const char* name;
    bool stall;   // the body's bytes stop coming
    int delayMs;  // each piece of the body comes this late
};

class SlowServer : public DownloadFixture, public ::testing::WithParamInterface<BadLink> {};

// Frames go on at their pace whatever the network does: no step waits for bytes, the
// progress events keep their half-second pace, and the file is exact once the link recovers.
TEST_P(SlowServer, NeverHoldsUpAFrame) {
    PackExactly(server.Versions(), 101, 1000000);
    UpdateWorld w(device, server.Url());
    w.fastNetwork = false;
    w.version->CheckUpdateResource();
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_SIZE));
    server->GetFaults().stall = GetParam().stall;
    server->GetFaults().delayMs = GetParam().delayMs;
    w.download->DownloadAssets();
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    auto& http = vandra::engine::http::Http::Of(w.runtime);
    for (int frame = 0; frame < 180; ++frame) {  // about three seconds at 60 frames a second
        auto t0 = Clock::now();
        w.runtime.Tick(1.0 / 60);
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
        http.WaitForActivity(16);  // the rest of the frame goes by on the sockets
    }
    // The link holds each piece back for seconds; a frame that waited for it would show.
    EXPECT_LT(longest, 0.5);
    EXPECT_GE(w.Count(VersionEvent::DOWNLOAD_UPDATE), 2u);
    EXPECT_EQ(w.Count(VersionEvent::DOWNLOAD_COMPLETION), 0u);

    server->GetFaults().stall = false;
    server->GetFaults().delayMs = 0;
    ASSERT_TRUE(w.RunUntilEvent(VersionEvent::DOWNLOAD_COMPLETION, 20000));
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
}

INSTANTIATE_TEST_SUITE_P(Links, SlowServer,
                         ::testing::Values(BadLink{"Stalling", true, 0}, BadLink{"Slow", false, 800}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The fast download mode: no wait after a step that took no time, everything that has
// arrived taken each frame, progress still every half second (and at once at the end).
TEST_F(DownloadFixture, FastModeKeepsTheEventsAndTheirHalfSecondPace) {
    PackExactly(server.Versions(), 101, 1000000);
    PackVersion(server.Versions(), 102, {{"b.txt", "b"}});
    PackVersion(server.Versions(), 103, {{"c.txt", "c"}});
    UpdateWorld w(device, server.Url(), [](vandra::engine::Settings& s) { s.Set("update.download_mode", "fast"); });
    ASSERT_TRUE(w.RunToCompletion());
    EXPECT_EQ(w.Payloads<std::vector<int>>(VersionEvent::DOWNLOAD_NUMBER),
              (std::vector<std::vector<int>>{{3, 3}, {2, 3}, {1, 3}, {0, 3}}));
    EXPECT_EQ(w.Names().back(), VersionEvent::DOWNLOAD_COMPLETION);
    EXPECT_EQ(ReadFile(device.P("Vandra/big.bin")), BigFile(1000000));
    EXPECT_EQ(ReadFile(device.P("Vandra/VersionNumber.txt")), "103");

    // Per file: the first progress comes in the frame of "DOWNLOAD_FILE_SIZE"; the values
    // rise to 1.0; between two events of one file at least half a second passes, except
    // before its last.
    std::vector<std::vector<std::pair<float, int64_t>>> perFile;
    int64_t sizeFrame = -1;
    for (auto& s : w.seen) {
        if (s.name == VersionEvent::DOWNLOAD_FILE_SIZE) {
            perFile.emplace_back();
            sizeFrame = s.frame;
        } else if (s.name == VersionEvent::DOWNLOAD_UPDATE) {
            perFile.back().push_back({std::any_cast<float>(s.payload), s.frame});
        }
    }
    ASSERT_EQ(perFile.size(), 3u);
    for (const auto& events : perFile) {
        ASSERT_FALSE(events.empty());
        EXPECT_FLOAT_EQ(events.back().first, 1.0f);
        for (size_t i = 1; i < events.size(); ++i) {
            EXPECT_GE(events[i].first, events[i - 1].first);
            if (i + 1 < events.size()) {
                EXPECT_GE(events[i].second - events[i - 1].second, 5);  // 0.5 s at 0.1 s a frame
            }
        }
    }
    EXPECT_EQ(perFile.back().front().second, sizeFrame);
}

}  // namespace
