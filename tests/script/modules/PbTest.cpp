// `pb` against Debian's protoc: bytes we write decode with `protoc --decode`, bytes protoc
// writes decode with `pb.decode`.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" {
#include <lua.h>
}

#include "engine/Files.h"
#include "script/modules/LuaInt64.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

namespace {

// Checks the Lua pb module against protoc, which runs as a separate program. The schema is
// compiled once per test suite, and each fixture test loads it into Lua before its own code runs.
// In the two-way cases a Lua table is encoded and protoc turns the bytes into text, then protoc
// encodes that text and pb decodes the bytes into a table. Bytes cross between C++ and Lua in
// globals such as BYTES, and the Lua function same leaves the first difference in DIFF, or nil.
// Other tests use handwritten bytes or look at options, defaults, hooks and reflection.
const std::string kProtoDir = std::string(VANDRA_SOURCE_DIR) + "/tests/script/modules/proto";

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which callers cannot tell from an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs protoc with `input` on standard input; returns its standard output.
std::string Protoc(const testsupport::TempDir& dir, const std::string& args, const std::string& input) {
    // std::system cannot pass data in, so input and output go through files in dir. Each call
    // overwrites them, so one folder serves one call at a time.
    dir.Write("in.bin", input);
    std::string cmd = "protoc -I " + kProtoDir + " " + args + " < " + (dir / "in.bin") + " > " + (dir / "out.bin") +
                      " 2> " + (dir / "err.txt");
    int rc = std::system(cmd.c_str());
    // ASSERT cannot be used in a function that returns a value. After a failure the function goes
    // on and returns whatever protoc wrote.
    EXPECT_EQ(rc, 0) << cmd << "\n" << ReadFile(dir / "err.txt");
    return ReadFile(dir / "out.bin");
}

// A Lua equality that walks tables and names the first difference.
const char* kSame = R"LUA(
function same(a, b, path)
  path = path or "msg"
  if type(a) == "table" and type(b) == "table" then
    for k, v in pairs(a) do
      local d = same(v, b[k], path .. "." .. tostring(k)); if d then return d end
    end
    for k in pairs(b) do
      if a[k] == nil then return path .. "." .. tostring(k) .. ": unexpected " .. tostring(b[k]) end
    end
    return nil
  end
  if a ~= b and not (a ~= a and b ~= b) then
    return path .. ": expected " .. tostring(a) .. " (" .. type(a) .. "), got " .. tostring(b) .. " (" .. type(b) .. ")"
  end
end
)LUA";

class PbTest : public testsupport::ScriptFixture {
protected:
    // GoogleTest calls this once for each suite, so it runs again for PbCases and stores the same
    // schema anew. No fixture object exists yet, which is why it has a temporary folder of its
    // own.
    static void SetUpTestSuite() {
        testsupport::TempDir dir;
        std::string cmd = "protoc -I " + kProtoDir + " -o " + (dir / "set.pb") + " t2.proto t3.proto";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        *schema_ = ReadFile(dir / "set.pb");
    }

    // The order matters: pb and SCHEMA must be globals before the last line loads the schema.
    // assert turns a false result from pb.load into a Lua error.
    void SetUp() override {
        SetBytes("SCHEMA", *schema_);
        Run("pb = require \"pb\"");
        Run(kSame);
        Run("assert(pb.load(SCHEMA))");
    }

    // The length is passed separately because the data may hold zero bytes, where a plain C string
    // would end. Lua makes its own copy, and lua_setglobal pops it, which leaves the stack as it
    // was.
    void SetBytes(const char* name, const std::string& bytes) {
        lua_pushlstring(host.L(), bytes.data(), bytes.size());
        lua_setglobal(host.L(), name);
    }
    std::string Bytes(const char* name) {
        lua_getglobal(host.L(), name);
        size_t n = 0;
        const char* s = lua_tolstring(host.L(), -1, &n);
        // The pointer is sure to be valid only while the value is on the stack, so the copy comes
        // before the pop. A value that is neither string nor number gives a null pointer and
        // length 0, and so an empty result.
        std::string out(s ? s : "", n);
        lua_pop(host.L(), 1);
        return out;
    }

