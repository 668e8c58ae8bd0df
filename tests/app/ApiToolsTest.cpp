// What `vandra api` writes for editors and linters: the language server's annotations load
// as Lua, and luacheck with the generated configuration passes the demo's scripts and
// reports misspelled API names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RunShell.h"
#include "support/TempDir.h"

namespace {

using apptest::RunCommand;
using apptest::RunShell;

// Copies the whole stream buffer, so line ends survive and a search text may span them. A file
// that cannot be opened gives an empty string and no error; the checks for text that must be
// present then fail.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ApiToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The / binds tighter than +, so each dir_ / name is a finished path before the pieces are
        // joined.
        auto r = RunShell("api --annotations " + dir_ / "vandra.lua" + " --luacheck " + dir_ / "luacheckrc");
        // A fatal failure in SetUp keeps googletest from running the test body, so no test works
        // on files that were never written.
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(r.output, "");  // the Markdown reference goes nowhere when only these are asked for
        annotations_ = Slurp(dir_ / "vandra.lua");
    }
    // --codes puts the warning codes such as (W143) into the output, where the tests look for
    // them, and --no-color keeps escape sequences out of the compared text.
    apptest::Result Luacheck(const std::string& what) {
        return RunCommand("luacheck --no-color --codes --config " + dir_ / "luacheckrc" + " " + what);
    }
    testsupport::TempDir dir_;
    std::string annotations_;
};

TEST_F(ApiToolsTest, AnnotationsAreLuaWithClassesFieldsAndParameters) {
    // With -p luac only parses: the file has to be valid Lua 5.1, but nothing in it is run.
    auto r = RunCommand("luac5.1 -p " + dir_ / "vandra.lua");
    EXPECT_EQ(r.code, 0) << r.output;
    for (const char* line :
         {"---@meta", "GameFramework = {}\n", "---@class GameFramework.SocketClient : GameFramework.SocketTcp\n",
          "\nfunction GameFramework.ByteBuffer:WriteInt(", "---@return int64\n", "---@field mInst AudioManager? ",
          "---@field fields string[][] (read-only)", "\nfunction Application.Quit() end\n",
          // what the scripts define
          "\nfunction Game.OnInitOK(hasSDK, gameName, playerName) end\n",
          "\nfunction Update(deltaTime, unscaledDeltaTime) end\n"})
        EXPECT_NE(annotations_.find(line), std::string::npos) << line;
    // Every class a signature names is defined (a short name is written in full).
    EXPECT_EQ(annotations_.find(" SocketClient\n"), std::string::npos);
    // The text has no line end, so a longer form such as "SoundManager?" is rejected too.
    EXPECT_EQ(annotations_.find("---@return SoundManager"), std::string::npos);
}

TEST_F(ApiToolsTest, LuacheckPassesTheDemoAndReportsMisspelledNames) {
    auto demo = Luacheck(VANDRA_SOURCE_DIR "/examples/demo/lua");
    EXPECT_EQ(demo.code, 0) << demo.output;
    EXPECT_NE(demo.output.find("0 warnings / 0 errors"), std::string::npos) << demo.output;

    // Every line uses names the configuration has to allow: functions the game defines, mInst read
    // and written, nested tables, and the globals bit and lpeg. luacheck exits with non-zero on a
    // mere warning, so code 0 covers them all.
    dir_.Write("good.lua",
               "Game = {}\n"
               "function Game.OnInitOK() end\n"
               "function Update(dt) print(dt) end\n"
               "local pm = PackageManager.mInst\n"
               "PackageManager.mInst:SetFairyText('a#b/1', 'hi', false)\n"
               "AudioManager.mInst = AudioManager.mInst\n"  // scripts may set it
               "print(pm, Vandra.TimerManager.mInst, GameFramework.ByteBuffer.New(), bit.band(1, 3), lpeg.P)\n");
    auto good = Luacheck(dir_ / "good.lua");
    EXPECT_EQ(good.code, 0) << good.output;

    // One mistake to a line, so the line number in an expected text tells which was missed.
    // Columns count from 1: Utilty follows the six characters of "print(", hence 2:7.
    dir_.Write("bad.lua",
               "PackageManager.mInst:SetFairyTxt('a#b/1', 'hi', false)\n"
               "print(Utilty.LocalDataPath)\n"
               "Vandra.TimerManager.mInst:DoLop(1, function() end)\n"
               "Utility.LocalDataPath = 'x'\n"
               "print(GameFramework.NetManger)\n");
    auto bad = Luacheck(dir_ / "bad.lua");
    EXPECT_NE(bad.code, 0);
    for (const char* what :
         {"bad.lua:1:1: (W143) accessing undefined field 'mInst.SetFairyTxt' of global 'PackageManager'",
          "bad.lua:2:7: (W113) accessing undefined variable 'Utilty'",
          "bad.lua:3:1: (W143) accessing undefined field 'TimerManager.mInst.DoLop' of global 'Vandra'",
          "bad.lua:4:1: (W122) setting read-only field 'LocalDataPath' of global 'Utility'",
          "bad.lua:5:7: (W143) accessing undefined field 'NetManger' of global 'GameFramework'"})
        EXPECT_NE(bad.output.find(what), std::string::npos) << what << "\n" << bad.output;
}

TEST(ApiCommandTest, HelpAndBadOptions) {
    testsupport::TempDir dir;
    // Runs from inside the empty folder, because an option mistaken for a relative output name
    // would leave its file in the current directory.
    auto help = RunCommand("cd " + dir.path() + " && " VANDRA_BINARY_DIR "/src/app/vandra api --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("--annotations"), std::string::npos) << help.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no file named "--help"
    // Code 2 marks a wrong command line: an unknown option, an option without its value, and a
    // second output name.
    EXPECT_EQ(RunShell("api --bogus").code, 2);
    EXPECT_EQ(RunShell("api --luacheck").code, 2);
    EXPECT_EQ(RunShell("api a.md b.md").code, 2);
}

}  // namespace
