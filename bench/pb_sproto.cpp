// sproto.core encode and decode of a player record, against a hand-written C loop that writes
// and reads the same fields in the same wire format into a plain struct.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/Host.h"
#include "support/RatioReporter.h"

namespace {

// ---- a small writer of the wire format, for the schema and for the baseline

void Put16(std::string& o, unsigned v) {
    // Writes the low byte first and keeps just the low 16 bits, so callers must hold their words
    // and counts within 0xffff.
    o.push_back(static_cast<char>(v));
    o.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<char>(v >> (8 * i)));
}

// Collects the fields of one struct, which Done lays out as a 16-bit count, one word per field or
// gap, then the data blocks that the zero words stand for. Fields must be added in ascending tag
// order, because a value word carries no tag and a gap word can only jump forward.
struct Writer {
    struct Entry {
        int tag;
        bool inlined;
        unsigned value;
        std::string data;
    };
    std::vector<Entry> entries;
    // Done stores (v + 1) * 2 in 16 bits, so v must be at most 0x7ffe. An inline 0 becomes 2,
    // which keeps it distinct from the 0 word that marks a field kept in the data part.
    Writer& Int(int tag, unsigned v) {
        entries.push_back({tag, true, v, {}});
        return *this;
    }
    Writer& Data(int tag, std::string d) {
        entries.push_back({tag, false, 0, std::move(d)});
        return *this;
    }
    std::string Done() const {
        std::string words, data;
        int last = -1;
        unsigned count = 0;
        for (const Entry& e : entries) {
            // An odd word skips tags. In Ref, tag 2 follows tag 0, so one tag is missing and the
            // word is 1 * 2 - 1 = 1; Walk turns it back into a step of (1 + 1) / 2 = 1. It is
            // counted too, since the header gives the number of words, not of fields.
            if (e.tag - last > 1) {
                Put16(words, static_cast<unsigned>((e.tag - last - 1) * 2 - 1));
                ++count;
            }
            if (e.inlined)
                Put16(words, (e.value + 1) * 2);
            else {
                Put16(words, 0);
                Put32(data, static_cast<std::uint32_t>(e.data.size()));
                data += e.data;
            }
            ++count;
            last = e.tag;
        }
        std::string out;
        Put16(out, count);
        return out + words + data;
    }
};

std::string Array(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) {
        Put32(out, static_cast<std::uint32_t>(s.size()));
        out += s;
    }
    return out;
}
// Describes a field of a built-in type: name at tag 0, `buildin` at 1, the field's own tag at 3. A
// plain field leaves out tag 4 instead of storing 0 there. In this schema 0 goes with integers, 1
// with the boolean, 2 with strings and 3 with doubles.
std::string Basic(const char* name, int tag, int buildin, bool array = false) {
    Writer w;
    w.Data(0, name).Int(1, static_cast<unsigned>(buildin)).Int(3, static_cast<unsigned>(tag));
    if (array) w.Int(4, 1);
    return w.Done();
}
// Like Basic, but tag 2 holds the index of another type in place of the built-in type at tag 1.
// The index is the type's position in the array SchemaBinary writes, so `pos` uses 2 for Position.
std::string Ref(const char* name, int tag, int index, bool array) {
    Writer w;
    w.Data(0, name).Int(2, static_cast<unsigned>(index)).Int(3, static_cast<unsigned>(tag));
    if (array) w.Int(4, 1);
    return w.Done();
}
std::string TypeDef(const char* name, const std::vector<std::string>& fields) {
    return Writer().Data(0, name).Data(1, Array(fields)).Done();
}

// 0 Player, 1 Item, 2 Position
std::string SchemaBinary() {
    std::string player =
        TypeDef("Player", {Basic("id", 0, 0), Basic("name", 1, 2), Basic("level", 2, 0), Basic("exp", 3, 0),
                           Basic("online", 4, 1), Ref("pos", 5, 2, false), Ref("items", 6, 1, true),
                           Basic("skills", 7, 0, true), Basic("guild", 8, 2), Basic("ratio", 9, 3)});
    std::string item = TypeDef("Item", {Basic("id", 0, 0), Basic("count", 1, 0), Basic("name", 2, 2)});
    std::string pos = TypeDef("Position", {Basic("x", 0, 3), Basic("y", 1, 3), Basic("z", 2, 3)});
    return Writer().Data(0, Array({player, item, pos})).Done();
}

