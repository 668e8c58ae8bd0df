// Bounded runs end with a summary line; under --strict a run whose game failed exits 3 and
// its last line says why. Outputs that cannot be written fail the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DevServer.h"
#include "render/Image.h"
#include "RunShell.h"
#include "support/TempDir.h"

namespace {

using apptest::RunShell;

// The last line of the log (the sanitizers' report of suppressions may follow it).
std::string LastLine(const std::string& out) {
    // Works backwards, cutting off one line a round until one begins with "[", as log lines do.
    // With "[info] a\nnote\n" the first round drops "note" and the second returns "[info] a".
    // Without such a line the result is empty, and the callers' searches fail.
    std::string s = out;
    while (!s.empty()) {
        while (!s.empty() && s.back() == '\n') s.pop_back();
        // Without a line end left, the whole rest is the last line and starts at 0.
        size_t start = s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1;
        std::string line = s.substr(start);
        if (line.rfind("[", 0) == 0) return line;
        // The line end before the dropped line stays and is stripped in the next round. When start
        // is 0 nothing remains and the loop ends.
        s.erase(start);
    }
    return "";
}

// Each test has its own folder and update server. The shell runs as a separate process and finds
// both only through the settings file, so a test changes a run by what it writes into the folder
// or adds to the command line.
class StrictRunTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Declared after dir and so destroyed before it, while the folder it serves still exists.
    std::unique_ptr<devserver::DevServer> server;

    void SetUp() override {
        devserver::Settings s;
        s.root = dir.path();
        s.updateSwitch = "0";  // no hot update: the scripts start at once
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
        // Written after Start, so the address in the file is that of the running server.
        Settings("s.toml", server->BaseUrl());
    }
    // The data folder is the test's own folder, so a lua/logic/game.lua written there is the game
    // of the next run. The 64 by 64 screen is the size that the messages about compared frames
    // quote.
    void Settings(const std::string& name, const std::string& updateServer) {
        dir.Write(name, "[device]\nscreen_width = 64\nscreen_height = 64\ndata_folder = \"" + dir.path() +
                            "\"\npersistent_folder = \"" + (dir / "p") + "\"\nstreaming_assets_folder = \"" +
                            VANDRA_SOURCE_DIR + "/examples/demo/package\"\n[build]\nupdate_server = \"" + updateServer +
                            "\"\n[loading]\naccept_consent = true\nconfirm_update = true\n");
    }
    // Every run is bound to 60 frames: frame 30 can be captured or compared, while frame 99 is out
    // of reach.
    apptest::Result Run(const std::string& extra, const std::string& settings = "s.toml") {
        return RunShell("run --settings " + (dir / settings) + " --frames 60 --fast " + extra);
    }
};

