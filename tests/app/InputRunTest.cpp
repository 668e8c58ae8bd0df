/*
 * Runs the built program with input script files and checks, by its output and exit code, that a
 * scripted key arrives and a bad script is refused.
 */
#include <gtest/gtest.h>

#include "RunShell.h"

#include <array>
#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace {

using apptest::RunShell;

}  // namespace

TEST(InputScriptRun, ActionsReachTheGameInTheirFrameAndBadScriptsStopTheStart) {
    testsupport::TempDir dir;
    dir.Write("s.toml", "[device]\nscreen_width = 64\nscreen_height = 64\npersistent_folder = \"p\"\n");
    dir.Write("escape.txt", "# the escape key reaches the entry component\n\n3 key Escape\n");
    dir.Write("bad.txt", "1 click 5,5\n2 jump 1,1\n");
    std::string run = "run --settings " + (dir / "s.toml") + " --frames 6 --fast";

    // Shows that the message does not come without input, so that in the next run it can be put
    // down to the Escape key.
    auto quiet = RunShell(run);
    EXPECT_EQ(quiet.output.find("渠道没有退出"), std::string::npos) << quiet.output;
    auto pressed = RunShell(run + " --input " + (dir / "escape.txt"));
    EXPECT_EQ(pressed.code, 0) << pressed.output;
    EXPECT_NE(pressed.output.find("渠道没有退出"), std::string::npos) << pressed.output;

    auto bad = RunShell(run + " --input " + (dir / "bad.txt"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.output.find("line 2"), std::string::npos) << bad.output;
    // none.txt was not written: a missing script fails like a malformed one.
    EXPECT_EQ(RunShell(run + " --input " + (dir / "none.txt")).code, 1);
}
