// ByteBuffer and SessionData as scripts see them.
#include "NetFixture.h"

using namespace nettest;

// Writes one value of each kind, rewinds, and reads them back in the same order. The strings with
// \0 inside show that lengths are carried and not cut at a zero. In raw, 255 is followed by 258
// (0x0102) with its low byte first.
TEST_F(NetFixture, ByteBufferFromScripts) {
    EXPECT_TRUE(Lua(R"(
        local B = GameFramework.ByteBuffer
        local b = B.New()
        b:WriteByte(255) b:WriteShort(258) b:WriteInt(-7) b:WriteLong(2^40) b:WriteFloat(1.5) b:WriteDouble(-0.25)
        b:WriteString("héllo") b:WriteBytes("a\0b")
        b:WriteBuffer(LuaStringBuffer.New("x\0y"))
        local raw = b:ToBytes()
        b:ResetPosition()
        result = b:ReadByte() == 255 and b:ReadShort() == 258 and b:ReadInt() == -7 and b:ReadLong() == 2^40
             and b:ReadFloat() == 1.5 and b:ReadDouble() == -0.25 and b:ReadString() == "héllo"
             and b:ReadBytes() == "a\0b" and b:ReadBuffer() == "x\0y" and b:ReadableLen() == 0
             and raw:sub(1, 3) == "\255\2\1"
    )")
                    .AsBool());
    // With a number, ReadBytes takes raw bytes and returns what is left when fewer remain; without
    // one it reads a stored count first.
    EXPECT_TRUE(Lua(R"(
        local r = GameFramework.ByteBuffer.New("\1\2\3\4\5")
        local two = r:ReadBytes(2)          -- the counted and raw forms share one name
        result = two == "\1\2" and r:ReadBytes(10) == "\3\4\5"
    )")
                    .AsBool());
    // Failures are script errors with the buffer's messages.
    EXPECT_EQ(Lua("local ok, e = pcall(function() GameFramework.ByteBuffer.New('ab'):WriteInt(1) end) result = e")
                      .AsString()
                      .find("writer value or null") != std::string::npos,
              true);
    // An explicit nil gives a buffer that can be written but not read, unlike New() without
    // arguments, which allows both.
    EXPECT_NE(Lua("local ok, e = pcall(function() GameFramework.ByteBuffer.New(nil):ReadInt() end) result = e")
                  .AsString()
                  .find("reader value or null"),
              std::string::npos);
    EXPECT_NE(Lua("local ok, e = pcall(function() GameFramework.ByteBuffer.New():WriteBuffer(nil) end) result = e")
                  .AsString()
                  .find("strBuffer value or null"),
              std::string::npos);
    // One byte more than a 16-bit count can express.
    EXPECT_FALSE(
        Lua("result = pcall(function() GameFramework.ByteBuffer.New():WriteString(string.rep('x', 65536)) end)")
            .AsBool());
    // Neither successful nor failing calls may leave values on the Lua stack.
    EXPECT_EQ(lua_gettop(host.L()), 0);
}

// LuaSendingData wraps the bytes behind a four-byte count, so the first ReadInt gives 4, the
// length, and not the 7 inside. Size is the 99 handed to InitMsg, not the length of "abc". Clear
// drops both buffers.
TEST_F(NetFixture, SessionDataFromScripts) {
    EXPECT_TRUE(Lua(R"(
        local S = GameFramework.SessionData
        local sd = S.New()
        sd:Init(5, 1001, "ctx")
        sd.SendingData = "\7\0\0\0"
        local sent = sd.LuaSendingData
        sd:InitMsg("abc", 99)
        local recv = sd.LuaReceiveData
        result = S.NORMAL == 0 and S.EMPTY == "" and sd.SendingData == "" and sd.ReceiveData == nil
             and sd.CallbackID == 5 and sd.ServiceID == 1001 and sd.RequestData == "ctx" and sd.Size == 99
             and sent:ReadInt() == 4 and recv:ReadBuffer() == "abc"
        sd.errCode = 3
        result = result and sd.errCode == 3
        sd:Clear()
        result = result and sd.LuaReceiveData == nil and sd.LuaSendingData == nil
    )")
                    .AsBool());
}
