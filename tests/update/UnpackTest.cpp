// The stepwise unpacker: its events, its frame pauses, and what it leaves behind.
#include <gtest/gtest.h>

#include "UpdateWorld.h"
#include "update/UtilityUnpack.h"

using namespace updatetest;
using vandra::update::VersionEvent;

namespace {

// Runs unpacks inside a runtime with an event bus, recording events with their frames.
struct UnpackFixture : ::testing::Test {
    TempDir dir;
    vandra::engine::Runtime runtime;
    vandra::core::Events* events = nullptr;
    vandra::engine::Component* owner = nullptr;
    vandra::update::UtilityUnpack unpack;
    std::vector<std::tuple<std::string, std::any, int64_t>> seen;
    std::string error;

    void SetUp() override {
        auto& o = runtime.CreateObject("GameManager");
        events = &o.AddComponent<vandra::core::Events>();
        owner = events;
        for (const char* n :
             {VersionEvent::UNPACC_SIZE, VersionEvent::UNPACC_PROGRESS, VersionEvent::UNPACC_COMPLETION}) {
            std::string name = n;
            events->AddEventListener(n, vandra::core::GameEventCallBack(this, n, [this, name](const std::any& a) {
                                         seen.emplace_back(name, a, runtime.GetTime().frameCount);
                                     }));
        }
    }

    vandra::engine::Task Run(std::string archive, bool isDownload) {
        try {
            co_await unpack.UnpackFolder(archive, (dir / "out/").string(), isDownload);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }

    // Starts the unpack and ticks until it ends; returns the frame it started in.
    int64_t Unpack(const fs::path& archive, bool isDownload) {
        int64_t start = runtime.GetTime().frameCount;
        owner->StartCoroutine(Run(archive.string(), isDownload));
        // Until it ends (the flush of the files at the end takes a few frames on a busy disk).
        for (int i = 0; i < 100000 && runtime.TaskCount() > 0; ++i) runtime.Tick(0.02);
        return start;
    }

    std::vector<float> Progress() const {
        std::vector<float> out;
        for (auto& [n, a, f] : seen)
            if (n == VersionEvent::UNPACC_PROGRESS) out.push_back(std::any_cast<float>(a));
        return out;
    }
    std::vector<int64_t> ProgressFrames(int64_t start) const {
        std::vector<int64_t> out;
        for (auto& [n, a, f] : seen)
            if (n == VersionEvent::UNPACC_PROGRESS) out.push_back(f - start);
        return out;
    }
};

TEST_F(UnpackFixture, ReportsSizeAndProgressThenDeletesTheArchive) {
    PackFiles(dir / "a.upk", {{"big.bin", std::string(3000, 'b')}, {"lua/game/x.bytes", std::string(1000, 'x')}});
    WriteFile(dir / "out/big.bin", std::string(5000, 'o'));  // replaced, not appended to
    Unpack(dir / "a.upk", true);
    EXPECT_EQ(error, "");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(std::get<0>(seen[0]), VersionEvent::UNPACC_SIZE);
    EXPECT_EQ(std::any_cast<float>(std::get<1>(seen[0])), 4000.0f);
    EXPECT_EQ(Progress(), (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ(std::get<0>(seen[3]), VersionEvent::UNPACC_COMPLETION);
    EXPECT_EQ(ReadFile(dir / "out/big.bin"), std::string(3000, 'b'));
    EXPECT_EQ(ReadFile(dir / "out/lua/game/x.bytes"), std::string(1000, 'x'));
    EXPECT_FALSE(fs::exists(dir / "a.upk"));
}

TEST_F(UnpackFixture, EmptyArchivesFinishAtOnce) {
    WriteFile(dir / "none.upk", ArchiveBytes(0));
    Unpack(dir / "none.upk", false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::any_cast<float>(std::get<1>(seen[0])), 0.0f);
    EXPECT_EQ(std::get<0>(seen[1]), VersionEvent::UNPACC_COMPLETION);
    EXPECT_FALSE(fs::exists(dir / "none.upk"));

    seen.clear();
    PackFiles(dir / "empty.upk", {{"a", ""}, {"b", ""}});
    Unpack(dir / "empty.upk", false);
    EXPECT_EQ(Progress(), (std::vector<float>{1.0f, 1.0f}));  // nothing to weigh: each file is all there is
}

TEST_F(UnpackFixture, PausesAFrameAfterEveryFileOfADownloadAndEveryTenthOfTheFirstInstall) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 25; ++i) files.push_back({"f" + std::to_string(100 + i), "x"});
    PackFiles(dir / "first.upk", files);
    int64_t start = Unpack(dir / "first.upk", false);
    std::vector<int64_t> expected(10, 0);
    expected.insert(expected.end(), 10, 1);  // the wait comes after file 11
    expected.insert(expected.end(), 5, 2);   // and after file 21
    EXPECT_EQ(ProgressFrames(start), expected);

    seen.clear();
    PackFiles(dir / "dl.upk", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    start = Unpack(dir / "dl.upk", true);
    EXPECT_EQ(ProgressFrames(start), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(UnpackFixture, MalformedArchiveEndsWithTheErrorAndKeepsTheArchive) {
    WriteFile(dir / "bad.upk", ArchiveBytes(2).Entry(0, 44, 1, 5, "a.txt").Entry(1, 44, 99, 3, "b.x").Data(2));
    Unpack(dir / "bad.upk", true);
    EXPECT_NE(error.find("data runs past the end"), std::string::npos) << error;
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(fs::exists(dir / "bad.upk"));
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));  // checked before anything is written
}

}  // namespace

namespace {

// The fast mode pauses by time, not by file, and writes a large file over several frames;
// what the bus hears, and what lands on disk, stay the same.
TEST_F(UnpackFixture, FastModeSplitsLargeFilesAcrossFramesWithTheSameEvents) {
    const std::string big = Pattern(3 * (1 << 20) + 12345);
    PackFiles(dir / "a.upk", {{"a.txt", std::string(1000, 'a')}, {"maps/big.bin", big}, {"z.txt", "z"}});
    unpack.SetFrameBudget(0);  // no time at all: a frame after every slice and every file
    int64_t start = Unpack(dir / "a.upk", true);
    EXPECT_EQ(error, "");
    const double total = 1000 + double(big.size()) + 1;
    EXPECT_EQ(std::any_cast<float>(std::get<1>(seen.front())), static_cast<float>(total));
    EXPECT_EQ(Progress(), (std::vector<float>{static_cast<float>(1000 / total),
                                              static_cast<float>((1000 + big.size()) / total), 1.0f}));
    auto frames = ProgressFrames(start);
    EXPECT_GE(frames[1] - frames[0], 4);  // four slices of the large file, a frame between each
    EXPECT_EQ(std::get<0>(seen.back()), VersionEvent::UNPACC_COMPLETION);
    EXPECT_EQ(ReadFile(dir / "out/maps/big.bin"), big);
    EXPECT_EQ(ReadFile(dir / "out/z.txt"), "z");
    EXPECT_FALSE(fs::exists(dir / "a.upk"));

    // With time to spare, 25 small files take one frame where the pacing takes three.
    seen.clear();
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 25; ++i) files.push_back({"f" + std::to_string(100 + i), "x"});
    PackFiles(dir / "first.upk", files);
    unpack.SetFrameBudget(10);
    start = Unpack(dir / "first.upk", false);
    EXPECT_EQ(ProgressFrames(start), std::vector<int64_t>(25, 0));
    EXPECT_EQ(ReadFile(dir / "out/f124"), "x");
}

}  // namespace