TEST_F(StrictRunTest, AFailedGameFailsAStrictRunAndSaysWhy) {
    // The reason is looked for in the last line of a run with --strict, the summary in that of a
    // run without it.
    struct Case {
        const char* what;
        const char* game;  // nullptr: no logic/game.lua
        const char* reason;
        const char* summary;
    };
    // The Update case raises on its first call in a run of 60 frames, yet the expected count is 1:
    // a failing Update must not add an error for each frame.
    const Case cases[] = {
        {"no game.lua", nullptr, "the scripts did not start (logic/game failed)", "game not started"},
        {"a syntax error", "Game = {\n", "the scripts did not start (logic/game failed)", "game not started"},
        {"no OnInitOK", "Game = {}\n", "logic/game defines no Game.OnInitOK", "game not started"},
        {"OnInitOK raises", "Game = {}\nfunction Game.OnInitOK() error('boom') end\n", "Game.OnInitOK failed",
         "1 script error"},
        {"Update raises", "Game = {}\nfunction Game.OnInitOK() end\nfunction Update() error('tick') end\n",
         "1 script error", "game started, 1 script error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the script of the case before, since a case without a game has to find none.
        // On a file that is not there, as in the first round, remove just returns false.
        std::filesystem::remove(dir / "lua/logic/game.lua");
        if (c.game) dir.Write("lua/logic/game.lua", c.game);
        auto lax = Run("");
        EXPECT_EQ(lax.code, 0) << lax.output;  // without --strict a failing game still ends well
        EXPECT_NE(LastLine(lax.output).find("vandra: run summary: 60 frames, "), std::string::npos) << lax.output;
        EXPECT_NE(LastLine(lax.output).find(c.summary), std::string::npos) << lax.output;
        // The same game again with only the flag added, so the different exit code comes from the
        // flag.
        auto strict = Run("--strict");
        EXPECT_EQ(strict.code, 3) << strict.output;
        std::string last = LastLine(strict.output);
        // Position 0 means the line has to begin with this text. The verdict follows the run
        // summary, which is the last line otherwise.
        EXPECT_EQ(last.find("[error] vandra: --strict: failed: "), 0u) << strict.output;
        EXPECT_NE(last.find(c.reason), std::string::npos) << strict.output;
        // The text leaves out the plural, so it matches one error line as well as several.
        EXPECT_NE(last.find(" error line"), std::string::npos) << last;
    }
}

TEST_F(StrictRunTest, AGoodGamePassesAndAScriptsOwnPcallIsNoError) {
    dir.Write("lua/logic/game.lua",
              "Game = {}\n"
              "function Game.OnInitOK()\n"
              // errors the script catches itself: of a native call, and of a script function
              // that a native call ran
              "  print(pcall(TimeManager.mInst.AddTimeEvent))\n"
              "  print(pcall(function() TimeManager.mInst:AddTimeEvent('t', 1000, function() error('inner') end, "
              "true) end))\n"
              "  print(pcall(error, 'caught'))\n"
              "end\n");
    auto r = Run("--strict");
    EXPECT_EQ(r.code, 0) << r.output;
    // With "game started, " in front, a count such as 10 cannot match by its last digit.
    EXPECT_NE(LastLine(r.output).find("game started, 0 script errors, "), std::string::npos) << r.output;
}

TEST_F(StrictRunTest, AnUpdateThatNeverCompletesFailsAStrictRun) {
    Settings("down.toml", "http://127.0.0.1:1/");  // nothing listens there
    // A game that would start without trouble, so the update is left as the only reason to fail.
    dir.Write("lua/logic/game.lua", "Game = {}\nfunction Game.OnInitOK() end\n");
    auto r = Run("--strict", "down.toml");
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(LastLine(r.output).find("the update never completed"), std::string::npos) << r.output;
}

TEST_F(StrictRunTest, OutputsThatCannotBeWrittenFailTheRun) {
    dir.Write("lua/logic/game.lua", "Game = {}\nfunction Game.OnInitOK() end\n");
    // The folders in this path do not exist, so the file cannot be created.
    auto audio = Run("--audio-out " + (dir / "missing/folder/mix.wav"));
    EXPECT_EQ(audio.code, 1) << audio.output;
    EXPECT_NE(audio.output.find("cannot write the audio mix to"), std::string::npos) << audio.output;
    // The same kind of failure gives 3 under --strict and has to be the reason in the last line;
    // without the flag it gives 1, as the plain run below shows.
    auto shot = Run("--strict --screenshot " + (dir / "missing/shot.png"));
    EXPECT_EQ(shot.code, 3) << shot.output;
    EXPECT_NE(LastLine(shot.output).find("the screenshot"), std::string::npos) << shot.output;
    EXPECT_EQ(Run("--screenshot " + (dir / "missing/shot.png")).code, 1);
    auto wav = Run("--strict --audio-out " + (dir / "mix.wav"));
    EXPECT_EQ(wav.code, 0) << wav.output;
    // A plain WAV header takes 44 bytes, so a larger file holds sound data too.
    EXPECT_TRUE(std::filesystem::file_size(dir / "mix.wav") > 44);
}

}  // namespace