    // pb.encode(type, table) read back by protoc.
    std::string EncodeToText(const std::string& type, const std::string& table) {
        Run("BYTES = pb.encode('" + type + "', " + table + ")");
        // protoc's --decode takes the name without the leading dot that pb accepts, so ".t2.Inner"
        // becomes "t2.Inner".
        std::string bare = type[0] == '.' ? type.substr(1) : type;
        return Protoc(dir, "--decode=" + bare + " t2.proto t3.proto", Bytes("BYTES"));
    }
    // protoc's bytes for `text`, decoded by pb.decode and compared with `table`.
    void ExpectDecodes(const std::string& type, const std::string& text, const std::string& table) {
        SetBytes("BYTES", Protoc(dir, "--encode=" + type + " t2.proto t3.proto", text));
        Run("DIFF = same(" + table + ", pb.decode('" + type + "', BYTES))");
        EXPECT_EQ(Global("DIFF").type(), vandra::script::Value::Type::Nil) << type << ": " << String("DIFF");
    }

    testsupport::TempDir dir;
    // The string is never deleted, so it lasts until the process ends. SetUpTestSuite has to fill
    // it before SetUp reads it.
    static inline std::string* schema_ = new std::string;
};

struct Case {
    const char* name;
    const char* type;
    const char* options;  // Lua run before both directions
    const char* table;
    // Used both ways: as the exact text protoc must print and as the text it encodes. Field order,
    // indentation and escapes must therefore be those of protoc's own output.
    const char* text;  // protoc's text format
};

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it is written as a
// string; 0x20000000000001 is the same number in hexadecimal. Lua's escapes are decimal and
// protoc's are octal, so \195\169 in a table is \303\251 in the text.
const Case kCases[] = {
    {"every scalar kind, negative and 64-bit extremes", "t2.Scalars", "pb.option('int64_as_string')",
     R"LUA({ i32 = -5, i64 = "-9223372036854775808", u32 = 4294967295, u64 = "18446744073709551615",
          s32 = -100, s64 = "-9223372036854775807", f32 = 4000000000, f64 = "9007199254740993",
          sf32 = -7, sf64 = "-9007199254740993", fl = 1.5, db = -2.25, b = true, s = "h\195\169llo",
          by = "\0\1\255", color = "GREEN" })LUA",
     "i32: -5\ni64: -9223372036854775808\nu32: 4294967295\nu64: 18446744073709551615\ns32: -100\n"
     "s64: -9223372036854775807\nf32: 4000000000\nf64: 9007199254740993\nsf32: -7\n"
     "sf64: -9007199254740993\nfl: 1.5\ndb: -2.25\nb: true\ns: \"h\\303\\251llo\"\nby: \"\\000\\001\\377\"\n"
     "color: GREEN\n"},
    {"proto2 fields set to zero values are written", "t2.Scalars", "",
     R"LUA({ i32 = 0, b = false, s = "", color = "RED" })LUA", "i32: 0\nb: false\ns: \"\"\ncolor: RED\n"},
    {"proto3 zero scalars are left out, a set oneof member and an optional are not", "t3.Msg", "",
     R"LUA({ o_int = 0, opt = 0 })LUA", "o_int: 0\nopt: 0\n"},
    {"proto3 scalars, packed repeated, sint64, enum and message", "t3.Msg", "",
     R"LUA({ i = -1, s = "x", b = true, d = 0.5, nums = { 1, -2, 300 }, zz = { -1, 1, -1099511627776 },
          o_str = "pick", sub = { x = 9 }, kind = "ONE", id = 4294967296 })LUA",
     "i: -1\ns: \"x\"\nb: true\nd: 0.5\nnums: 1\nnums: -2\nnums: 300\nzz: -1\nzz: 1\nzz: -1099511627776\n"
     "o_str: \"pick\"\nsub {\n  x: 9\n}\nkind: ONE\nid: 4294967296\n"},
    {"nested, repeated packed and unpacked, maps", "t2.Outer", "",
     R"LUA({ inner = { id = 1, tag = "a" }, items = { { id = 2 }, { tag = "b" } }, unpacked = { 1, 2 },
          packed = { 3, -4 }, counts = { k = 7 }, by_id = { [5] = { id = 5 } }, names = { "x", "" },
          colors = { "RED", "BLUE" } })LUA",
     "inner {\n  id: 1\n  tag: \"a\"\n}\nitems {\n  id: 2\n}\nitems {\n  tag: \"b\"\n}\nunpacked: 1\nunpacked: 2\n"
     "packed: 3\npacked: -4\ncounts {\n  key: \"k\"\n  value: 7\n}\nby_id {\n  key: 5\n  value {\n    id: 5\n  }\n}\n"
     "names: \"x\"\nnames: \"\"\ncolors: RED\ncolors: BLUE\n"},
    {"enum_as_value", "t2.Scalars", "pb.option('enum_as_value')", "{ color = 2 }", "color: BLUE\n"},
    {"int64_as_hexstring", "t2.Scalars", "pb.option('int64_as_hexstring')",
     R"LUA({ i64 = "-0x8000000000000000", u64 = "0xffffffffffffffff", s64 = "0x20000000000001" })LUA",
     "i64: -9223372036854775808\nu64: 18446744073709551615\ns64: 9007199254740993\n"},
};

