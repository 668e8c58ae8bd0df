/*
 * Exercises the script host itself: calls by name, errors crossing between Lua and native code,
 * function handles, module loading and print. Scripts leave results in globals that the tests read
 * back. Several tests depend on lifetime, so their inner scopes decide when a handle or a whole
 * host goes away.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "script/Bind.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

using testsupport::ScriptFixture;

class HostTest : public ScriptFixture {};

// The result tells whether a function was called. A missing field, a missing table on the way and
// a value that is not a function all give false instead of an error.
TEST_F(HostTest, NamedCallsFindTableFunctionsAndIgnoreMissingOnes) {
    Run("Game = {}; function Game.Hello(a, b) seen = a .. ':' .. tostring(b) end");
    EXPECT_TRUE(host.CallNamed("Game.Hello", {"x", true}));
    EXPECT_EQ(String("seen"), "x:true");
    EXPECT_FALSE(host.CallNamed("Game.Missing"));
    EXPECT_FALSE(host.CallNamed("Nothing.Here"));
    Run("Game.NotAFunction = 3");
    EXPECT_FALSE(host.CallNamed("Game.NotAFunction"));
}

TEST_F(HostTest, ScriptErrorsReachNativeCallersWithATraceback) {
    Run("function Explode() local t = nil; return t.x end");
    try {
        host.CallNamed("Explode");
        FAIL() << "no error";
    } catch (const vandra::script::Error& e) {
        EXPECT_NE(e.message().find("attempt to index"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    // A chunk that does not compile must report its name and line in the same way as a running
    // one.
    EXPECT_NE(ErrorOf("this is not lua").find("test:1:"), std::string::npos);
}

TEST_F(HostTest, ErrorsCrossBothWaysThroughNestedCalls) {
    // Lua -> native -> Lua error -> native -> Lua: the script sees the inner message.
    host.Table("Probe").Function("CallBack", [](vandra::script::Function f) { f.Call(1); });
    Run(R"(
        ok, err = pcall(Probe.CallBack, function(n) error("inner " .. n) end)
    )");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("inner 1"), std::string::npos);
}

TEST_F(HostTest, FunctionHandlesAreCountedAndReleasedWithTheLastCopy) {
    // The table holds its keys weakly, so its entry vanishes once nothing else refers to the
    // function. That makes the handle's hold on it visible to the script.
    Run("probe = setmetatable({}, {__mode = 'k'}); Twice = function(n) return n * 2 end; probe[Twice] = true");
    const char* collect = "Twice = nil; collectgarbage(); collectgarbage(); alive = next(probe) ~= nil";
    {
        vandra::script::Function f(host.GetGlobal("Twice").AsRef());
        vandra::script::Function copy = f;
        // Emptying the first handle must not release the function, because the copy still counts.
        f = vandra::script::Function();
        EXPECT_EQ(copy.Call(21).AsNumber(), 42);
        Run(collect);
        EXPECT_TRUE(Bool("alive"));  // the native handle keeps it
    }
    Run(collect);
    EXPECT_FALSE(Bool("alive"));
    vandra::script::Function none;
    EXPECT_TRUE(none.Call(1).isNil());
}

TEST_F(HostTest, HandlesOutlivingTheirHostAreHarmless) {
    vandra::script::Function f;
    {
        // The host dies at the end of this scope while f still refers to its function; afterwards
        // the handle has to behave like an empty one.
        vandra::script::Host other;
        other.DoString("function F() return 1 end");
        f = vandra::script::Function(other.GetGlobal("F").AsRef());
    }
    EXPECT_FALSE(f.host());
    EXPECT_TRUE(f.Call().isNil());
}

TEST_F(HostTest, ModulesOfTheBuildAreOpenAndMissingOnesAreNamed) {
    // lpeg returns the position after the match, so "ab" in "abc" gives 3; 6 and 3 share only the
    // bit worth 2. cjson.safe returns nil for bad input instead of raising.
    Run(R"(
        local cjson = require "cjson"
        json = cjson.encode({a = 1})
        safe = require("cjson.safe").decode("{bad") == nil
        lpeg_ok = require("lpeg").match(require("lpeg").P("ab"), "abc") == 3
        bit_ok = require("bit").band(6, 3) == 2
        socket_ok = type(require("socket.core").gettime) == "function"
        pb_ok, pb_err = pcall(require, "protobuf.c")
    )");
    EXPECT_EQ(String("json"), "{\"a\":1}");
    EXPECT_TRUE(Bool("safe"));
    EXPECT_TRUE(Bool("lpeg_ok"));
    EXPECT_TRUE(Bool("bit_ok"));
    EXPECT_TRUE(Bool("socket_ok"));
    EXPECT_FALSE(Bool("pb_ok"));
    EXPECT_NE(String("pb_err").find("module 'protobuf.c' is not available"), std::string::npos);
    // An exact comparison, so the modules that did load must not be listed.
    EXPECT_EQ(host.missingModules(), (std::vector<std::string>{"protobuf.c"}));
}

TEST_F(HostTest, ScriptsLoadOnlyFromTheSearchFolder) {
    testsupport::TempDir dir;
    dir.Write("lua/logic/game.lua", "ran = (ran or 0) + 1; helper = require('logic.helper')");
    dir.Write("lua/logic/helper.lua", "return 'helped'");
    dir.Write("secret.lua", "return 'escaped'");
    // The folder above holds secret.lua, so the failure to find '../secret' comes from the search
    // rule and not from a missing file. Slashes and dots both separate folders in module names.
    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(dir / "lua"));
    host.Run("logic/game");
    EXPECT_EQ(Number("ran"), 1);
    EXPECT_EQ(String("helper"), "helped");
    EXPECT_NE(ErrorOf("require '../secret'").find("module '../secret' not found"), std::string::npos);
    EXPECT_THROW(host.Run("logic/missing"), vandra::script::Error);
}

TEST_F(HostTest, PrintGoesToTheLog) {
    // Has to exist before the script runs in order to receive its output. The arguments arrive as
    // one line joined by tabs, with nil written out.
    vandra::engine::LogCapture log;
    Run("print('hello', 1, nil)");
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Info, "hello\t1\tnil"));
}
