// `sproto.core`: the sproto codec for scripts. Schema and type handles are light userdata;
// every handle a script passes in is checked against the live schemas first.
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/modules/LuaInt64.h"
#include "script/modules/ModuleGuard.h"
#include "script/modules/Modules.h"
#include "script/modules/SprotoSchema.h"

namespace vandra::script::modules::sproto {
namespace {

// Encoder and Decoder count depth the same way, from 0 at the outermost struct, so nesting that
// can be encoded can also be decoded.
constexpr int kMaxDepth = 64;
constexpr int kSlots = 16;

// Process-wide: schemas may be shared between script states through the global slots.
struct Registry {
    // Guards the two maps and the slots. No Lua call that can raise an error belongs inside the
    // lock, since the jump could leave the mutex held.
    std::mutex mutex;
    std::unordered_map<const void*, const Schema*> schemas;  // schema -> itself
    std::unordered_map<const void*, const Schema*> types;    // type -> its schema
    const Schema* slots[kSlots] = {};
};

Registry& Reg() {
    static Registry* r = new Registry();  // lives to the end of the process
    return *r;
}

using scriptmodules::Fail;
using scriptmodules::Guard;

// The pointer is only used as a lookup key until it is found, so a stale or made-up handle is
// rejected without being read. The type test is needed as well because lua_touserdata also returns
// an address for full userdata.
const Schema* CheckSchema(lua_State* L, int arg) {
    void* p = lua_touserdata(L, arg);
    if (lua_type(L, arg) != LUA_TLIGHTUSERDATA || !p) luaL_argerror(L, arg, "sproto schema expected");
    const Schema* s = nullptr;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.schemas.find(p);
        if (it != r.schemas.end()) s = it->second;
    }
    // Raised with the lock released: a Lua error may skip destructors.
    if (!s) luaL_argerror(L, arg, "not a live sproto schema");
    return s;
}

// The handle `protocol` gives for the response of a protocol declared `response nil`: a
// null light userdata, a type with no fields.
bool IsEmptyResponse(lua_State* L, int arg) {
    return lua_type(L, arg) == LUA_TLIGHTUSERDATA && lua_touserdata(L, arg) == nullptr;
}

// Nullptr for nil (and for an empty response); a type of a live schema otherwise.
const Type* CheckTypeOrNil(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg) || IsEmptyResponse(L, arg)) return nullptr;
    void* p = lua_touserdata(L, arg);
    if (lua_type(L, arg) != LUA_TLIGHTUSERDATA || !p) luaL_argerror(L, arg, "sproto type expected");
    bool live = false;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        live = r.types.count(p) > 0;
    }
    if (!live) luaL_argerror(L, arg, "not a type of a live sproto schema");
    return static_cast<const Type*>(p);
}

// ------------------------------------------------------------------ encoding

void PutLE32(std::string& out, std::uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    out.append(b, 4);
}
void PutLE64(std::string& out, std::uint64_t v) {
    PutLE32(out, static_cast<std::uint32_t>(v));
    PutLE32(out, static_cast<std::uint32_t>(v >> 32));
}
void SetLE32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

struct Encoder {
    lua_State* L;
    std::string& out;

    [[noreturn]] void Mismatch(const Type& t, const Field& f, int vi, const char* expected) {
        Fail("sproto encode: field '" + f.name + "' of '" + t.name + "': " + expected + " expected, got " +
             luaL_typename(L, vi));
    }