class PbCases : public PbTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PbCases, EncodeReadsBackWithProtocAndProtocBytesDecode) {
    const Case& c = GetParam();
    Run(c.options);
    EXPECT_EQ(EncodeToText(c.type, c.table), c.text);
    ExpectDecodes(c.type, c.text, c.table);
}

// GoogleTest allows only letters, digits and underscores in these names, so every other character
// becomes an underscore: "nested, repeated" gives "nested__repeated". Two case names must not
// become equal this way. The cast is needed because isalnum is undefined for negative values,
// which a plain char can have.
INSTANTIATE_TEST_SUITE_P(Messages, PbCases, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(PbTest, MapsWithManyEntriesAndEveryKeyKindDecode) {
    ExpectDecodes("t3.Msg", "tags { key: \"a\" value: \"1\" }\ntags { key: \"b\" value: \"\" }\ntags { key: \"\" }\n",
                  R"LUA({ tags = { a = "1", b = "", [""] = "" } })LUA");
    // The text leaves out a key or a value, and the missing half must come back as its default:
    // key -2 gets an empty message, and the value 3 goes under the empty string.
    ExpectDecodes("t2.Outer", "by_id { key: 1 value { tag: \"x\" } }\nby_id { key: -2 }\ncounts { value: 3 }\n",
                  R"LUA({ by_id = { [1] = { tag = "x" }, [-2] = {} }, counts = { [""] = 3 } })LUA");
    // Many entries encode too; protoc sees every one.
    std::string text = EncodeToText(
        "t3.Msg", "(function() local t = {} for i = 1, 50 do t['k' .. i] = tostring(i) end return { tags = t } end)()");
    int entries = 0;
    // protoc prints one "tags {" block per map entry, so counting blocks counts entries without
    // relying on the order in which they were written.
    for (size_t at = 0; (at = text.find("tags {", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 50);
}

TEST_F(PbTest, RepeatedScalarsDecodeWhetherPackedOrNot) {
    // Field 3 (unpacked in the schema) sent packed, field 4 (packed) sent one by one, and
    // both forms of the same field in one message.
    SetBytes("BYTES", std::string("\x1a\x02\x01\x02\x20\x05\x20\x06\x22\x01\x07\x18\x08", 13));
    // Elements must come out in order of arrival, whichever form brought them: 8 is sent by itself
    // after the packed 1 and 2, and 7 is sent packed after the single 5 and 6.
    Run("DIFF = same({ unpacked = { 1, 2, 8 }, packed = { 5, 6, 7 } }, pb.decode('t2.Outer', BYTES))");
    EXPECT_EQ(Global("DIFF").type(), vandra::script::Value::Type::Nil) << String("DIFF");
}

TEST_F(PbTest, SixtyFourBitNumbersStayExactInNumberMode) {
    // i64 and u64 are given as strings because a double would round them: 9223372036854775807 is
    // 2^63 - 1, and the nearest double is 2^63. The decoded table m is then encoded again, so
    // encode must accept the forms that decode hands out without loss.
    Run(R"LUA(
        local b = pb.encode("t2.Scalars", { i64 = "9223372036854775807", u64 = "18446744073709551615",
                                            f64 = 9007199254740992, sf64 = -3 })
        local m = pb.decode("t2.Scalars", b)
        big, ubig, exact, small = m.i64, m.u64, m.f64, m.sf64
        again = pb.decode("t2.Scalars", pb.encode("t2.Scalars", m))
        same_again = tostring(again.i64) == tostring(big) and tostring(again.u64) == tostring(ubig)
    )LUA");
    // Values a double holds are plain numbers; the others take the host's exact form.
    EXPECT_EQ(Number("exact"), 9007199254740992.0);
    EXPECT_EQ(Number("small"), -3);
    EXPECT_TRUE(Bool("same_again"));
#if defined(VANDRA_LUAJIT)
    Run("kinds = type(big) .. ' ' .. tostring(big) .. ' ' .. tostring(ubig)");
    EXPECT_EQ(String("kinds"), "cdata 9223372036854775807LL 18446744073709551615ULL");
    // Boxed values go back in as they are, and LuaJIT's own literals too.
    Run("t = pb.decode('t2.Scalars', pb.encode('t2.Scalars', { i64 = -9223372036854775807LL - 1, u64 = 2ULL^63 }))");
    // The lowest value is built by subtracting 1 because 9223372036854775808 does not fit a signed
    // 64-bit integer. With 2ULL the power is computed in unsigned 64-bit integers and is exact.
    Run("kinds = tostring(t.i64) .. ' ' .. tostring(t.u64)");
    EXPECT_EQ(String("kinds"), "-9223372036854775808LL 9223372036854775808ULL");
#else
    EXPECT_EQ(String("big"), "9223372036854775807");
    EXPECT_EQ(String("ubig"), "18446744073709551615");
#endif
}

TEST_F(PbTest, DefaultValueOptionsFillMissingFields) {
    // An empty byte string is a valid message with no fields, so whatever appears in a result
    // comes from the defaults. The options build on each other: int64_as_string stays on to the
    // end, which is why big and id are strings, and decode_default_array is added on top of
    // auto_default_values.
    Run(R"LUA(
        pb.option("int64_as_string")
        none = pb.decode("t2.Defaults", "")
        pb.option("use_default_values")
        use = pb.decode("t2.Defaults", "")
        p3use = pb.decode("t3.Msg", "")
        pb.option("auto_default_values")
        auto = pb.decode("t2.Defaults", "")
        p3auto = pb.decode("t3.Msg", "")
        pb.option("decode_default_array")
        arrays = pb.decode("t3.Msg", "")
        pb.option("no_default_values")
        pb.option("no_decode_default_array")
        back = pb.decode("t2.Defaults", "")
    )LUA");
    auto expect = [&](const char* name, const char* table) {
        Run(std::string("DIFF = same(") + table + ", " + name + ")");
        EXPECT_EQ(Global("DIFF").type(), vandra::script::Value::Type::Nil) << name << ": " << String("DIFF");
    };
    expect("none", "{}");
    expect("back", "{}");
    // plain has no default in the schema. use_default_values still fills it with 0, while
    // auto_default_values leaves it out of this message.
    expect("use", R"LUA({ n = 42, s = "hi", c = "BLUE", b = true, d = 1.5, big = "-9007199254740993",
                       raw = "a\1b", plain = 0 })LUA");
    expect("auto",
           R"LUA({ n = 42, s = "hi", c = "BLUE", b = true, d = 1.5, big = "-9007199254740993", raw = "a\1b" })LUA");
    // proto3: the zero values, but nothing for oneof members, optionals or messages.
    const char* zero3 = R"LUA({ i = 0, s = "", b = false, d = 0, kind = "NONE", id = "0" })LUA";
    expect("p3use", zero3);
    expect("p3auto", zero3);
    // Only decode_default_array brings in the empty tables, for the repeated fields nums and zz
    // and for the map tags.
    expect("arrays",
           R"LUA({ i = 0, s = "", b = false, d = 0, kind = "NONE", id = "0", nums = {}, zz = {}, tags = {} })LUA");
}

TEST_F(PbTest, EncodeDefaultValuesWritesProto3Zeros) {
    // protoc prints no proto3 zeros, so the bytes themselves are checked here.
    Run("pb.option('encode_default_values') BYTES = pb.encode('t3.Msg', { i = 0, s = '', b = false, kind = 'NONE', "
        "nums = {} })");
    // Four fields come out as a tag and a zero each, which makes eight bytes; the empty list nums
    // writes nothing. The length is given because the literal holds zero bytes and would otherwise
    // end at the first one.
    EXPECT_EQ(Bytes("BYTES"), std::string("\x08\x00\x12\x00\x18\x00\x58\x00", 8));
    Run("pb.option('no_encode_default_values') BYTES = pb.encode('t3.Msg', { i = 0, s = '', b = false, kind = 'NONE' "
        "})");
    EXPECT_EQ(Bytes("BYTES"), "");
}

TEST_F(PbTest, WrongKindsNameTheFieldAndTheExpectedKind) {
    struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"pb.encode('t2.Scalars', { s = true })", "field 't2.Scalars.s': string expected, got boolean"},
        {"pb.encode('t2.Scalars', { i32 = 'x' })", "field 't2.Scalars.i32': integer expected"},
        {"pb.encode('t2.Scalars', { i32 = 1.5 })", "field 't2.Scalars.i32': integer expected, got a fraction"},
        {"pb.encode('t2.Scalars', { u32 = 2^32 })", "field 't2.Scalars.u32': integer out of 32-bit range"},
        {"pb.encode('t2.Scalars', { b = 1 })", "field 't2.Scalars.b': boolean expected, got number"},
        {"pb.encode('t2.Scalars', { color = 'PINK' })", "field 't2.Scalars.color': unknown enum value 'PINK'"},
        {"pb.encode('t2.Outer', { inner = 3 })", "field 't2.Outer.inner': table expected, got number"},
        {"pb.encode('t2.Outer', { items = { { id = {} } } })", "field 't2.Inner.id': integer expected, got table"},
        {"pb.encode('t2.Outer', { names = 'x' })", "field 't2.Outer.names': table expected, got string"},
        {"pb.encode('t2.Nope', {})", "type 't2.Nope' is not loaded"},
        {"local t = {} t.next = t pb.encode('t2.Node', t)", "nested deeper than 100 levels"},
    };
    // 2^32 is 4294967296, one more than an unsigned 32-bit field can hold. For nested data the
    // message names the innermost type, as in t2.Inner.id, and not the path that led there. The
    // last table contains itself, so the level limit is what ends its encoding.
    for (auto& c : cases) {
        std::string err = ErrorOf(c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << " -> " << err;
    }
    // Fields the schema lacks are ignored, and type names may start with a dot.
    EXPECT_EQ(EncodeToText(".t2.Inner", "{ id = 3, nothing = {} }"), "id: 3\n");
}

TEST_F(PbTest, BadBytesRaiseErrorsNeverCrash) {
    // Lengths are given because a zero byte would end a plain literal. A 64-bit varint takes at
    // most ten bytes of seven bits each; the second input has eleven after its tag.
    const std::string inputs[] = {
        std::string("\x08", 1),                                               // a varint cut short
        std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // too long
        std::string("\x0a\x05\x01", 3),                                       // length past the end
        std::string("\x12\x7f", 2),                                           // nested length past the end
        std::string("\x00\x01", 2),                                           // field number 0
        std::string("\x0f", 1),                                               // wire type 7
        std::string("\x0b\x08\x01", 3),                                       // a group never closed
        std::string("\x0c", 1),                                               // an end of group with none open
        std::string("\x11\x01\x02", 3),                                       // fixed64 cut short
    };
    for (const auto& in : inputs) {
        SetBytes("BYTES", in);
        EXPECT_NE(ErrorOf("pb.decode('t2.Outer', BYTES)").find("pb.decode: invalid data for 't2.Outer'"),
                  std::string::npos)
            << testing::PrintToString(in);
    }
    // Nesting far past any real message is refused; 50 levels are fine.
    auto nested = [](int levels) {
        std::string m = "\x08\x01";
        for (int i = 0; i < levels; ++i) {
            std::string outer = "\x12";
            size_t n = m.size();
            // The length is a varint, low seven bits first, with the top bit set on each byte but
            // the last. For n = 300 the first byte is 0xAC, since the cast drops the higher bits,
            // and n becomes 2, the last byte. The message starts at two bytes and grows by two per
            // level, so 50 levels never enter this loop; the 64th, wrapping 128 bytes, does.
            while (n >= 0x80) {
                outer.push_back(static_cast<char>(n | 0x80));
                n >>= 7;
            }
            outer.push_back(static_cast<char>(n));
            m = outer + m;
        }
        return m;
    };
    SetBytes("BYTES", nested(50));
    Run("local m = pb.decode('t2.Node', BYTES) depth = 0 while m.next do m = m.next depth = depth + 1 end");
    EXPECT_EQ(Number("depth"), 50);
    SetBytes("BYTES", nested(5000));
    EXPECT_NE(ErrorOf("pb.decode('t2.Node', BYTES)").find("nested deeper than 100 levels"), std::string::npos);
    // Unknown fields of every wire type are skipped, groups included.
    SetBytes("BYTES",
             std::string("\x50\x01\x59\1\2\3\4\5\6\7\x08\x62\x01\x00\x6d\1\2\3\4\x73\x08\x01\x74\x08\x07", 25));
    // v comes last in the bytes, so it is found only if each unknown field before it was skipped
    // by exactly its own length.
    Run("DIFF = same({ v = 7 }, pb.decode('t2.Node', BYTES))");
    EXPECT_EQ(Global("DIFF").type(), vandra::script::Value::Type::Nil) << String("DIFF");
}

TEST_F(PbTest, SchemaLoadingReportsWhereItStopped) {
    Run("ok, pos = pb.load(SCHEMA)");
    EXPECT_TRUE(Bool("ok"));
    EXPECT_EQ(Number("pos"), static_cast<double>(schema_->size()));
    // A good file entry followed by garbage: the first stays loaded, the position is the second's.
    Run("pb.clear() ok, pos = pb.load(SCHEMA .. '\\10\\200') ");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_EQ(Number("pos"), static_cast<double>(schema_->size()));
    // SetUp had loaded the same types, but pb.clear dropped them, so a hit here comes from the
    // load that stopped at the garbage.
    Run("ok2 = pb.type('t2.Inner') ~= nil");
    EXPECT_TRUE(Bool("ok2"));
    Run("ok, pos = pb.load('not a descriptor set')");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_EQ(Number("pos"), 0);
}

TEST_F(PbTest, LoadfileFollowsTheSandboxFileRules) {
    testsupport::TempDir scripts, persistent, outside;
    scripts.Write("proto/game.pb", *schema_);
    persistent.Write("downloaded/game.pb", *schema_);
    outside.Write("x.pb", *schema_);
    runtime.GetPlatform().persistentDataPath = persistent.path();
    host.SetSource(std::make_unique<vandra::script::FileScriptSource>(scripts.path()));
    // Relative names: the script folder first, then the persistent folder.
    Run("pb.clear() ok1 = pb.loadfile('proto/game.pb') pb.clear() ok2 = pb.loadfile('downloaded/game.pb')"
        " found = pb.type('t3.Msg')");
    EXPECT_TRUE(Bool("ok1"));
    EXPECT_TRUE(Bool("ok2"));
    // pb.clear ran between the two loads, so this type can only have come from the downloaded
    // file.
    EXPECT_EQ(String("found"), ".t3.Msg");
    struct {
        std::string name, problem;
    } refused[] = {
        {"../secret.pb", "has a '..' part"},
        {"proto/../../x", "has a '..' part"},
        {outside / "x.pb", "is outside the folders scripts may read"},
        {"", "bad file name"},
    };
    for (auto& r : refused) {
        std::string err = ErrorOf("pb.loadfile('" + r.name + "')");
        EXPECT_NE(err.find("pb.loadfile: "), std::string::npos) << r.name << ": " << err;
        EXPECT_NE(err.find(r.problem), std::string::npos) << r.name << ": " << err;
    }
    // The rules allow this name, but neither folder holds the file, so the error is about reading
    // and not a refusal.
    EXPECT_NE(ErrorOf("pb.loadfile('missing.pb')").find("cannot read 'missing.pb'"), std::string::npos);
}

TEST_F(PbTest, ReflectionListsTypesFieldsAndEnums) {
    // protoc turns a map field into a repeated field of a generated message, here CountsEntry for
    // counts, and pb reports that type's kind as map. Defaults go through tostring because
    // table.concat does not accept nil.
    Run(R"LUA(
        pb.option("int64_as_string")
        kinds = {}
        for name, base, kind in pb.types() do kinds[name] = base .. ":" .. kind end
        n1, b1, k1 = pb.type("t3.Msg")
        n2, b2, k2 = pb.type(".t2.Outer.CountsEntry")
        missing = pb.type("t9.X") == nil
        rows = {}
        for name, number, tname, default, label, oneof in pb.fields("t2.Defaults") do
          rows[#rows + 1] = table.concat({ name, number, tname, tostring(default), label }, " ")
        end
        fname, fnum, ftype, fdef, flabel, foneof = pb.field("t3.Msg", 8)
        byname = select(2, pb.field("t3.Msg", "opt"))
        e1, e2, e3 = pb.enum("t2.Color", 2), pb.enum("t2.Color", "GREEN"), pb.enum("t2.Color", "PINK")
    )LUA");
    Run("a = kinds['.t2.Color'] b = kinds['.t3.Msg'] c = kinds['.t3.Msg.TagsEntry']");
    EXPECT_EQ(String("a"), "Color:enum");
    EXPECT_EQ(String("b"), "Msg:message");
    EXPECT_EQ(String("c"), "TagsEntry:map");
    EXPECT_EQ(String("n1") + " " + String("b1") + " " + String("k1"), ".t3.Msg Msg message");
    EXPECT_EQ(String("k2"), "map");
    EXPECT_TRUE(Bool("missing"));
    Run("r = table.concat(rows, '|')");
    EXPECT_EQ(String("r"),
              "n 1 int32 42 optional|s 2 string hi optional|c 3 .t2.Color BLUE optional|b 4 bool true optional|"
              "d 5 double 1.5 optional|big 6 int64 -9007199254740993 optional|raw 7 bytes a\1b optional|"
              "plain 8 int32 nil optional|list 9 int32 nil repeated|inner 10 .t2.Inner nil optional");
    // std::to_string prints a double with six decimals, so field number 8 reads 8.000000.
    EXPECT_EQ(String("fname") + " " + std::to_string(Number("fnum")) + " " + String("ftype") + " " + String("flabel") +
                  " " + String("foneof"),
              "o_str 8.000000 string optional choice");
    EXPECT_EQ(Number("byname"), 9);
    EXPECT_EQ(String("e1"), "BLUE");
    EXPECT_EQ(Number("e2"), 1);
    EXPECT_EQ(Global("e3").type(), vandra::script::Value::Type::Nil);
}

TEST_F(PbTest, DefaultsTablesCanBeReadAndReplaced) {
    // Without a second argument pb.defaults only reads; a table replaces the type's defaults, and
    // an explicit nil goes back to those of the schema. The replacing call leaves nil in old, as
    // no table had been set before.
    Run(R"LUA(
        d = pb.defaults("t2.Defaults")
        n, s, plain, listed = d.n, d.s, d.plain, d.list
        old = pb.defaults("t2.Defaults", { n = 7, extra = "x" })
        pb.option("use_default_values")
        m = pb.decode("t2.Defaults", "\8\1")
        mine = pb.defaults("t2.Defaults").extra
        pb.defaults("t2.Defaults", nil)
        m2 = pb.decode("t2.Defaults", "")
    )LUA");
    EXPECT_EQ(Number("n"), 42);
    EXPECT_EQ(String("s"), "hi");
    EXPECT_EQ(Number("plain"), 0);
    EXPECT_EQ(Global("listed").type(), vandra::script::Value::Type::Nil);
    EXPECT_EQ(Global("old").type(), vandra::script::Value::Type::Nil);
    EXPECT_EQ(String("mine"), "x");
    // The given table is the whole set of defaults: s, c and the others from the schema are absent
    // from m.
    Run("DIFF = same({ n = 1, extra = 'x' }, m)");  // the decoded value wins over the table's
    EXPECT_EQ(Global("DIFF").type(), vandra::script::Value::Type::Nil) << String("DIFF");
    Run("v = m2.n");
    EXPECT_EQ(Number("v"), 42);
}

TEST_F(PbTest, HooksSeeEveryDecodedMessageOfTheirType) {
    // A hook that returns nothing keeps the decoded table, with the changes it made in place; one
    // that returns a table puts that in the message's place. An error raised in a hook comes out
    // of pb.decode.
    Run(R"LUA(
        seen = 0
        pb.hook("t2.Inner", function(m) seen = seen + 1; m.seen = true end)
        pb.hook("t3.Sub", function(m) return { wrapped = m.x } end)
        o = pb.decode("t2.Outer", pb.encode("t2.Outer", { inner = { id = 1 }, items = { {}, { id = 3 } },
                                                           by_id = { [4] = { id = 4 } } }))
        s = pb.decode("t3.Msg", pb.encode("t3.Msg", { sub = { x = 5 } }))
        wrapped = s.sub.wrapped
        flagged = o.inner.seen and o.items[2].seen and o.by_id[4].seen
        previous = pb.hook("t2.Inner", nil) ~= nil
        pb.decode("t2.Outer", pb.encode("t2.Outer", { inner = { id = 1 } }))
        after = seen
        pb.hook("t2.Inner", function() error("hook failed") end)
        ok, err = pcall(pb.decode, "t2.Outer", pb.encode("t2.Outer", { inner = {} }))
    )LUA");
    // One inner, two items and one by_id entry make four; the empty item counts as a message too.
    // The decode after the hook's removal adds nothing.
    EXPECT_EQ(Number("seen"), 4);
    EXPECT_EQ(Number("after"), 4);
    EXPECT_EQ(Number("wrapped"), 5);
    EXPECT_TRUE(Bool("flagged"));
    EXPECT_TRUE(Bool("previous"));
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("hook failed"), std::string::npos);
}

TEST_F(PbTest, ClearDropsTypesAndDecodeFillsAGivenTable) {
    // Clearing one type leaves the others, so t2.Outer stays loaded with a field whose type is
    // gone, and encoding that field has to raise. pb.types()() asks the iterator for its first
    // item, which is nil when no type is left.
    Run(R"LUA(
        t = { keep = 1 }
        r = pb.decode("t2.Inner", pb.encode("t2.Inner", { id = 2 }), t)
        filled = r == t and t.keep == 1 and t.id == 2
        pb.clear("t2.Inner")
        gone = pb.type("t2.Inner") == nil and pb.type("t2.Outer") ~= nil
        ok, err = pcall(pb.encode, "t2.Outer", { inner = {} })
        pb.clear()
        none = pb.types()() == nil
    )LUA");
    EXPECT_TRUE(Bool("filled"));
    EXPECT_TRUE(Bool("gone"));
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("type '.t2.Inner' of field 'inner' is not loaded"), std::string::npos)
        << String("err");
    EXPECT_TRUE(Bool("none"));
}