namespace {

TEST_F(StrictRunTest, ExpectComparesAFrameWithAReferenceAndDrawsTheDifference) {
    dir.Write("lua/logic/game.lua", "Game = {}\nfunction Game.OnInitOK() end\n");
    const std::string ref = dir / "ref.png";
    // The reference comes from the shell itself, so the comparison below asks that frame 30 looks
    // the same in every run. All later steps need this file, hence the ASSERT.
    ASSERT_EQ(Run("--screenshot " + ref + " --screenshot-frame 30").code, 0);
    auto same = Run("--strict --expect 30=" + ref);
    EXPECT_EQ(same.code, 0) << same.output;
    EXPECT_NE(same.output.find("frame 30 matches " + ref), std::string::npos) << same.output;

    auto reference = vandra::render::Image::Load(ref);
    ASSERT_TRUE(reference);
    vandra::render::Rgba8 p = reference->GetPixel(3, 4);
    // Moves red by exactly 5 and towards the middle of the range, so the byte cannot wrap: 250
    // becomes 245 and 10 becomes 15.
    p.r = static_cast<uint8_t>(p.r < 128 ? p.r + 5 : p.r - 5);
    reference->SetPixel(3, 4, p);
    ASSERT_TRUE(reference->SavePng(dir / "near.png"));
    // The number after the last colon is the tolerance: a difference of 5 is within 8 and passes.
    auto within = Run("--strict --expect 30=" + (dir / "near.png") + ":8");
    EXPECT_EQ(within.code, 0) << within.output;

    // Without a tolerance the limit is 0, so the same picture now fails on its one changed pixel.
    auto off = Run("--strict --expect 30=" + (dir / "near.png"));
    EXPECT_EQ(off.code, 3) << off.output;
    EXPECT_NE(off.output.find("frame 30 differs from " + (dir / "near.png") +
                              " in 1 pixels (tolerance 0, largest "
                              "difference 5"),
              std::string::npos)
        << off.output;
    EXPECT_NE(LastLine(off.output).find("frame 30 differs from"), std::string::npos) << off.output;
    // The difference is written beside the reference, with ".diff" before the extension. The
    // changed pixel is pure red there, and (5, 5), which was left alone, must not be.
    auto diff = vandra::render::Image::Load(dir / "near.diff.png");
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->GetPixel(3, 4), (vandra::render::Rgba8{255, 0, 0, 255}));
    EXPECT_NE(diff->GetPixel(5, 5), (vandra::render::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(Run("--expect 30=" + (dir / "near.png")).code, 0);  // without --strict only an error line

    ASSERT_TRUE(vandra::render::Image(32, 32).SavePng(dir / "small.png"));
    // Two expectations in one run: one fails by size, the other because the run ends before frame
    // 99. Both are reported, and the last line names the frame that never came.
    auto size = Run("--strict --expect 30=" + (dir / "small.png") + " --expect 99=" + ref);
    EXPECT_EQ(size.code, 3) << size.output;
    EXPECT_NE(size.output.find("frame 30 is 64x64, the reference 32x32"), std::string::npos) << size.output;
    EXPECT_NE(LastLine(size.output).find("frame 99 was never reached"), std::string::npos) << size.output;
    // A missing reference fails the run; it is not skipped.
    EXPECT_EQ(Run("--strict --expect 30=" + (dir / "none.png")).code, 3);

    // In order: no "=", no frame, frame 0, a frame that is no number, a tolerance above 255, an
    // empty tolerance and an empty path. Frames therefore count from 1.
    for (const char* bad : {"30", "=a.png", "0=a.png", "x=a.png", "30=a.png:256", "30=a.png:", "30=:3"})
        EXPECT_EQ(RunShell(std::string("run --expect ") + bad).code, 2) << bad;
    std::filesystem::remove(dir / "near.diff.png");
    // Makes near.png equal to the reference again. Without overwrite_existing copy_file would
    // fail, because the changed picture is still there.
    ASSERT_TRUE(std::filesystem::copy_file(ref, dir / "near.png", std::filesystem::copy_options::overwrite_existing));
    // The content is no picture and need not be one: only whether the file is still there
    // afterwards counts.
    dir.Write("near.diff.png", "old");
    EXPECT_EQ(Run("--strict --expect 30=" + (dir / "near.png")).code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "near.diff.png"));  // a match removes an old difference
}

}  // namespace