    std::int64_t Integer(const Type& t, const Field& f, int vi) {
        if (f.extra > 0 && f.kind == kInteger) {
            if (lua_type(L, vi) != LUA_TNUMBER) Mismatch(t, f, vi, "number");
            double d = std::round(lua_tonumber(L, vi) * static_cast<double>(f.scale));
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                Fail("sproto encode: field '" + f.name + "' of '" + t.name + "': number out of range");
            return static_cast<std::int64_t>(d);
        }
        std::uint64_t bits = 0;
        bool negative = false;
        auto r = luaint64::ToBits(L, vi, bits, negative);
        if (r == luaint64::Read::kOk && lua_type(L, vi) != LUA_TSTRING) return static_cast<std::int64_t>(bits);
        if (r == luaint64::Read::kOk || lua_type(L, vi) == LUA_TSTRING) {
            // Text stands for a 64-bit value only where scripts hold one that way.
            if (r == luaint64::Read::kOk) return static_cast<std::int64_t>(bits);
            Mismatch(t, f, vi, "integer");
        }
        if (r == luaint64::Read::kFraction)
            Fail("sproto encode: field '" + f.name + "' of '" + t.name + "': integer expected, got a fraction");
        if (r == luaint64::Read::kRange)
            Fail("sproto encode: field '" + f.name + "' of '" + t.name + "': integer out of range");
        Mismatch(t, f, vi, "integer");
    }

    // Encodes the table at `ti` as a struct of type `t`.
    void Struct(const Type& t, int ti, int depth) {
        if (depth > kMaxDepth) Fail("sproto encode: structs nested deeper than 64 levels (a table that holds itself?)");
        if (!lua_checkstack(L, 10)) Fail("sproto encode: out of stack space");
        const std::size_t base = out.size();
        // Room for the largest header; the data part moves down once the header is known.
        const std::size_t reserved = 2 + 4 * t.fields.size() + 2;
        out.append(reserved, '\0');
        std::vector<std::uint16_t> words;
        int next = 0;
        for (const Field& f : t.fields) {
            lua_pushlstring(L, f.name.data(), f.name.size());
            lua_rawget(L, ti);
            int vi = lua_gettop(L);
            if (lua_isnil(L, vi)) {
                lua_pop(L, 1);
                continue;
            }
            std::uint16_t word = 0;
            if (!f.array && (f.kind == kInteger || f.kind == kBoolean)) {
                std::int64_t v = 0;
                if (f.kind == kBoolean) {
                    if (lua_type(L, vi) != LUA_TBOOLEAN) Mismatch(t, f, vi, "boolean");
                    v = lua_toboolean(L, vi) ? 1 : 0;
                } else {
                    v = Integer(t, f, vi);
                }
                if (v >= 0 && v < 0x7fff) {
                    word = static_cast<std::uint16_t>((v + 1) * 2);
                } else if (v >= INT32_MIN && v <= INT32_MAX) {
                    PutLE32(out, 4);
                    PutLE32(out, static_cast<std::uint32_t>(v));
                } else {
                    PutLE32(out, 8);
                    PutLE64(out, static_cast<std::uint64_t>(v));
                }
            } else {
                std::size_t at = out.size();
                PutLE32(out, 0);
                if (f.array)
                    Array(t, f, vi, depth);
                else
                    Value(t, f, vi, depth);
                std::size_t n = out.size() - at - 4;
                if (n > 0x7fffffff) Fail("sproto encode: field '" + f.name + "' is too large");
                SetLE32(out, at, static_cast<std::uint32_t>(n));
            }
            lua_pop(L, 1);
            // Skip words for the tags in between.
            int gap = f.tag - next;
            while (gap > 0) {
                int k = std::min(gap, 0x7fff);
                words.push_back(static_cast<std::uint16_t>(2 * k - 1));
                gap -= k;
            }
            words.push_back(word);
            next = f.tag + 1;
        }
        if (words.size() * 2 + 2 > reserved) Fail("sproto encode: too many fields in '" + t.name + "'");
        std::size_t header = 2 + words.size() * 2;
        out[base] = static_cast<char>(words.size());
        out[base + 1] = static_cast<char>(words.size() >> 8);
        for (std::size_t i = 0; i < words.size(); ++i) {
            out[base + 2 + 2 * i] = static_cast<char>(words[i]);
            out[base + 3 + 2 * i] = static_cast<char>(words[i] >> 8);
        }
        out.erase(base + header, reserved - header);
    }

