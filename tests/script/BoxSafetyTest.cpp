// Faults scripts could provoke in the binding layer: released boxes, metamethods that raise
// while native code reads a value, and 64-bit values.
#include <gtest/gtest.h>

#include "config/bindings.h"
#include "engine/Log.h"
#include "net/bindings.h"
#include "script/Bind.h"
#include "support/ScriptFixture.h"

namespace {

struct Vec {
    double x = 0;
};

class BoxSafetyTest : public testsupport::ScriptFixture {
protected:
    void SetUp() override {
        vandra::config::registerConfigBindings(host);
        vandra::net::registerNetBindings(host);
        // Reads x of a table the way bindings read vector-like tables.
        host.Table("Probe")
            .Function("X",
                      [](vandra::script::Ref t) {
                          lua_State* L = t.host()->L();
                          t.Push(L);
                          try {
                              vandra::script::GetField(L, -1, "x");
                          } catch (...) {
                              lua_pop(L, 1);
                              throw;
                          }
                          double x = lua_tonumber(L, -1);
                          lua_pop(L, 2);
                          return x;
                      })
            .Function("Echo64", [](int64_t v) { return v; })
            .Function("EchoU64", [](uint64_t v) { return v; });
    }
};

}  // namespace

// Calling __gc by hand used to free the object under a box that scripts still held.
TEST_F(BoxSafetyTest, AReleasedBoxSaysSoOnEveryUseAndReleasesOnce) {
    Run(R"(
        b = GameFramework.ByteBuffer.New()
        b:WriteInt(7)
        hidden = getmetatable(b)
        gc = rawget(debug or {}, "getmetatable")
    )");
    EXPECT_EQ(String("hidden"), "GameFramework.ByteBuffer");  // not the metatable itself
    EXPECT_TRUE(Global("gc").isNil());                        // and no way around it
    // Reach the real __gc as a script could without the sandbox, and call it twice.
    lua_State* L = host.L();
    lua_getglobal(L, "b");
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__gc");
    lua_setglobal(L, "rawgc");
    lua_pop(L, 2);
    Run("rawgc(b); rawgc(b)");
    for (const char* use : {"b:WriteInt(1)", "return b:ReadInt()", "return b:ToBytes()",
                            "GameFramework.ByteBuffer.New():WriteBuffer(b)"}) {
        std::string err = ErrorOf(use);
        EXPECT_NE(err.find("destroyed"), std::string::npos) << use << ": " << err;
    }
    Run("s = tostring(b); b = nil; collectgarbage(); collectgarbage()");
    EXPECT_NE(String("s").find("(destroyed)"), std::string::npos);
}

// A "strict" table raising from __index used to escape the bound call unprotected.
TEST_F(BoxSafetyTest, AnIndexThatRaisesDuringArgumentReadsIsAnOrdinaryScriptError) {
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    Run(R"(
        strict = setmetatable({}, {__index = function(_, k) error("no field " .. k, 2) end})
        ok, err = pcall(Probe.X, strict)
        good = Probe.X({x = 4})
    )");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("no field x"), std::string::npos) << String("err");
    EXPECT_EQ(Number("good"), 4);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(BoxSafetyTest, NamedCallsIntoAStrictTableReportTheScriptsMessage) {
    Run("Game = setmetatable({}, {__index = function(_, k) error('Game has no ' .. k, 2) end})");
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    try {
        host.CallNamed("Game.OnInitOK", {true});
        FAIL() << "no error";
    } catch (const vandra::script::Error& e) {
        EXPECT_NE(e.message().find("Game has no OnInitOK"), std::string::npos) << e.message();
    }
    EXPECT_THROW(host.HasFunction("Game.Missing"), vandra::script::Error);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_FALSE(host.CallNamed("Nothing.Here"));
}

// ReadLong of 2^53 + 1 used to come back as 2^53.
TEST_F(BoxSafetyTest, SixtyFourBitValuesRoundTripExactly) {
    // 9007199254740993 = 2^53 + 1, little-endian as the buffer writes it.
    Run(R"(
        local b = GameFramework.ByteBuffer.New("\1\0\0\0\0\0\32\0")
        id = b:ReadLong()
        text = tostring(id)
        local w = GameFramework.ByteBuffer.New()
        w:WriteLong(id)
        same = w:ToBytes() == "\1\0\0\0\0\0\32\0"
        local s = GameFramework.ByteBuffer.New()
        s:WriteLong("9007199254740993")
        fromString = s:ToBytes() == "\1\0\0\0\0\0\32\0"
        small = GameFramework.ByteBuffer.New("\0\1\0\0\0\0\0\0"):ReadLong()
        maxU = tostring(Probe.EchoU64("18446744073709551615"))
        minI = tostring(Probe.Echo64("-9223372036854775808"))
    )");
    EXPECT_EQ(String("text").substr(0, 16), "9007199254740993");
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(Bool("fromString"));
    EXPECT_EQ(Global("small").type(), vandra::script::Value::Type::Number);  // what a double holds stays a number
    EXPECT_EQ(Number("small"), 256);
    EXPECT_EQ(String("maxU").substr(0, 20), "18446744073709551615");
    EXPECT_EQ(String("minI").substr(0, 20), "-9223372036854775808");
#if !defined(VANDRA_PUC_LUA)
    EXPECT_EQ(String("text"), "9007199254740993LL");  // LuaJIT's boxed 64-bit integer
    Run("boxed = tostring(Probe.Echo64(9007199254740993LL + 2))");
    EXPECT_EQ(String("boxed"), "9007199254740995LL");
#else
    EXPECT_EQ(String("text"), "9007199254740993");  // a decimal string
#endif
    for (const char* bad : {"Probe.EchoU64(-1)", "Probe.EchoU64('-5')", "Probe.Echo64('9223372036854775808')",
                            "Probe.Echo64('twelve')", "Probe.Echo64({})"})
        EXPECT_NE(ErrorOf(bad).find("Probe.Echo"), std::string::npos) << bad;
}

TEST_F(BoxSafetyTest, AStopCutsAnEndlessScriptShortUntilCleared) {
    host.Table("Stopper").Function("Now", [] { vandra::script::Host::RequestStop(); });
    std::string err = ErrorOf("Stopper.Now(); local n = 0; while true do n = n + 1 end");
    EXPECT_NE(err.find("script stopped"), std::string::npos) << err;
    // A script that catches the error is stopped again right away.
    err = ErrorOf("while true do pcall(function() while true do end end) end");
    EXPECT_NE(err.find("script stopped"), std::string::npos) << err;
    vandra::script::Host::ClearStop();
    Run("done = 0; for i = 1, 100000 do done = done + 1 end");
    EXPECT_EQ(Number("done"), 100000);
}
