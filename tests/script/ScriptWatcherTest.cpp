// Reloading while a game runs: a required module is loaded again, and the entry module,
// which the host ran rather than required, runs again with its global table kept.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "script/ScriptWatcher.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

namespace {

class ScriptWatcherTest : public testsupport::ScriptFixture {
protected:
    testsupport::TempDir dir;
    void Game(const std::string& version) {
        dir.Write("lua/logic/game.lua", "Game = {}\nfunction Game.Version() return '" + version + "' end\n" +
                                            "function OnReload(name) reloads = (reloads or '') .. name .. ';' end\n");
    }
};

TEST_F(ScriptWatcherTest, TheEntryModuleRunsAgainAndItsTableKeepsItsIdentityAndState) {
    Game("one");
    dir.Write("lua/logic/other.lua", "return 1");
    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "lua"));
    host.Run("logic/game");
    Run("held = Game; Game.score = 5");
    vandra::script::ScriptWatcher watcher(host, dir / "lua");
    watcher.SetEntry("logic/game", "Game");

    Game("two");
    EXPECT_EQ(watcher.Poll(), std::vector<std::string>{"logic.game"});
    Run("same = rawequal(held, Game); version = Game.Version(); score = Game.score");
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(String("version"), "two");
    EXPECT_EQ(Number("score"), 5);  // the running game's state stays
    EXPECT_EQ(String("reloads"), "logic.game;");

    vandra::engine::LogCapture logs;
    dir.Write("lua/logic/game.lua", "Game = {\n");  // does not compile: nothing runs
    EXPECT_TRUE(watcher.Poll().empty());
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "logic/game changed but fails when run again"));
    // fails half way: what ran before the error is in, and the table is still the same one
    dir.Write("lua/logic/game.lua", "Game = {}\nfunction Game.Version() return 'three' end\nerror('late')\n");
    EXPECT_TRUE(watcher.Poll().empty());
    Run("same = rawequal(held, Game); version = Game.Version()");
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(String("version"), "three");

    dir.Write("lua/logic/other.lua", "return 2");  // never required: not reloaded
    EXPECT_TRUE(watcher.Poll().empty());
    EXPECT_EQ(String("reloads"), "logic.game;");
}

}  // namespace