    // A non-inline value (string, double, struct) without its length.
    void Value(const Type& t, const Field& f, int vi, int depth) {
        switch (f.kind) {
            case kString: {
                if (lua_type(L, vi) != LUA_TSTRING) Mismatch(t, f, vi, "string");
                std::size_t n = 0;
                const char* s = lua_tolstring(L, vi, &n);
                out.append(s, n);
                return;
            }
            case kDouble: {
                if (lua_type(L, vi) != LUA_TNUMBER) Mismatch(t, f, vi, "number");
                double d = lua_tonumber(L, vi);
                std::uint64_t b;
                // Copies the bit pattern, so NaN, infinities and negative zero are sent unchanged.
                std::memcpy(&b, &d, 8);
                PutLE64(out, b);
                return;
            }
            case kStruct:
                if (lua_type(L, vi) != LUA_TTABLE) Mismatch(t, f, vi, "table");
                Struct(*f.st, vi, depth + 1);
                return;
            default: Mismatch(t, f, vi, "value");
        }
    }

    // Writes one array element as a length followed by the struct, the form that Decoder::Array
    // reads back. The caller has to make sure that `vi` is a table, since Struct does not test it.
    void StructElement(const Field& f, int vi, int depth) {
        std::size_t at = out.size();
        PutLE32(out, 0);
        Struct(*f.st, vi, depth + 1);
        SetLE32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
    }

    void Array(const Type& t, const Field& f, int vi, int depth) {
        if (lua_type(L, vi) != LUA_TTABLE) Mismatch(t, f, vi, "table");
        if (f.kind == kStruct && f.map) {
            // key -> value pairs become two-field structs.
            const Field& kf = f.st->fields[0];
            const Field& vf = f.st->fields[1];
            lua_pushnil(L);
            while (lua_next(L, vi)) {
                lua_createtable(L, 0, 2);
                lua_pushlstring(L, kf.name.data(), kf.name.size());
                lua_pushvalue(L, -4);
                lua_rawset(L, -3);
                lua_pushlstring(L, vf.name.data(), vf.name.size());
                lua_pushvalue(L, -3);
                lua_rawset(L, -3);
                StructElement(f, lua_gettop(L), depth);
                lua_pop(L, 2);
            }
            return;
        }
        if (f.kind == kStruct && f.keyTag >= 0) {
            lua_pushnil(L);
            while (lua_next(L, vi)) {
                if (lua_type(L, -1) != LUA_TTABLE) Mismatch(t, f, lua_gettop(L), "table");
                StructElement(f, lua_gettop(L), depth);
                lua_pop(L, 1);
            }
            return;
        }
        int n = static_cast<int>(lua_objlen(L, vi));
        if (n == 0) return;
        switch (f.kind) {
            case kInteger: {
                std::vector<std::int64_t> values(static_cast<std::size_t>(n));
                bool wide = false;
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, vi, i);
                    std::int64_t v = Integer(t, f, lua_gettop(L));
                    lua_pop(L, 1);
                    wide = wide || v < INT32_MIN || v > INT32_MAX;
                    values[static_cast<std::size_t>(i - 1)] = v;
                }
                out.push_back(wide ? 8 : 4);
                for (std::int64_t v : values) {
                    if (wide)
                        PutLE64(out, static_cast<std::uint64_t>(v));
                    else
                        PutLE32(out, static_cast<std::uint32_t>(v));
                }
                return;
            }
            case kBoolean:
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, vi, i);
                    if (lua_type(L, -1) != LUA_TBOOLEAN) Mismatch(t, f, lua_gettop(L), "boolean");
                    out.push_back(lua_toboolean(L, -1) ? 1 : 0);
                    lua_pop(L, 1);
                }
                return;
            case kDouble:
                out.push_back(8);
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, vi, i);
                    Value(t, f, lua_gettop(L), depth);
                    lua_pop(L, 1);
                }
                return;
            case kString:
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, vi, i);
                    std::size_t at = out.size();
                    PutLE32(out, 0);
                    Value(t, f, lua_gettop(L), depth);
                    SetLE32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
                    lua_pop(L, 1);
                }
                return;
            case kStruct:
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, vi, i);
                    if (lua_type(L, -1) != LUA_TTABLE) Mismatch(t, f, lua_gettop(L), "table");
                    StructElement(f, lua_gettop(L), depth);
                    lua_pop(L, 1);
                }
                return;
        }
    }
};