// Lua chunk that returns the record as a table, which Prepare stores in MSG. Its values repeat
// those of SamplePlayer, so a change to one must be made in the other or the two sides encode
// different records.
const char* kMessage = R"LUA(
return {
  id = 1234567890123, name = "勇者Vandra", level = 57, exp = 9876543210, online = true,
  pos = { x = 12.5, y = -3.25, z = 100 },
  items = { { id = 1001, count = 3, name = "sword of dawn" }, { id = 1002, count = 12, name = "healing potion" },
            { id = 2005, count = 1, name = "dragon scale shield" }, { id = 3001, count = 99, name = "arrow" },
            { id = 4100, count = 2, name = "scroll of return" } },
  skills = { 101, 102, 103, 250, 251, 300, 1024, 2048, 4096, 65535 },
  guild = "Knights of the Silver Moon", ratio = 0.875,
}
)LUA";

// ---- the baseline: the same record as a C struct, written and read by hand

struct Item {
    std::int64_t id, count;
    std::string name;
};
struct Player {
    std::int64_t id, level, exp;
    std::string name, guild;
    bool online;
    double x, y, z, ratio;
    std::vector<Item> items;
    std::vector<std::int64_t> skills;
};

// Picks the shortest of three forms. 57 fits the field word as (57 + 1) * 2 = 116; -1 or 40000
// leaves a 0 word and takes 4 bytes of data; 9876543210 is beyond INT32_MAX and takes 8, low half
// first.
void PutInt(std::string& words, std::string& data, std::int64_t v) {
    if (v >= 0 && v < 0x7fff) {
        Put16(words, static_cast<unsigned>((v + 1) * 2));
        return;
    }
    Put16(words, 0);
    if (v >= INT32_MIN && v <= INT32_MAX) {
        Put32(data, 4);
        Put32(data, static_cast<std::uint32_t>(v));
        return;
    }
    Put32(data, 8);
    Put32(data, static_cast<std::uint32_t>(v));
    Put32(data, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}
// Also used for nested structs and arrays, which the format stores as a length and raw bytes just
// like a string.
void PutStr(std::string& words, std::string& data, const std::string& s) {
    Put16(words, 0);
    Put32(data, static_cast<std::uint32_t>(s.size()));
    data += s;
}
void PutDouble(std::string& words, std::string& data, double d) {
    Put16(words, 0);
    Put32(data, 8);
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    Put32(data, static_cast<std::uint32_t>(b));
    Put32(data, static_cast<std::uint32_t>(b >> 32));
}
std::string Struct(unsigned count, const std::string& words, const std::string& data) {
    std::string o;
    Put16(o, count);
    return o + words + data;
}

// The order of the calls is the tag order, 0 to 9: no tag is written, so moving or dropping a line
// shifts the fields after it. Words and data grow in separate strings and are joined at the end,
// because the data must follow the last word.
void HandEncode(const Player& p, std::string& out) {
    std::string w, d;
    PutInt(w, d, p.id);
    PutStr(w, d, p.name);
    PutInt(w, d, p.level);
    PutInt(w, d, p.exp);
    Put16(w, p.online ? 4 : 2);
    {
        std::string pw, pd;
        PutDouble(pw, pd, p.x);
        PutDouble(pw, pd, p.y);
        PutDouble(pw, pd, p.z);
        PutStr(w, d, Struct(3, pw, pd));
    }
    {
        std::string arr;
        for (const Item& it : p.items) {
            std::string iw, id;
            PutInt(iw, id, it.id);
            PutInt(iw, id, it.count);
            PutStr(iw, id, it.name);
            std::string s = Struct(3, iw, id);
            Put32(arr, static_cast<std::uint32_t>(s.size()));
            arr += s;
        }
        PutStr(w, d, arr);
    }
    {
        std::string arr(1, '\4');
        for (std::int64_t s : p.skills) Put32(arr, static_cast<std::uint32_t>(s));
        PutStr(w, d, arr);
    }
    PutStr(w, d, p.guild);
    PutDouble(w, d, p.ratio);
    out = Struct(10, w, d);
}

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
};
std::uint32_t Get32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Walks a struct, calling `field(tag, inlineValue, data, size)`; false when malformed.
template <class F>
bool Walk(const std::uint8_t* p, std::size_t n, F&& field) {
    if (n < 2) return false;
    unsigned count = p[0] | p[1] << 8;
    if (n < 2 + 2u * count) return false;
    const std::uint8_t* data = p + 2 + 2 * count;
    const std::uint8_t* end = p + n;
    // Holds the tag that the next value word belongs to. A gap word moves it by (w + 1) / 2 and a
    // value word by 1: the words 4, 1, 6 give tag 0 the value 1 and tag 2 the value 2.
    int tag = 0;
    for (unsigned i = 0; i < count; ++i) {
        unsigned w = p[2 + 2 * i] | p[3 + 2 * i] << 8;
        if (w & 1) {
            tag += static_cast<int>((w + 1) / 2);
            continue;
        }
        if (w == 0) {
            // The order of the tests matters: the 4 length bytes must be there before Get32 reads
            // them, and the subtraction cannot go negative once the first test has passed.
            if (end - data < 4 || static_cast<std::size_t>(end - data - 4) < Get32(data)) return false;
            std::uint32_t size = Get32(data);
            field(tag, 0u, data + 4, size);
            data += 4 + size;
        } else {
            field(tag, w / 2 - 1, nullptr, 0u);
        }
        ++tag;
    }
    return true;
}
std::int64_t IntOf(unsigned v, const std::uint8_t* d, std::uint32_t n) {
    if (!d) return v;
    // Going through int32 restores the sign: the bytes ff ff ff ff give -1, not 4294967295.
    if (n == 4) return static_cast<std::int32_t>(Get32(d));
    return static_cast<std::int64_t>(Get32(d) | static_cast<std::uint64_t>(Get32(d + 4)) << 32);
}
double DoubleOf(const std::uint8_t* d) {
    std::uint64_t b = Get32(d) | static_cast<std::uint64_t>(Get32(d + 4)) << 32;
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

bool HandDecode(const std::string& in, Player& p) {
    // Emptying the vectors lets a Player be reused without piling up elements. Other fields are
    // just overwritten, so one that is absent from the input keeps its old value.
    p.items.clear();
    p.skills.clear();
    return Walk(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                [&](int tag, unsigned v, const std::uint8_t* d, std::uint32_t n) {
                    switch (tag) {
                        case 0: p.id = IntOf(v, d, n); break;
                        case 1: p.name.assign(reinterpret_cast<const char*>(d), n); break;
                        case 2: p.level = IntOf(v, d, n); break;
                        case 3: p.exp = IntOf(v, d, n); break;
                        case 4: p.online = v != 0; break;
                        case 5:
                            Walk(d, n, [&](int t, unsigned, const std::uint8_t* e, std::uint32_t) {
                                (t == 0 ? p.x : t == 1 ? p.y : p.z) = DoubleOf(e);
                            });
                            break;
                        case 6:
                            for (std::uint32_t at = 0; at + 4 <= n;) {
                                std::uint32_t size = Get32(d + at);
                                Item it{};
                                Walk(d + at + 4, size, [&](int t, unsigned iv, const std::uint8_t* e, std::uint32_t m) {
                                    if (t == 0)
                                        it.id = IntOf(iv, e, m);
                                    else if (t == 1)
                                        it.count = IntOf(iv, e, m);
                                    else
                                        it.name.assign(reinterpret_cast<const char*>(e), m);
                                });
                                p.items.push_back(std::move(it));
                                at += 4 + size;
                            }
                            break;
                        case 7:
                            // Offset 0 is the width byte, so values start at 1, and the stride of
                            // 4 matches the width HandEncode writes. The ten sample skills take 1
                            // + 10 * 4 = 41 bytes, so the last read is at 37.
                            for (std::uint32_t at = 1; at + 4 <= n; at += 4)
                                p.skills.push_back(static_cast<std::int32_t>(Get32(d + at)));
                            break;
                        case 8: p.guild.assign(reinterpret_cast<const char*>(d), n); break;
                        case 9: p.ratio = DoubleOf(d); break;
                    }
                });
}

Player SamplePlayer() {
    Player p{};
    p.id = 1234567890123;
    p.name = "勇者Vandra";
    p.level = 57;
    p.exp = 9876543210;
    p.online = true;
    p.x = 12.5;
    p.y = -3.25;
    p.z = 100;
    p.items = {{1001, 3, "sword of dawn"},
               {1002, 12, "healing potion"},
               {2005, 1, "dragon scale shield"},
               {3001, 99, "arrow"},
               {4100, 2, "scroll of return"}};
    p.skills = {101, 102, 103, 250, 251, 300, 1024, 2048, 4096, 65535};
    p.guild = "Knights of the Silver Moon";
    p.ratio = 0.875;
    return p;
}

void Check(lua_State* L, int rc) {
    if (rc != 0) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

// Leaves its results in Lua globals that the benchmarks fetch by name: T for the type, MSG for the
// table and BYTES for its encoding. The order is fixed, since core.newproto needs SCHEMA and the
// last step needs both T and MSG.
void Prepare(vandra::script::Host& host) {
    lua_State* L = host.L();
    std::string bin = SchemaBinary();
    lua_pushlstring(L, bin.data(), bin.size());
    lua_setglobal(L, "SCHEMA");
    Check(L,
          luaL_dostring(
              L, "core = require 'sproto.core' SP = assert(core.newproto(SCHEMA)) T = core.querytype(SP, 'Player')"));
    Check(L, luaL_loadstring(L, kMessage));
    Check(L, lua_pcall(L, 0, 1, 0));
    lua_setglobal(L, "MSG");
    Check(L, luaL_dostring(L, "BYTES = core.encode(T, MSG)"));
}

void BM_SprotoEncode(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    lua_State* L = host.L();
    Check(L, luaL_dostring(L, "return core.encode"));
    // luaL_ref pops the function and keeps it in the registry, so the loop fetches it by integer
    // instead of looking up `core` and `encode` each time. The two arguments are still looked up
    // by name inside the timed part.
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_getglobal(L, "T");
        lua_getglobal(L, "MSG");
        lua_call(L, 2, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SprotoDecode(benchmark::State& state) {
    vandra::script::Host host;
    Prepare(host);
    lua_State* L = host.L();
    Check(L, luaL_dostring(L, "return core.decode"));
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_getglobal(L, "T");
        lua_getglobal(L, "BYTES");
        lua_call(L, 2, 2);
        lua_pop(L, 2);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HandEncode(benchmark::State& state) {
    Player p = SamplePlayer();
    std::string out;
    for (auto _ : state) {
        HandEncode(p, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HandDecode(benchmark::State& state) {
    std::string bytes;
    HandEncode(SamplePlayer(), bytes);
    for (auto _ : state) {
        // A new Player each time makes the loop pay for building its strings and vectors.
        // HandEncode writes all ten tags, so each member is filled in.
        Player p;
        benchmark::DoNotOptimize(HandDecode(bytes, p));
        benchmark::DoNotOptimize(p.items.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HandEncode);
BENCHMARK(BM_SprotoEncode);
BENCHMARK(BM_HandDecode);
BENCHMARK(BM_SprotoDecode);

}  // namespace

int main(int argc, char** argv) {
    {
        // Both sides speak the same bytes: the module decodes the hand-written encoding.
        vandra::script::Host host;
        Prepare(host);
        std::string hand;
        HandEncode(SamplePlayer(), hand);
        lua_State* L = host.L();
        lua_pushlstring(L, hand.data(), hand.size());
        lua_setglobal(L, "HAND");
        // A failed assert becomes a Lua error and Check aborts on it, so no timings are printed if
        // the hand encoding is misread. A few fields of different kinds are compared, not the
        // whole record.
        Check(L, luaL_dostring(L,
                               "local t = core.decode(T, HAND) assert(t.name == MSG.name and #t.items == 5 and t.pos.y "
                               "== -3.25 and t.skills[10] == 65535)"));
    }
    benchsupport::RatioReporter reporter(/*cpuTime=*/true);
    benchsupport::RunAll(argc, argv, reporter);
    reporter.PrintRatio("BM_SprotoEncode", "BM_HandEncode", "sproto.core encode / hand-written C loop");
    reporter.PrintRatio("BM_SprotoDecode", "BM_HandDecode", "sproto.core decode / hand-written C loop");
    benchmark::Shutdown();
    return 0;
}
