// sproto.core: schemas built by encoding the meta-schema's own messages, round trips of
// every kind, the exact bytes of the format, 0-packing, and malformed input.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

extern "C" {
#include <lua.h>
}

#include "support/ScriptFixture.h"

namespace {

// Drives the sproto.core Lua module from C++ by running Lua snippets and reading back the globals
// they leave. SetUp first runs the script loaded here, and the snippets count on names they don't
// define themselves, such as core, sp, P, PET, same and hex. Results travel as plain globals:
// strings for exact bytes, booleans for checks made in Lua, and nil for "no difference". One test
// also builds a second Lua host, to show that a schema saved in a slot can be used from another
// state.
std::string Bootstrap() {
    std::ifstream in(std::string(VANDRA_SOURCE_DIR) + "/tests/script/modules/sproto_schema.lua");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SprotoTest : public testsupport::ScriptFixture {
protected:
    void SetUp() override { Run(Bootstrap()); }
    // Nil stands for success: a snippet stores a description of the mismatch in the global, and
    // that text is printed on failure. A global that was never assigned passes as well, so a
    // snippet may set it only when something is wrong.
    void ExpectNil(const char* name) {
        EXPECT_EQ(Global(name).type(), vandra::script::Value::Type::Nil) << name << ": " << String(name);
    }
};

// Lua table source, pasted into a chunk by the test, so backslashes are doubled for Lua to see the
// escapes. The numbers sit on both sides of the width limits. An inline value is stored as (n + 1)
// * 2 in 16 bits: 32766 gives 65534, which fits, while 32767 would give 65536 and has to move to a
// data part. 2147483647 and -2147483648 are the last values that fit 4 bytes, and 2 ^ 53 is the
// end of the range where a double holds every integer.
const char* const kRoundTrips[] = {
    "{}",
    "{ name = '', age = 0, alive = false, ratio = 0 }",
    "{ age = 32766 }",  // the largest inline value
    "{ age = 32767, big = -1 }",
    "{ age = 2147483647, big = -2147483648 }",
    "{ age = 2147483648, big = -2147483649 }",
    "{ big = 9007199254740992, age = -9007199254740992 }",
    "{ name = 'h\\0\\255i', blob = string.rep('\\0\\1', 300), ratio = -1.25, alive = true }",
    "{ money = 12.34, prices = { 1.5, -2.25, 0, 1e6 } }",
    "{ tags = { 'a', '', 'ccc' }, scores = { 1, -1, 0 }, flags = { true, false, true }, weights = { 0.5, -8 } }",
    "{ scores = { 1, 2 ^ 40, -3 } }",  // one wide element makes the whole array 8-byte
    "{ tags = {}, scores = {}, flags = {}, pets = {} }",
    "{ pet = { name = 'rex', level = 3, friend = { level = 4 } }, pets = { { name = 'a' }, {}, { level = 70000 } } }",
    "{ byname = { rex = { name = 'rex', level = 2 }, tom = { name = 'tom' } }, attrs = { hp = 10, mp = 0, xp = -5 } }",
    "{ far = 5, name = 'x' }",  // tags skipped on the way to 40
};

TEST_F(SprotoTest, EveryKindRoundTrips) {
    for (const char* value : kRoundTrips) {
        // The closing "or nil" turns the false of a matching length into nil, which ExpectNil
        // requires. The second decode compares values but not the used count, because unpacking
        // gives whole 8-byte words and may leave zeros after the struct.
        Run(std::string("local v = ") + value +
            " local bytes = core.encode(P, v) local back, used = core.decode(P, bytes)"
            " DIFF = same(v, back) or (used ~= #bytes and 'used ' .. used .. ' of ' .. #bytes) or nil"
            " local packed = core.pack(bytes) local again = core.decode(P, core.unpack(packed))"
            " DIFF = DIFF or same(v, again)");
        ExpectNil("DIFF");
    }
}

// A struct is a 16-bit word count, that many 16-bit words, then the data parts, each behind a
// 32-bit length, all little-endian. A word of 0 sends the value to the next data part. An even
// word w holds w / 2 - 1 inline, so 4 means 1 or true. An odd word w skips (w + 1) / 2 tags, so 1
// skips one tag and 79 skips forty.
TEST_F(SprotoTest, BytesFollowTheFormat) {
    Run(R"LUA(
        inline = hex(core.encode(P, { age = 1, alive = true }))
        data = hex(core.encode(P, { name = "ab" }))
        wide = hex(core.encode(P, { age = 70000, big = 2 ^ 32 }))
        far = hex(core.encode(P, { far = 1 }))
        ints = hex(core.encode(P, { scores = { 1, -1 } }))
        bools = hex(core.encode(P, { flags = { true, false } }))
        money = hex(core.encode(P, { money = 1.5 }))
    )LUA");
    // count, words (skip 1 tag, age 1, skip 1, alive true)
    EXPECT_EQ(String("inline"),
              "0400"
              "0100"
              "0400"
              "0100"
              "0400");
    // The name has tag 0, so no skip comes first: one word, 0 for "in the data part", then length
    // 2 and the two characters.
    EXPECT_EQ(String("data"),
              "0100"
              "0000"
              "02000000"
              "6162");
    // Word 7 skips four tags, 2 to 5, which takes the decoder from age at tag 1 to big at tag 6.
    // The data parts follow the whole word list in tag order. 70000 is 0x11170 and fits 4 bytes,
    // while 2 ^ 32 needs 8.
    EXPECT_EQ(String("wide"),
              "0400"
              "0100"
              "0000"
              "0700"
              "0000"
              "04000000"
              "70110100"
              "08000000"
              "0000000001000000");
    EXPECT_EQ(String("far"),
              "0200"
              "4f00"
              "0400");  // skip 40 tags: word 79
    // Word 15 skips eight tags to reach scores. An integer array opens its data part with one byte
    // for the element size, so the length is 1 + 2 * 4 = 9, and -1 is written in two's complement.
    EXPECT_EQ(String("ints"),
              "0200"
              "0f00"
              "0000"
              "09000000"
              "04"
              "01000000"
              "ffffffff");
    // Booleans take one byte per element with no size byte in front, so the length equals the
    // number of elements. Word 17 skips nine tags.
    EXPECT_EQ(String("bools"),
              "0200"
              "1100"
              "0000"
              "02000000"
              "0100");
    // Money travels as an integer number of hundredths, so 1.5 becomes 150 and its word 302, which
    // is 0x012e, appears as 2e01. Word 9 before it skips five tags.
    EXPECT_EQ(String("money"),
              "0200"
              "0900"
              "2e01");  // 150 inline: word (150 + 1) * 2
}

TEST_F(SprotoTest, DecodeIgnoresTagsItsSchemaLacks) {
    // The used count must cover the whole input even for the narrow type: data parts of unknown
    // tags have to be stepped over by their length, or the decoder would stop short or read a
    // later field from the wrong place. The six zero bytes then check the opposite case, where the
    // count must stop at the end of the struct.
    Run(R"LUA(
        local full = core.encode(P, { name = "n", age = 3, pets = { { name = "p" } }, far = 9, attrs = { a = 1 } })
        local narrow, used = core.decode(NARROW, full)
        DIFF = same({ name = "n", age = 3 }, narrow) or (used ~= #full and "used " .. used) or nil
        -- and trailing padding after the struct is not counted
        local t, n = core.decode(P, full .. "\0\0\0\0\0\0")
        if n ~= #full then PAD = "used " .. n end
    )LUA");
    ExpectNil("DIFF");
    ExpectNil("PAD");
}

// Input is taken in 8-byte words. A tag byte has bit i set when byte i of the word is not zero,
// and only the non-zero bytes follow it. Tag 0xff instead starts a raw run: the next byte is the
// number of words minus one, and the words follow unchanged.
TEST_F(SprotoTest, PackingWritesTagBytesAndRawRuns) {
    Run(R"LUA(
        zeros = hex(core.pack(string.rep("\0", 8)))
        sparse = hex(core.pack("\1\0\0\0\0\0\0\2"))
        run = hex(core.pack("abcdefghijklmnop" .. "\1\0\0\0\0\0\0\0"))
        short = hex(core.pack("ab"))
        unrun = core.unpack("\255\1abcdefghijklmnop")
        long = string.rep("x", 8 * 300)
        longok = core.unpack(core.pack(long)) == long
        longpacked = #core.pack(long)
        padded = core.unpack(core.pack("abc"))
    )LUA");
    EXPECT_EQ(String("zeros"), "00");
    // Bytes 0 and 7 are non-zero, so the tag is 0x01 + 0x80 = 0x81, followed by just 01 and 02.
    EXPECT_EQ(String("sparse"), "810102");
    // Two full words share one run, with count byte 01 for two words. The sparse word after them
    // ends the run and gets an ordinary tag.
    EXPECT_EQ(String("run"),
              "ff01"
              "6162636465666768696a6b6c6d6e6f70"
              "0101");
    EXPECT_EQ(String("short"), "036162");
    EXPECT_EQ(String("unrun"), "abcdefghijklmnop");
    EXPECT_TRUE(Bool("longok"));
    // The count byte tops out at 255, so 300 words need two runs of 256 and 44, each with a 2-byte
    // header: 2050 + 354 = 2404 bytes.
    EXPECT_EQ(Number("longpacked"), 2 + 256 * 8 + 2 + 44 * 8);  // runs hold at most 256 words
    // The original length isn't stored, so three bytes come back as a full word. The explicit size
    // 8 keeps the zeros, which a plain C string would cut off.
    EXPECT_EQ(String("padded"), std::string("abc\0\0\0\0\0", 8));
    // Each stream promises more than it holds: a run tag without its count, a run of one word with
    // 3 bytes, a tag for two bytes with one present, a run of two words with 15 of 16 bytes, and a
    // tag for byte 7 with nothing after it.
    for (const char* bad : {"'\\255'", "'\\255\\0abc'", "'\\3\\1'", "'\\255\\1' .. string.rep('x', 15)", "'\\128'"}) {
        EXPECT_NE(ErrorOf(std::string("core.unpack(") + bad + ")").find("Invalid unpack stream"), std::string::npos)
            << bad;
    }
}

TEST_F(SprotoTest, MalformedInputIsAnErrorNotACrash) {
    // Every proper prefix of a valid message, the empty one included, must fail with exactly
    // "decode error". The all_bad chain stops at the first case that isn't refused that way, and
    // the printed count gives its position. A length of 0xffffffff catches bounds checks that add
    // before comparing and wrap around. In nest, word 3 skips two tags to reach friend, so a level
    // costs only 10 bytes, and 5000 levels make about 50 KB of input that would recurse deeply
    // without a limit.
    Run(R"LUA(
        local full = core.encode(P, { name = "abc", age = 70000, tags = { "x", "y" }, scores = { 1, 2 },
                                      pet = { name = "p", friend = { level = 1 } }, byname = { q = { name = "q" } },
                                      attrs = { k = 1 }, weights = { 1 }, money = 2.5, far = 1 })
        failures = 0
        for n = 0, #full - 1 do
          local ok, err = pcall(core.decode, P, full:sub(1, n))
          if ok or err ~= "decode error" then failures = failures + 1; first = first or n end
        end
        local count = 0
        local function bad(bytes) count = count + 1 local ok, err = pcall(core.decode, P, bytes) if ok or err ~= "decode error" then print("accepted case " .. count) end return not ok and err == "decode error" end
        all_bad = bad(u16(0xffff)) and bad(u16(1) .. u16(0) .. u32(0xffffffff))
          and bad(u16(1) .. u16(0) .. u32(5) .. "ab")                    -- a string past the end
          and bad(wstruct({ {0, 5} }))                                    -- an inline value for a string
          and bad(wstruct({ {3, "\1"} }))                                 -- a data part for a boolean
          and bad(wstruct({ {1, "abc"} }))                                -- an integer of 3 bytes
          and bad(wstruct({ {2, "abcd"} }))                               -- a double of 4 bytes
          and bad(wstruct({ {8, "\5\1\0\0\0"} }))                         -- an element size of 5
          and bad(wstruct({ {8, "\4\1\0\0"} }))                           -- a cut element
          and bad(wstruct({ {7, u32(9) .. "x"} }))                        -- a string element past the end
          and bad(wstruct({ {13, u32(2) .. "\1"} }))                      -- a struct element past the end
          and bad(wstruct({ {14, warray({ wstruct({ {1, 2} }) })} }))     -- a keyed element without its key
          and bad(wstruct({ {12, "\1"} }))                                -- a nested struct cut short
        -- nesting: 30 levels decode, thousands are refused
        local function nest(levels)
          local s = core.encode(PET, { level = 1 })
          for i = 1, levels do s = u16(2) .. u16(3) .. u16(0) .. u32(#s) .. s end
          return s
        end
        local t = core.decode(PET, nest(30)) depth = 0 while t.friend do t = t.friend depth = depth + 1 end
        deep_ok, deep_err = pcall(core.decode, PET, nest(5000))
        local loop = {} loop.friend = loop
        cycle_ok, cycle_err = pcall(core.encode, PET, loop)
    )LUA");
    // The global first is set only when some prefix misbehaves, and the streamed message is
    // evaluated only on failure, so reading it here is fine when it is nil.
    EXPECT_EQ(Number("failures"), 0) << "first at " << Number("first");
    EXPECT_TRUE(Bool("all_bad"));
    EXPECT_EQ(Number("depth"), 30);
    EXPECT_FALSE(Bool("deep_ok"));
    EXPECT_EQ(String("deep_err"), "decode error");
    EXPECT_FALSE(Bool("cycle_ok"));
    // A table that contains itself has no end, so the encoder's depth limit is what turns the
    // cycle into an error.
    EXPECT_NE(String("cycle_err").find("nested deeper than 64 levels"), std::string::npos);
}

// Errors inside an array carry the name of the array's field, as with pets = { 1 }. A number with
// a fraction is refused for an integer field rather than rounded, and a number isn't taken as a
// boolean. The last two cases concern the type argument: a nil type accepts no value, and the
// schema handle sp doesn't pass for a type handle.
TEST_F(SprotoTest, EncodeErrorsNameTheField) {
    struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"core.encode(P, { age = 'x' })", "field 'age' of 'Person': integer expected, got string"},
        {"core.encode(P, { age = 1.5 })", "field 'age' of 'Person': integer expected, got a fraction"},
        {"core.encode(P, { alive = 1 })", "field 'alive' of 'Person': boolean expected, got number"},
        {"core.encode(P, { name = {} })", "field 'name' of 'Person': string expected, got table"},
        {"core.encode(P, { tags = 'x' })", "field 'tags' of 'Person': table expected, got string"},
        {"core.encode(P, { pets = { 1 } })", "field 'pets' of 'Person': table expected, got number"},
        {"core.encode(P, { money = 'x' })", "field 'money' of 'Person': number expected, got string"},
        {"core.encode(nil, {})", "nil expected for a nil type"},
        {"core.encode(sp, {})", "not a type of a live sproto schema"},
    };
    for (auto& c : cases) {
        std::string err = ErrorOf(c.code);
        // A substring search, so extra text around the message, such as a Lua source position,
        // doesn't matter.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << " -> " << err;
    }
    // A nil type with a nil value is the one accepted pairing and gives an empty string. It
    // matches a protocol without a request, for which core.protocol returns nil.
    Run("empty = core.encode(nil, nil)");
    EXPECT_EQ(String("empty"), "");
}

// A protocol declared `response nil` has an empty response: encoding one gives no bytes.
TEST_F(SprotoTest, EmptyResponseEncodesToNothing) {
    // The response type here is a userdata, not nil, so callers can tell an empty response from no
    // response at all. Decoding returns no values rather than nil, which is why select("#") is
    // used to count them.
    Run(R"LUA(
        local _, _, resp = core.protocol(sp, "ping")
        bare, withArgs = core.encode(resp), core.encode(resp, {})
        decoded = select("#", core.decode(resp, ""))
    )LUA");
    EXPECT_EQ(String("bare"), "");
    EXPECT_EQ(String("withArgs"), "");
    EXPECT_EQ(Number("decoded"), 0);
    EXPECT_NE(ErrorOf("core.encode(select(3, core.protocol(sp, 'ping')), 5)").find("nil expected"), std::string::npos);
}

TEST_F(SprotoTest, SchemaQueriesProtocolsAndDefaults) {
    // Looked up by name, a protocol gives its tag first; looked up by tag, it gives its name. Bad
    // schemas yield nil instead of raising: garbage bytes, a field with type index 7 where only
    // one type exists, and two fields sharing tag 0. In the defaults, __array holds the element's
    // default value or its type name, and __type names a nested struct. The global print is
    // swapped to capture the dump and then put back.
    Run(R"LUA(
        local tag, req, resp = core.protocol(sp, "login")
        login = tag == 1 and req == P and resp == PET
        local name, req2, resp2 = core.protocol(sp, 2)
        ping = name == "ping" and req2 == nil and type(resp2) == "userdata" and resp2 ~= PET
        local tag3, req3, resp3 = core.protocol(sp, "push")
        push = tag3 == 3 and req3 == PET and resp3 == nil
        unknown = core.protocol(sp, "nope") == nil and core.protocol(sp, 99) == nil
        notype = core.querytype(sp, "Nope") == nil
        badbin = core.newproto("garbage") == nil
        -- a struct field naming a type that does not exist
        badref = schema({ { name = "A", fields = { { name = "x", type = 7, tag = 0 } } } }) == nil
        dupe = schema({ { name = "A", fields = { { name = "x", buildin = 0, tag = 0 }, { name = "y", buildin = 0, tag = 0 } } } }) == nil
        d = core.default(P)
        DIFF = same({ name = "", age = 0, ratio = 0, alive = false, blob = "", money = 0, big = 0, far = 0,
                      tags = { __array = "" }, scores = { __array = 0 }, flags = { __array = false },
                      weights = { __array = 0 }, prices = { __array = 0 }, pet = { __type = "Pet" },
                      pets = { __array = "Pet" }, byname = { __array = "Pet" }, attrs = { __array = "Pair" } }, d)
        printed = {}
        local real = print
        print = function(s) printed[#printed + 1] = s end
        core.dumpproto(sp)
        print = real
        dump = table.concat(printed)
    )LUA");
    for (const char* name : {"login", "ping", "push", "unknown", "notype", "badbin", "badref", "dupe"})
        EXPECT_TRUE(Bool(name)) << name;
    ExpectNil("DIFF");
    EXPECT_NE(String("dump").find("Person"), std::string::npos);
    EXPECT_NE(String("dump").find("login (1) request:Person response:Pet"), std::string::npos) << String("dump");
}

TEST_F(SprotoTest, SlotsShareASchemaBetweenStatesAndHandlesAreChecked) {
    // Loading a slot must give back the very same handle, both for slot 3 and for the slot used
    // when the index is left out.
    Run("core.saveproto(sp, 3) core.saveproto(sp) same3 = core.loadproto(3) == sp and core.loadproto() == sp");
    EXPECT_TRUE(Bool("same3"));
    // Valid indexes run from 0 to 15, so -1 and 16 test the values just outside each end.
    for (const char* code : {"core.saveproto(sp, 16)", "core.loadproto(-1)", "core.loadproto(16)"}) {
        std::string err = ErrorOf(code);
        EXPECT_NE(err.find("Invalid global slot index"), std::string::npos) << code << ": " << err;
    }
    EXPECT_NE(ErrorOf("core.saveproto(sp, 16)").find("Invalid global slot index 16"), std::string::npos);
    {
        // A separate host has its own Lua state, so the schema can reach it only through slot 3.
        // The block destroys that host before the bytes are decoded, and the first state must
        // still work afterwards.
        vandra::script::Host other;
        other.DoString(R"LUA(
            local core = require "sproto.core"
            local sp = core.loadproto(3)
            BYTES = core.encode(core.querytype(sp, "Pet"), { name = "shared", level = 9 })
        )LUA");
        lua_getglobal(other.L(), "BYTES");
        size_t n = 0;
        const char* s = lua_tolstring(other.L(), -1, &n);
        // The pointer s belongs to a string in the other state, so it is copied into this one
        // while the other host is alive and the string is still on its stack.
        lua_pushlstring(host.L(), s, n);
        lua_setglobal(host.L(), "BYTES");
    }
    Run("local t = core.decode(PET, BYTES) shared = t.name == 'shared' and t.level == 9");
    EXPECT_TRUE(Bool("shared"));
    // Decoding from native memory: a light userdata and a size.
    std::string bytes = String("BYTES");
    // A light userdata carries neither length nor ownership, so the size goes along as a separate
    // argument, and the string bytes must stay alive and unchanged while Lua uses PTR.
    lua_pushlightuserdata(host.L(), bytes.data());
    lua_setglobal(host.L(), "PTR");
    lua_pushnumber(host.L(), static_cast<double>(bytes.size()));
    lua_setglobal(host.L(), "SIZE");
    Run("local t, used = core.decode(PET, PTR, SIZE) native = t.name == 'shared' and used == SIZE");
    EXPECT_TRUE(Bool("native"));
    // A deleted schema, its types and made-up handles are refused, never followed.
    Run("core.deleteproto(sp) ok1 = pcall(core.querytype, sp, 'Pet') ok2 = pcall(core.encode, PET, {})"
        " ok3 = pcall(core.decode, PTR, 'x') ok4 = pcall(core.loadproto, 3)");
    // In order: the deleted schema itself, a type handle taken from it before the deletion, a
    // pointer to plain bytes used as a type, and the slot where the schema was saved.
    for (const char* name : {"ok1", "ok2", "ok3", "ok4"}) EXPECT_FALSE(Bool(name)) << name;
}

}  // namespace