// ------------------------------------------------------------------ decoding

struct DecodeError {};

struct Decoder {
    lua_State* L;

    [[noreturn]] static void Bad() { throw DecodeError{}; }

    bool UsableKey(int i) {
        if (lua_isnil(L, i)) return false;
        // A number that differs from itself is NaN. Lua refuses nil and NaN as table keys, so
        // callers test here first and report bad data instead.
        return lua_type(L, i) != LUA_TNUMBER || lua_tonumber(L, i) == lua_tonumber(L, i);
    }

    void PushInteger(const Field& f, std::int64_t v) {
        if (f.extra > 0)
            lua_pushnumber(L, static_cast<double>(v) / static_cast<double>(f.scale));
        else
            luaint64::PushSigned(L, v);
    }

    std::int64_t SlotInteger(const Slot& s) {
        if (s.inlined) return s.value;
        // The cast through int32 extends the sign, so the four bytes FF FF FF FF give -1 and not
        // 4294967295.
        if (s.size == 4) return static_cast<std::int32_t>(ReadLE32(s.data));
        if (s.size == 8) return static_cast<std::int64_t>(ReadLE64(s.data));
        Bad();
    }

    // Decodes the struct at [p, p + n) into a new table on top; returns the bytes it used.
    std::size_t Struct(const Type& t, const std::uint8_t* p, std::size_t n, int depth) {
        if (depth > kMaxDepth || !lua_checkstack(L, 10)) Bad();
        StructCursor c(p, n);
        lua_newtable(L);
        int ti = lua_gettop(L);
        Slot s;
        while (c.Next(s)) {
            const Field* fp = t.FindTag(s.tag);
            // Skipping unknown tags lets data from a newer schema still be read by an older one.
            if (!fp) continue;  // a tag this schema lacks
            const Field& f = *fp;
            // The name is pushed before the value, so each branch below must leave exactly one
            // value on top for the final lua_rawset.
            lua_pushlstring(L, f.name.data(), f.name.size());
            if (f.array) {
                // Arrays, strings, doubles and structs exist only in the data part, so an inline
                // value for one of them means damaged data.
                if (s.inlined) Bad();
                Array(f, s.data, s.size, depth);
            } else {
                switch (f.kind) {
                    case kInteger: PushInteger(f, SlotInteger(s)); break;
                    case kBoolean:
                        if (!s.inlined) Bad();
                        lua_pushboolean(L, s.value != 0);
                        break;
                    case kDouble: {
                        if (s.inlined || s.size != 8) Bad();
                        std::uint64_t b = ReadLE64(s.data);
                        double d;
                        std::memcpy(&d, &b, 8);
                        lua_pushnumber(L, d);
                        break;
                    }
                    case kString:
                        if (s.inlined) Bad();
                        lua_pushlstring(L, reinterpret_cast<const char*>(s.data), s.size);
                        break;
                    case kStruct:
                        if (s.inlined) Bad();
                        // The byte count is dropped: the slot's own size already sets the bounds
                        // of the nested struct.
                        Struct(*f.st, s.data, s.size, depth + 1);
                        break;
                }
            }
            lua_rawset(L, ti);
        }
        // Next returns false at the end of the struct and for damaged input alike; failed() tells
        // the two apart.
        if (c.failed()) Bad();
        return c.used();
    }

