/*
 * Drives the script bindings from the Lua side: a test runs chunks through the fixture's host and
 * checks what they left in the global "result". The fixture stores a fixed key before it registers
 * the bindings, which makes encrypted text predictable. Globals outlive a single run, so a later
 * chunk can use objects that an earlier chunk or the native Lua API put there.
 */
#include "config/LuaStringBuffer.h"
#include "config/bindings.h"

#include "engine/Runtime.h"
#include "script/Bind.h"
#include "script/Host.h"

#include <gtest/gtest.h>

namespace {

class ConfigScripts : public ::testing::Test {
protected:
    void SetUp() override {
        runtime.GetKeyStore().Set("EncryptKey", "1234");
        vandra::config::registerConfigBindings(host);
    }
    // Runs the chunk and gives back the global "result".
    vandra::script::Value Run(const std::string& code) {
        host.DoString(code);
        return host.GetGlobal("result");
    }
    // Declared before the host, so it is constructed first and destroyed after it.
    vandra::engine::Runtime runtime;
    vandra::script::Host host;
};

}  // namespace

TEST_F(ConfigScripts, UtilityHelpers) {
    EXPECT_EQ(Run("result = Utility.EncryptKey").AsString(), "1234");
    EXPECT_EQ(Run("result = Utility.Encrypt('')").AsString(), "gihY6aEQ4lk=");
    EXPECT_EQ(Run("result = Utility.Decrypt(Utility.Encrypt('玩家abcd'))").AsString(), "玩家abcd");
    EXPECT_EQ(Run("result = Utility.GetGamePlatform()").AsString(), "Windows");
    EXPECT_TRUE(Run("result = Utility.IsLegalChar('abc玩家') and not Utility.IsLegalChar('a b')").AsBool());
    EXPECT_TRUE(Run("local v = Utility.RandomInt(0, 3) result = v >= 0 and v < 3 and v % 1 == 0").AsBool());
    EXPECT_TRUE(Run("local v = Utility.RandomFloat(0.5, 1) result = v >= 0.5 and v <= 1").AsBool());
    // A failure in native code is a script error in the calling script.
    EXPECT_TRUE(Run("result = not pcall(Utility.Decrypt, 'not base64!')").AsBool());
    // Checks that the runs above, the failed native call included, left nothing on the Lua stack.
    EXPECT_EQ(lua_gettop(host.L()), 0);
}

TEST_F(ConfigScripts, StringBufferCarriesBytesUntouched) {
    EXPECT_TRUE(Run(R"(
        local sb = LuaStringBuffer.New("a\0b\255")
        local b = sb.buffer
        result = type(b) == "table" and #b == 4 and b[1] == 97 and b[2] == 0 and b[4] == 255
    )")
                    .AsBool());
    // A new buffer reads as an empty table, while a cleared one reads as nil. The second write
    // replaces the first, so two bytes remain and b[1] is 120, the letter x.
    EXPECT_TRUE(Run(R"(
        local sb = LuaStringBuffer.New()
        local empty = #sb.buffer == 0
        sb:write("first")
        sb:write("xy")
        local b = sb.buffer
        sb:Clear()
        result = empty and #b == 2 and b[1] == 120 and sb.buffer == nil
    )")
                    .AsBool());
    EXPECT_TRUE(Run(R"(
        local sb = LuaStringBuffer.New()
        sb.buffer = {1, 2, 3}
        local n = #sb.buffer
        sb.buffer = nil
        result = n == 3 and sb.buffer == nil
    )")
                    .AsBool());
}

TEST_F(ConfigScripts, StringBufferSharedWithNativeCode) {
    // The backslash is doubled because this is not a raw literal: Lua must receive the escape
    // itself, not a zero byte.
    Run("sb = LuaStringBuffer.New('z\\0z')");
    // Copied from a native address: scripts pass a light pointer and a count.
    static const unsigned char native[] = {9, 0, 8, 7};
    lua_pushlightuserdata(host.L(), const_cast<unsigned char*>(native));
    lua_setglobal(host.L(), "ptr");
    EXPECT_TRUE(Run("local p = LuaStringBuffer.New(ptr, 3) local b = p.buffer "
                    "result = #b == 3 and b[1] == 9 and b[2] == 0 and b[3] == 8")
                    .AsBool());
    lua_getglobal(host.L(), "sb");
    auto* sb = vandra::script::CheckObject<vandra::config::LuaStringBuffer>(host.L(), -1);
    // The global still refers to the object after the pop, so Lua cannot collect it while the
    // pointer is in use.
    lua_pop(host.L(), 1);
    ASSERT_TRUE(sb->buffer);
    EXPECT_EQ(*sb->buffer, (vandra::config::LuaStringBuffer::Bytes{'z', 0, 'z'}));
}