TEST_F(PbTest, ConvMatchesTheWireTransforms) {
    Run(R"LUA(
        local c = pb.conv
        r = table.concat({
          c.encode_int32(0xffffffff), c.encode_uint32(-1), c.encode_sint32(-1), c.encode_sint32(1),
          c.decode_sint32(3), c.decode_sint32(4294967295), tostring(c.encode_sint64(-2)), tostring(c.decode_sint64(3)),
          c.encode_float(1.0), c.decode_float(0x40490fdb), c.decode_double(c.encode_double(-0.1)),
          tostring(c.decode_sint64(c.encode_sint64("-9223372036854775808")) == c.decode_sint64(c.encode_sint64("-9223372036854775808"))),
        }, " ")
    )LUA");
    // The sint calls use zigzag coding, which maps 0, -1, 1, -2 to 0, 1, 2, 3: -1 encodes as 1,
    // and 3 decodes as -2. For int32 and uint32 the same 32 bits are read as signed or unsigned,
    // so 0xffffffff becomes -1 and -1 becomes 4294967295. 1065353216 is the bit pattern of the
    // float 1.0 taken as an integer.
    EXPECT_EQ(String("r"), "-1 4294967295 1 2 -2 -2147483648 3 -2 1065353216 3.1415927410126 -0.1 true");
}