    void Array(const Field& f, const std::uint8_t* p, std::size_t n, int depth) {
        lua_newtable(L);
        int ai = lua_gettop(L);
        if (n == 0) return;
        switch (f.kind) {
            case kInteger:
            case kDouble: {
                std::size_t size = p[0];
                if ((f.kind == kDouble && size != 8) || (size != 4 && size != 8) || (n - 1) % size) Bad();
                int i = 0;
                for (const std::uint8_t* q = p + 1; q < p + n; q += size) {
                    if (f.kind == kDouble) {
                        std::uint64_t b = ReadLE64(q);
                        double d;
                        std::memcpy(&d, &b, 8);
                        lua_pushnumber(L, d);
                    } else {
                        PushInteger(f, size == 4 ? static_cast<std::int32_t>(ReadLE32(q))
                                                 : static_cast<std::int64_t>(ReadLE64(q)));
                    }
                    lua_rawseti(L, ai, ++i);
                }
                return;
            }
            case kBoolean:
                for (std::size_t i = 0; i < n; ++i) {
                    lua_pushboolean(L, p[i] != 0);
                    lua_rawseti(L, ai, static_cast<int>(i + 1));
                }
                return;
            default: break;
        }
        const std::uint8_t* q = p;
        const std::uint8_t* end = p + n;
        int i = 0;
        while (q < end) {
            if (end - q < 4) Bad();
            std::uint32_t size = ReadLE32(q);
            q += 4;
            if (static_cast<std::size_t>(end - q) < size) Bad();
            if (f.kind == kString) {
                lua_pushlstring(L, reinterpret_cast<const char*>(q), size);
                lua_rawseti(L, ai, ++i);
            } else if (f.map) {
                Struct(*f.st, q, size, depth + 1);
                int e = lua_gettop(L);
                const Field& kf = f.st->fields[0];
                const Field& vf = f.st->fields[1];
                lua_pushlstring(L, kf.name.data(), kf.name.size());
                lua_rawget(L, e);
                if (!UsableKey(-1)) Bad();
                lua_pushlstring(L, vf.name.data(), vf.name.size());
                lua_rawget(L, e);
                lua_rawset(L, ai);
                lua_pop(L, 1);
            } else if (f.keyTag >= 0) {
                Struct(*f.st, q, size, depth + 1);
                const Field* kf = f.st->FindTag(f.keyTag);
                lua_pushlstring(L, kf->name.data(), kf->name.size());
                lua_rawget(L, -2);
                if (!UsableKey(-1)) Bad();  // an element without its key (or a NaN one)
                lua_insert(L, -2);
                lua_rawset(L, ai);
            } else {
                Struct(*f.st, q, size, depth + 1);
                lua_rawseti(L, ai, ++i);
            }
            q += size;
        }
    }
};

// ------------------------------------------------------------------ script functions

int LNewProto(lua_State* L) {
    std::size_t n = 0;
    const char* bin = luaL_checklstring(L, 1, &n);
    const Schema* created = nullptr;
    int r = Guard(L, [&] {
        auto schema = ParseSchema(std::string_view(bin, n));
        // A schema that cannot be parsed gives the script no result instead of an error.
        if (!schema) return 0;
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        created = schema.release();
        reg.schemas.emplace(created, created);
        // Types get their own entries because scripts hold type handles directly and pass them to
        // encode and decode without the schema.
        for (const auto& t : created->types) reg.types.emplace(t.get(), created);
        return 1;
    });
    if (r == 0) return 0;
    lua_pushlightuserdata(L, const_cast<Schema*>(created));
    return 1;
}

int LDeleteProto(lua_State* L) {
    const Schema* s = CheckSchema(L, 1);
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // The schema, its types and any slot holding it leave the registry before the memory is
        // freed; the other way round, a check could accept a pointer to freed memory.
        reg.schemas.erase(s);
        for (const auto& t : s->types) reg.types.erase(t.get());
        for (auto& slot : reg.slots)
            if (slot == s) slot = nullptr;
    }
    delete s;
    return 0;
}

int LDumpProto(lua_State* L) {
    const Schema* s = CheckSchema(L, 1);
    std::string text = s->Dump();
    // Goes through the global print, so a script or host that replaces it also receives the dump.
    lua_getglobal(L, "print");
    lua_pushlstring(L, text.data(), text.size());
    lua_call(L, 1, 0);
    return 0;
}

int LQueryType(lua_State* L) {
    const Schema* s = CheckSchema(L, 1);
    std::size_t n = 0;
    const char* name = luaL_checklstring(L, 2, &n);
    const Type* t = s->FindType(std::string_view(name, n));
    if (!t) return 0;
    lua_pushlightuserdata(L, const_cast<Type*>(t));
    return 1;
}

int LEncode(lua_State* L) {
    const Type* t = CheckTypeOrNil(L, 1);
    if (!t) {
        // An empty response encodes to nothing, with or without a (table of) arguments.
        const bool empty = IsEmptyResponse(L, 1) && lua_type(L, 2) == LUA_TTABLE;
        if (!lua_isnoneornil(L, 2) && !empty) luaL_argerror(L, 2, "nil expected for a nil type");
        lua_pushliteral(L, "");
        return 1;
    }
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    return Guard(L, [&] {
        std::string out;
        Encoder e{L, out};
        e.Struct(*t, 2, 0);
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    });
}

int LDecode(lua_State* L) {
    const Type* t = CheckTypeOrNil(L, 1);
    const char* data = nullptr;
    std::size_t n = 0;
    // Raw memory comes as a pointer plus a size. The size cannot be checked against the memory, so
    // the caller must get it right; a null pointer passes only with size 0.
    if (lua_type(L, 2) == LUA_TLIGHTUSERDATA) {
        data = static_cast<const char*>(lua_touserdata(L, 2));
        double size = luaL_checknumber(L, 3);
        if (!(size >= 0 && size < 2147483648.0)) luaL_argerror(L, 3, "size out of range");
        n = static_cast<std::size_t>(size);
        if (!data && n) luaL_argerror(L, 2, "NULL data");
    } else {
        data = luaL_checklstring(L, 2, &n);
    }
    // The data argument is checked even for a nil type, which then returns nothing.
    if (!t) return 0;
    int base = lua_gettop(L);
    bool bad = false;
    std::size_t used = 0;
    try {
        Decoder d{L};
        used = d.Struct(*t, reinterpret_cast<const std::uint8_t*>(data), n, 0);
    } catch (const DecodeError&) {
        bad = true;
    }
    // The error is raised only after the catch block has ended, because luaL_error may jump over
    // the cleanup of the exception. lua_settop first removes the half-built tables.
    if (bad) {
        lua_settop(L, base);
        return luaL_error(L, "decode error");
    }
    lua_pushnumber(L, static_cast<double>(used));
    // Two results: the table that Struct left on the stack and the bytes it used, which lets a
    // script find data that follows the struct.
    return 2;
}

int LPack(lua_State* L) {
    std::size_t n = 0;
    const char* data = luaL_checklstring(L, 1, &n);
    return Guard(L, [&] {
        std::string out = Pack(std::string_view(data, n));
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    });
}

int LUnpack(lua_State* L) {
    std::size_t n = 0;
    const char* data = luaL_checklstring(L, 1, &n);
    return Guard(L, [&] {
        std::string out;
        if (!Unpack(std::string_view(data, n), out)) Fail("Invalid unpack stream");
        lua_pushlstring(L, out.data(), out.size());
        return 1;
    });
}

void PushTypeOrNil(lua_State* L, const Type* t) {
    if (t)
        lua_pushlightuserdata(L, const_cast<Type*>(t));
    else
        lua_pushnil(L);
}