TEST_F(PbTest, LowerLevelModulesAreNamedAsMissing) {
    for (const char* m : {"pb.slice", "pb.buffer", "pb.io"}) {
        std::string err = ErrorOf(std::string("require '") + m + "'");
        EXPECT_NE(err.find(std::string("module '") + m + "' is not available in this build"), std::string::npos) << err;
    }
    // The global pb has to be the very table that require cached. sproto.core must be in
    // package.loaded although this test does not require it.
    Run("loaded = package.loaded.pb == pb and package.loaded['sproto.core'] ~= nil");
    EXPECT_TRUE(Bool("loaded"));
}

}  // namespace

namespace {

// The demo ships its schema compiled; it must be what protoc makes of the .proto beside it.
TEST(PbDemoSchema, CompiledSchemaMatchesItsProto) {
    testsupport::TempDir dir;
    std::string folder = std::string(VANDRA_SOURCE_DIR) + "/examples/demo/lua/proto";
    std::string cmd = "protoc -I " + folder + " -o " + (dir / "demo.pb") + " demo.proto";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The comparison is byte for byte. ReadFile gives an empty string for a missing file, so an
    // absent demo.pb fails here too.
    EXPECT_EQ(ReadFile(dir / "demo.pb"), ReadFile(folder + "/demo.pb"))
        << "run: protoc -o demo.pb demo.proto in " << folder;
}

}  // namespace