int LProtocol(lua_State* L) {
    const Schema* s = CheckSchema(L, 1);
    const Protocol* p = nullptr;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        p = s->FindProtocol(static_cast<int>(lua_tonumber(L, 2)));
        if (!p) return 0;
        lua_pushlstring(L, p->name.data(), p->name.size());
    } else {
        std::size_t n = 0;
        const char* name = luaL_checklstring(L, 2, &n);
        p = s->FindProtocol(std::string_view(name, n));
        if (!p) return 0;
        lua_pushnumber(L, p->tag);
    }
    PushTypeOrNil(L, p->request);
    if (p->response)
        lua_pushlightuserdata(L, const_cast<Type*>(p->response));
    else if (p->confirm)
        lua_pushlightuserdata(L, nullptr);
    else
        lua_pushnil(L);
    return 3;
}

int SlotIndex(lua_State* L, int arg) {
    double d = luaL_optnumber(L, arg, 0);
    // A missing index means slot 0. The negated range also catches NaN, and fractions such as 1.5
    // are refused rather than cut.
    if (!(d >= 0 && d < kSlots) || d != std::floor(d)) {
        lua_pushfstring(L, "Invalid global slot index %d", static_cast<int>(d));
        lua_error(L);
    }
    return static_cast<int>(d);
}

int LSaveProto(lua_State* L) {
    const Schema* s = CheckSchema(L, 1);
    int i = SlotIndex(L, 2);
    Registry& reg = Reg();
    // Taken after both argument checks, as they can raise Lua errors. The slot does not own the
    // schema, and LDeleteProto empties it.
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.slots[i] = s;
    return 0;
}

int LLoadProto(lua_State* L) {
    int i = SlotIndex(L, 1);
    const Schema* s = nullptr;
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        s = reg.slots[i];
    }
    // A slot can be empty because nothing was saved in it or because its schema has been deleted
    // since.
    if (!s) return luaL_error(L, "no schema saved in global slot %d", i);
    lua_pushlightuserdata(L, const_cast<Schema*>(s));
    return 1;
}

void PushFieldDefault(lua_State* L, const Field& f) {
    switch (f.kind) {
        case kInteger: lua_pushnumber(L, 0); return;
        case kBoolean: lua_pushboolean(L, 0); return;
        case kString: lua_pushliteral(L, ""); return;
        case kDouble: lua_pushnumber(L, 0.0); return;
        // A struct is represented by its type's name, not by a nested table of defaults, so
        // recursive types cannot loop.
        case kStruct: lua_pushlstring(L, f.st->name.data(), f.st->name.size()); return;
    }
}

int LDefault(lua_State* L) {
    const Type* t = CheckTypeOrNil(L, 1);
    if (!t) luaL_argerror(L, 1, "sproto type expected");
    lua_createtable(L, 0, static_cast<int>(t->fields.size()));
    for (const Field& f : t->fields) {
        lua_pushlstring(L, f.name.data(), f.name.size());
        // Arrays and structs get a marker table instead of a plain value: an integer array gives
        // {__array = 0}, a struct of type T gives {__type = "T"}, and an array of T gives {__array
        // = "T"}.
        if (f.array) {
            lua_createtable(L, 0, 1);
            PushFieldDefault(L, f);
            lua_setfield(L, -2, "__array");
        } else if (f.kind == kStruct) {
            lua_createtable(L, 0, 1);
            PushFieldDefault(L, f);
            lua_setfield(L, -2, "__type");
        } else {
            PushFieldDefault(L, f);
        }
        lua_rawset(L, -3);
    }
    return 1;
}

}  // namespace
}  // namespace vandra::script::modules::sproto

extern "C" int luaopen_sproto_core(lua_State* L) {
    using namespace vandra::script::modules;
    using namespace vandra::script::modules::sproto;
    luaint64::Init(L);
    static const luaL_Reg functions[] = {
        {"newproto", LNewProto}, {"deleteproto", LDeleteProto}, {"dumpproto", LDumpProto}, {"querytype", LQueryType},
        {"encode", LEncode},     {"decode", LDecode},           {"pack", LPack},           {"unpack", LUnpack},
        {"protocol", LProtocol}, {"saveproto", LSaveProto},     {"loadproto", LLoadProto}, {"default", LDefault},
        {nullptr, nullptr}};
    lua_newtable(L);
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    return 1;
}
