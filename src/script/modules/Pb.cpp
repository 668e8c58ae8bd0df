// `pb`: protocol buffers for scripts. Schemas come from FileDescriptorSets read with
// libprotobuf; messages go straight between the wire format and Lua tables.
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/Files.h"
#include "script/Bind.h"
#include "script/Host.h"
#include "script/Sandbox.h"
#include "script/modules/LuaInt64.h"
#include "script/modules/ModuleGuard.h"
#include "script/modules/Modules.h"
#include "script/modules/PbSchema.h"

namespace vandra::script::modules::pbmod {
namespace {

// Turns Lua tables into protobuf bytes and back by walking schema types loaded beforehand, and
// lets scripts inspect those types and attach defaults and hooks to them. luaopen_pb creates one
// State, and each script function reaches it as upvalue 1, so schema, options and scratch buffer
// are shared between calls. pb.encode drives Encoder::Message, which recurses through Single and
// MapEntries. pb.decode drives Decoder::Body, which recurses through Nested and MapEntry and runs
// Finish on a message once its fields are read. A schema must be loaded before a type can be
// named.
constexpr int kMaxDepth = 100;

// Set by pb.option and kept in State, so a setting holds for later calls until another option word
// changes it. Of the Defaults modes, kNone leaves absent fields nil, kUse fills each field that
// can take a default, and kAuto fills only those TakesDefault picks by syntax and presence.
struct Options {
    bool enumAsName = true;
    luaint64::Form int64 = luaint64::Form::kNumber;
    enum Defaults { kNone, kUse, kAuto } defaults = kNone;
    // When set, Finish puts an empty table in each repeated field, map fields included, that the
    // message did not carry.
    bool defaultArray = false;
    // When set, Message writes singular fields even when they hold zero or an empty string.
    // Otherwise such values are dropped unless the field tracks presence.
    bool encodeDefaults = false;
};

// Lives inside a Lua userdata: luaopen_pb builds it in place and StateGc destroys it. The closures
// hold that userdata as an upvalue, which keeps it alive as long as one of them is reachable.
struct State {
    Schema schema;
    Options opt;
    std::string buf;  // encode scratch, reused between calls
};

// Valid only in closures made by SetFunctions, where upvalue 1 is the State userdata. RowIterator
// and NotInThisBuild keep other things in that slot and must not call this.
State& StateOf(lua_State* L) { return *static_cast<State*>(lua_touserdata(L, lua_upvalueindex(1))); }

using scriptmodules::Fail;
using scriptmodules::Guard;

// Resets the reference to LUA_NOREF after freeing it, so a second call does nothing. Freeing the
// same registry slot twice could release a value that another luaL_ref has since stored there.
void Unref(lua_State* L, int& ref) {
    if (ref != LUA_NOREF && ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

// Types taken out of the schema still own registry references to their hook and defaults table.
// Those are freed first, since clear() destroys the Type objects that hold the reference numbers.
void Release(lua_State* L, std::vector<std::unique_ptr<Type>>& released) {
    for (auto& t : released) {
        Unref(L, t->hook);
        Unref(L, t->defaults);
    }
    released.clear();
}

// Raises a Lua error for an unknown name, so callers can use the result without a null check.
// LType looks the name up itself because it answers with no values instead of an error.
const Type& CheckType(lua_State* L, State& s, int arg) {
    std::size_t n = 0;
    const char* name = luaL_checklstring(L, arg, &n);
    Type* t = s.schema.Find(std::string_view(name, n));
    if (!t) luaL_error(L, "type '%s' is not loaded", name);
    return *t;
}

const char* ExpectedKind(const Field& f) {
    switch (f.type) {
        case kFloat:
        case kDouble: return "number";
        case kBool: return "boolean";
        case kString:
        case kBytes: return "string";
        case kMessage:
        case kGroup: return "table";
        case kEnum: return "enum name or number";
        default: return "integer";
    }
}

// Maps small magnitudes of either sign to small varints: 0, -1, 1, -2 become 0, 1, 2, 3. The left
// shift is done unsigned to avoid signed overflow, while v >> 31 spreads the sign bit into a mask
// of all zeros or all ones.
std::uint32_t ZigZag32(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
std::uint64_t ZigZag64(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// Inverse of ZigZag32. The low bit selects the mask: for 3, (3 >> 1) is 1 and the mask is
// 0xFFFFFFFF, giving 0xFFFFFFFE, which is -2.
std::int32_t UnZigZag32(std::uint32_t v) { return static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1))); }
std::int64_t UnZigZag64(std::uint64_t v) { return static_cast<std::int64_t>((v >> 1) ^ (0ull - (v & 1))); }

// Descriptor defaults of `bytes` fields are C-escaped.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= s.size()) {
            out.push_back(c);
            continue;
        }
        char e = s[++i];
        switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            case 'x': {
                int v = 0, k = 0;
                // Takes at most two hex digits, so in \x414 the first two give 'A' and the last 4
                // stays literal. The cast to unsigned char is required because isxdigit is
                // undefined for negative char values.
                while (k < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
                    char h = s[++i];
                    // Or-ing with 0x20 lowers a letter, so 'F' and 'f' both give 15.
                    v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++k;
                }
                out.push_back(static_cast<char>(v));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0', k = 1;
                    // Octal escapes take up to three digits counting the one already read: \101 is
                    // 1, then 8, then 65, the letter 'A'.
                    while (k < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
                        v = v * 8 + (s[++i] - '0');
                        ++k;
                    }
                    out.push_back(static_cast<char>(v));
                } else {
                    // Covers the escaped backslash and quotes, which stand for themselves.
                    out.push_back(e);
                }
        }
    }
    return out;
}

// A number the enum does not declare is pushed as a number even when names are wanted, so the
// value is not lost in decoding. ScalarBits accepts names and numbers alike, so either form can be
// encoded again.
void PushEnum(lua_State* L, const State& s, const Type* e, std::int32_t v) {
    if (s.opt.enumAsName && e)
        if (const EnumValue* ev = e->ValueByNumber(v)) {
            lua_pushlstring(L, ev->name.data(), ev->name.size());
            return;
        }
    lua_pushnumber(L, v);
}

// The default of a singular field: the declared one, else the type's zero value.
void PushDefault(lua_State* L, const State& s, const Field& f) {
    const std::string& d = f.defaultText;
    switch (f.type) {
        case kString: lua_pushlstring(L, f.hasDefault ? d.data() : "", f.hasDefault ? d.size() : 0); return;
        case kBytes: {
            // Bytes defaults are unescaped before the push, while the string case above uses its
            // text unchanged.
            std::string b = f.hasDefault ? Unescape(d) : std::string();
            lua_pushlstring(L, b.data(), b.size());
            return;
        }
        case kBool: lua_pushboolean(L, f.hasDefault && d == "true"); return;
        case kFloat:
        case kDouble: lua_pushnumber(L, f.hasDefault ? std::strtod(d.c_str(), nullptr) : 0.0); return;
        case kEnum: {
            const Type* e = f.ref;
            if (f.hasDefault && e) {
                auto it = e->valueByName.find(d);
                if (it != e->valueByName.end()) {
                    if (s.opt.enumAsName)
                        lua_pushlstring(L, d.data(), d.size());
                    else
                        lua_pushnumber(L, it->second);
                    return;
                }
            }
            // With no declared default that names a known value, an enum falls back to the first
            // value in its list, and to 0 if there is no list.
            if (e && !e->values.empty()) return PushEnum(L, s, e, e->values.front().number);
            lua_pushnumber(L, 0);
            return;
        }
        case kMessage:
        case kGroup: lua_pushnil(L); return;
        default: break;
    }
    // What remains are the integer types. Their default text is parsed into 64 raw bits, and the
    // second switch reinterprets those as signed or unsigned at the field's width. Without a
    // declared default the bits stay 0.
    std::uint64_t bits = 0;
    bool negative = false;
    if (f.hasDefault) luaint64::ParseText(d.data(), d.size(), bits, negative);
    switch (f.type) {
        case kInt64:
        case kSInt64:
        case kSFixed64: luaint64::PushSigned(L, static_cast<std::int64_t>(bits), s.opt.int64); return;
        case kUInt64:
        case kFixed64: luaint64::PushUnsigned(L, bits, s.opt.int64); return;
        case kUInt32:
        case kFixed32: lua_pushnumber(L, static_cast<std::uint32_t>(bits)); return;
        default: lua_pushnumber(L, static_cast<std::int32_t>(bits)); return;
    }
}

// Repeated fields, messages, groups and oneof members are refused in every mode; a filled oneof
// member would look as if it had been set. In kAuto a proto3 field qualifies when it has no
// presence, a proto2 field when it declares a default. kNone is not treated here, so callers have
// to rule it out first, as Finish does.
bool TakesDefault(const Type& t, const Field& f, Options::Defaults mode) {
    if (f.label == kRepeated || f.type == kMessage || f.type == kGroup || f.oneof >= 0) return false;
    if (mode == Options::kUse) return true;
    return t.proto3 ? !f.presence : f.hasDefault;
}

// ------------------------------------------------------------------ encoding

struct Encoder {
    lua_State* L;
    State& s;
    // Borrowed, and the same string as s.buf when called from LEncode. It may reallocate as it
    // grows, so positions in it are kept as offsets and not as pointers.
    std::string& out;

    // Writes seven bits a byte, lowest first, with the high bit set on all but the last: 300
    // becomes AC 02. Ten bytes are enough for 64 bits.
    void Varint(std::uint64_t v) {
        char b[10];
        int n = 0;
        while (v >= 0x80) {
            b[n++] = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        b[n++] = static_cast<char>(v);
        out.append(b, static_cast<std::size_t>(n));
    }
    // Packs the field number above the three wire type bits. Field 1 with wire type 2 is the
    // single byte 0A; field 16 with wire type 0 is 128, which takes two bytes, 80 01.
    void Tag(std::uint32_t number, int wire) {
        Varint((static_cast<std::uint64_t>(number) << 3) | static_cast<unsigned>(wire));
    }
    // Writes the low bytes of v, least significant first, by shifting, so the output does not
    // depend on the machine's byte order.
    void Fixed(std::uint64_t v, int bytes) {
        char b[8];
        for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(v >> (8 * i));
        out.append(b, static_cast<std::size_t>(bytes));
    }
    // Reserves one byte for a length that is not known yet and returns the offset where the body
    // starts. Each call needs a matching EndLength with that offset once the body is written.
    std::size_t BeginLength() {
        out.push_back('\0');
        return out.size();
    }
    // Bodies under 128 bytes fit the reserved byte. Longer ones need the rest of the varint
    // inserted, which moves the body up: for 300 bytes, AC goes in the reserved byte and 02 is
    // inserted at start. Enclosing lengths still open begin at lower offsets, so the insertion
    // leaves their start values valid, and their own EndLength then counts the added bytes.
    void EndLength(std::size_t start) {
        std::size_t len = out.size() - start;
        if (len < 0x80) {
            out[start - 1] = static_cast<char>(len);
            return;
        }
        char b[10];
        int n = 0;
        for (std::uint64_t v = len;;) {
            b[n++] = static_cast<char>(v >= 0x80 ? (v | 0x80) : v);
            if (v < 0x80) break;
            v >>= 7;
        }
        out[start - 1] = b[0];
        out.insert(start, b + 1, static_cast<std::size_t>(n - 1));
    }

    // Without a reason in `what`, the message is built from the kind the field expects and the Lua
    // type found at vi. substr(1) drops the leading character that full type names carry.
    [[noreturn]] void Mismatch(const Type& owner, const Field& f, int vi, const char* what = nullptr) {
        std::string m = "pb.encode: field '" + owner.name.substr(1) + "." + f.name + "': ";
        if (what)
            m += what;
        else
            m += std::string(ExpectedKind(f)) + " expected, got " + luaL_typename(L, vi);
        Fail(m);
    }

    std::uint64_t Integer(const Type& owner, const Field& f, int vi, bool wide) {
        std::uint64_t bits = 0;
        bool negative = false;
        // Mismatch does not return, so the cases without a break cannot fall into one another.
        switch (luaint64::ToBits(L, vi, bits, negative)) {
            case luaint64::Read::kOk: break;
            case luaint64::Read::kFraction: Mismatch(owner, f, vi, "integer expected, got a fraction");
            case luaint64::Read::kRange: Mismatch(owner, f, vi, "integer out of range");
            default:
                if (lua_type(L, vi) == LUA_TSTRING)
                    Mismatch(owner, f, vi, "integer expected, got string that is no integer");
                Mismatch(owner, f, vi);
        }
        if (!wide) {
            // 32-bit fields take [-2^31, 2^32): signed and unsigned spellings of the same bits.
            if (negative ? static_cast<std::int64_t>(bits) < INT32_MIN : bits > UINT32_MAX)
                Mismatch(owner, f, vi, "integer out of 32-bit range");
        }
        return bits;
    }

    // The field's value as the bits its wire form carries; strings and tables excluded.
    std::uint64_t ScalarBits(const Type& owner, const Field& f, int vi) {
        switch (f.type) {
            case kBool:
                if (lua_type(L, vi) != LUA_TBOOLEAN) Mismatch(owner, f, vi);
                return lua_toboolean(L, vi) ? 1 : 0;
            case kFloat:
            case kDouble: {
                if (lua_type(L, vi) != LUA_TNUMBER) Mismatch(owner, f, vi);
                double d = lua_tonumber(L, vi);
                if (f.type == kDouble) {
                    std::uint64_t b;
                    std::memcpy(&b, &d, 8);
                    return b;
                }
                float x = static_cast<float>(d);
                std::uint32_t b;
                std::memcpy(&b, &x, 4);
                return b;
            }
            case kEnum: {
                std::int32_t v = 0;
                if (lua_type(L, vi) == LUA_TSTRING) {
                    std::size_t n = 0;
                    const char* name = lua_tolstring(L, vi, &n);
                    const Type* e = f.ref;
                    // With no enum type attached, `it` is a default-built iterator that must not
                    // be compared; the !e test comes first below and short-circuits that.
                    auto it = e ? e->valueByName.find(std::string(name, n)) : decltype(e->valueByName.end()){};
                    if (!e || it == e->valueByName.end())
                        Mismatch(owner, f, vi, ("unknown enum value '" + std::string(name, n) + "'").c_str());
                    v = it->second;
                } else if (lua_type(L, vi) == LUA_TNUMBER) {
                    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(Integer(owner, f, vi, false)));
                } else {
                    Mismatch(owner, f, vi);
                }
                // Sign-extended to 64 bits, as the wire format wants for enums and int32: -1
                // becomes ten varint bytes rather than five.
                return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            }
            case kInt32: {
                auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(Integer(owner, f, vi, false)));
                return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            }
            case kSInt32:
                return ZigZag32(static_cast<std::int32_t>(static_cast<std::uint32_t>(Integer(owner, f, vi, false))));
            case kUInt32:
            case kFixed32:
            // The cast drops the upper half, so a negative Lua number ends up as its 32-bit
            // pattern: -1 is sent as 4294967295.
            case kSFixed32: return static_cast<std::uint32_t>(Integer(owner, f, vi, false));
            case kSInt64: return ZigZag64(static_cast<std::int64_t>(Integer(owner, f, vi, true)));
            default: return Integer(owner, f, vi, true);
        }
    }

    // Writes the value without a tag, so packed lists can put values back to back under one tag.
    void ScalarBody(FieldType t, std::uint64_t bits) {
        switch (WireTypeOf(t)) {
            case 1: Fixed(bits, 8); break;
            case 5: Fixed(bits, 4); break;
            default: Varint(bits); break;
        }
    }

    // One value of a field; `always` writes even a zero value.
    void Single(const Type& owner, const Field& f, int vi, bool always, int depth) {
        switch (f.type) {
            case kString:
            case kBytes: {
                // Numbers are refused instead of converted. This check also protects MapEntries:
                // lua_tolstring would change a number key in place, and that breaks the lua_next
                // traversal it came from.
                if (lua_type(L, vi) != LUA_TSTRING) Mismatch(owner, f, vi);
                std::size_t n = 0;
                const char* p = lua_tolstring(L, vi, &n);
                if (n == 0 && !always) return;
                Tag(f.number, 2);
                Varint(n);
                out.append(p, n);
                return;
            }
            case kMessage:
            case kGroup: {
                if (lua_type(L, vi) != LUA_TTABLE) Mismatch(owner, f, vi);
                if (!f.ref) Fail("pb.encode: type '" + f.typeName + "' of field '" + f.name + "' is not loaded");
                // A group is enclosed by a start and an end tag with the same number, so it needs
                // no length.
                if (f.type == kGroup) {
                    Tag(f.number, 3);
                    Message(*f.ref, vi, depth + 1);
                    Tag(f.number, 4);
                    return;
                }
                Tag(f.number, 2);
                std::size_t start = BeginLength();
                Message(*f.ref, vi, depth + 1);
                EndLength(start);
                return;
            }
            default: {
                std::uint64_t bits = ScalarBits(owner, f, vi);
                if (bits == 0 && !always) return;
                Tag(f.number, WireTypeOf(f.type));
                ScalarBody(f.type, bits);
            }
        }
    }

    // Looks up each schema field in the table, so table keys the schema does not know are silently
    // ignored. Raw access bypasses metatables. `ti` has to be an absolute stack index because
    // values are pushed above it. The top message has depth 0, and the depth limit is also what
    // stops a table that contains itself.
    void Message(const Type& t, int ti, int depth) {
        if (depth > kMaxDepth) Fail("pb.encode: messages nested deeper than 100 levels (a table that holds itself?)");
        if (!lua_checkstack(L, 8)) Fail("pb.encode: out of stack space");
        for (std::uint32_t i : t.order) {
            const Field& f = t.fields[i];
            lua_pushlstring(L, f.name.data(), f.name.size());
            lua_rawget(L, ti);
            int vi = lua_gettop(L);
            if (lua_isnil(L, vi)) {
                lua_pop(L, 1);
                continue;
            }
            if (f.label != kRepeated) {
                Single(t, f, vi, f.presence || s.opt.encodeDefaults, depth);
            } else if (lua_type(L, vi) != LUA_TTABLE) {
                Mismatch(t, f, vi, (std::string("table expected, got ") + luaL_typename(L, vi)).c_str());
            } else if (f.ref && f.ref->kind == Type::kMapKind) {
                MapEntries(t, f, vi, depth);
            } else {
                int n = static_cast<int>(lua_objlen(L, vi));
                if (f.packed) {
                    // An empty packed list writes nothing at all, not even a tag with length zero.
                    if (n > 0) {
                        Tag(f.number, 2);
                        std::size_t start = BeginLength();
                        for (int k = 1; k <= n; ++k) {
                            lua_rawgeti(L, vi, k);
                            ScalarBody(f.type, ScalarBits(t, f, lua_gettop(L)));
                            lua_pop(L, 1);
                        }
                        EndLength(start);
                    }
                } else {
                    for (int k = 1; k <= n; ++k) {
                        lua_rawgeti(L, vi, k);
                        // Zero elements have to be written too: dropping the 0 from {0, 5} would
                        // decode as {5}.
                        Single(t, f, lua_gettop(L), true, depth);
                        lua_pop(L, 1);
                    }
                }
            }
            lua_pop(L, 1);
        }
    }

    // Each pair goes out as a small message with the key as field 1 and the value as field 2,
    // repeated under the map's field number. The order is that of lua_next, so equal maps may give
    // different bytes. The entry counts as a nesting level of its own, so a message value sits two
    // levels below the map's owner.
    void MapEntries(const Type& t, const Field& f, int vi, int depth) {
        const Type& entry = *f.ref;
        const Field* kf = entry.FieldByNumber(1);
        const Field* vf = entry.FieldByNumber(2);
        if (!kf || !vf) Fail("pb.encode: map entry type '" + entry.name + "' lacks its key or value");
        lua_pushnil(L);
        while (lua_next(L, vi)) {
            int value = lua_gettop(L), key = value - 1;
            Tag(f.number, 2);
            std::size_t start = BeginLength();
            Single(entry, *kf, key, true, depth + 1);
            Single(entry, *vf, value, true, depth + 1);
            EndLength(start);
            // Pops only the value; lua_next needs the key left on the stack to find the next pair.
            lua_pop(L, 1);
        }
    }
};

// ------------------------------------------------------------------ decoding

struct Decoder {
    lua_State* L;
    State& s;
    // Start of the whole input, kept so that Bad can report an offset from it however deep the
    // failing message is.
    const char* begin;
    // The type the script asked for. Errors name this one, also when the bad bytes belong to a
    // nested message.
    const Type* top;

    [[noreturn]] void Bad(const char* p, const char* why) {
        Fail("pb.decode: invalid data for '" + top->name.substr(1) + "' at byte " + std::to_string(p - begin) + ": " +
             why);
    }

    std::uint64_t Varint(const char*& p, const char* end) {
        std::uint64_t v = 0;
        const char* start = p;
        for (int shift = 0; shift < 70; shift += 7) {
            if (p >= end) Bad(start, "truncated varint");
            std::uint8_t b = static_cast<std::uint8_t>(*p++);
            // Nine bytes have supplied 63 bits, so the tenth may add just one. A larger value
            // would either overflow 64 bits or ask for an eleventh byte.
            if (shift == 63 && b > 1) Bad(start, "varint longer than 64 bits");
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        Bad(start, "varint longer than 10 bytes");
    }
    std::uint64_t Fixed(const char*& p, const char* end, int bytes) {
        if (end - p < bytes) Bad(p, "truncated fixed-size value");
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
        p += bytes;
        return v;
    }
    // Reads a length prefix, moves p past the body and returns where the body starts, so the body
    // is [result, p). The length is compared with the bytes left before p moves, so an oversized
    // one cannot push the pointer past the end.
    const char* Length(const char*& p, const char* end) {
        const char* at = p;
        std::uint64_t n = Varint(p, end);
        if (n > static_cast<std::uint64_t>(end - p)) Bad(at, "length past the end of the data");
        const char* q = p;
        p += n;
        return q;
    }

    // Steps over a field without touching the Lua stack. A group has no length, so its fields are
    // skipped one by one, recursing for inner groups, until an end tag with the same number turns
    // up.
    void Skip(int wire, std::uint32_t number, const char*& p, const char* end, int depth) {
        switch (wire) {
            case 0: Varint(p, end); return;
            case 1: Fixed(p, end, 8); return;
            case 2: Length(p, end); return;
            case 5: Fixed(p, end, 4); return;
            case 3: {
                if (depth > kMaxDepth) Bad(p, "groups nested too deep");
                while (true) {
                    if (p >= end) Bad(p, "unterminated group");
                    std::uint64_t key = Varint(p, end);
                    int w = static_cast<int>(key & 7);
                    if (w == 4) {
                        if ((key >> 3) != number) Bad(p, "mismatched end of group");
                        return;
                    }
                    Skip(w, static_cast<std::uint32_t>(key >> 3), p, end, depth + 1);
                }
            }
            default: Bad(p, "invalid wire type");
        }
    }

    // Pushes one scalar value read from the wire.
    void Scalar(const Field& f, const char*& p, const char* end) {
        switch (f.type) {
            case kDouble: {
                std::uint64_t b = Fixed(p, end, 8);
                double d;
                std::memcpy(&d, &b, 8);
                lua_pushnumber(L, d);
                return;
            }
            case kFloat: {
                auto b = static_cast<std::uint32_t>(Fixed(p, end, 4));
                float x;
                std::memcpy(&x, &b, 4);
                lua_pushnumber(L, static_cast<double>(x));
                return;
            }
            case kFixed32: lua_pushnumber(L, static_cast<std::uint32_t>(Fixed(p, end, 4))); return;
            case kSFixed32:
                lua_pushnumber(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(Fixed(p, end, 4))));
                return;
            case kFixed64: luaint64::PushUnsigned(L, Fixed(p, end, 8), s.opt.int64); return;
            case kSFixed64: luaint64::PushSigned(L, static_cast<std::int64_t>(Fixed(p, end, 8)), s.opt.int64); return;
            default: break;
        }
        std::uint64_t v = Varint(p, end);
        switch (f.type) {
            // Negative int32 values arrive sign-extended to ten bytes. Keeping the low 32 bits
            // restores them, and also accepts a five-byte form.
            case kInt32: lua_pushnumber(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(v))); return;
            case kUInt32: lua_pushnumber(L, static_cast<std::uint32_t>(v)); return;
            case kSInt32: lua_pushnumber(L, UnZigZag32(static_cast<std::uint32_t>(v))); return;
            case kInt64: luaint64::PushSigned(L, static_cast<std::int64_t>(v), s.opt.int64); return;
            case kUInt64: luaint64::PushUnsigned(L, v, s.opt.int64); return;
            case kSInt64: luaint64::PushSigned(L, UnZigZag64(v), s.opt.int64); return;
            case kBool: lua_pushboolean(L, v != 0); return;
            case kEnum: PushEnum(L, s, f.ref, static_cast<std::int32_t>(static_cast<std::uint32_t>(v))); return;
            default: lua_pushnumber(L, static_cast<double>(v)); return;
        }
    }

    // The array of a repeated field of the message at `mi`, made when missing; on top.
    void PushArray(const Field& f, int mi) {
        lua_pushlstring(L, f.name.data(), f.name.size());
        lua_rawget(L, mi);
        if (lua_type(L, -1) == LUA_TTABLE) return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, f.name.data(), f.name.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, mi);
    }

    // Decodes a nested message into the table found at `key` of `mi` (merging, as repeated
    // occurrences of a message field do), or a new one; leaves it on top.
    void Nested(const Type& t, const char* p, const char* end, int depth, int group) {
        if (depth > kMaxDepth) Bad(p, "messages nested deeper than 100 levels");
        if (!lua_checkstack(L, 8)) Bad(p, "out of stack space");
        Body(t, lua_gettop(L), p, end, depth, group);
        Finish(t, lua_gettop(L));
    }

    // Pushes the value of a message field: the existing table (to merge) or a new one.
    void PushTarget(const Field& f, int mi) {
        lua_pushlstring(L, f.name.data(), f.name.size());
        lua_rawget(L, mi);
        if (lua_type(L, -1) == LUA_TTABLE) return;
        lua_pop(L, 1);
        lua_newtable(L);
    }

    void SetField(const Field& f, int mi) {  // value on top
        lua_pushlstring(L, f.name.data(), f.name.size());
        lua_insert(L, -2);
        lua_rawset(L, mi);
    }

    // Reads fields into the table at `mi` until `end`, or until the end tag of `group`, and
    // returns the position reached. A group of 0 means the body is not a group, which is
    // unambiguous because 0 is no valid field number. A repeated singular scalar overwrites the
    // earlier value, so the last one wins.
    const char* Body(const Type& t, int mi, const char* p, const char* end, int depth, int group) {
        while (p < end) {
            std::uint64_t key = Varint(p, end);
            int wire = static_cast<int>(key & 7);
            std::uint64_t number64 = key >> 3;
            if (wire == 4) {
                // p is already past the end tag here, so the caller carries on with the field
                // after the group.
                if (group && number64 == static_cast<std::uint64_t>(group)) return p;
                Bad(p, "unexpected end of group");
            }
            // The largest field number is 2^29 - 1, or 536870911. Passing this check also makes
            // the narrowing casts of the number lossless.
            if (number64 == 0 || number64 > 0x1fffffff) Bad(p, "invalid field number");
            auto number = static_cast<std::uint32_t>(number64);
            const Field* fp = t.FieldByNumber(number);
            if (!fp) {
                Skip(wire, number, p, end, depth);
                continue;
            }
            const Field& f = *fp;
            int want = WireTypeOf(f.type);
            // Packed data is accepted whether or not the schema declares the field packed, and
            // single values take the ordinary path below, so both encodings of a repeated scalar
            // can be read.
            if (f.label == kRepeated && IsScalar(f.type) && wire == 2) {
                const char* q = Length(p, end);
                PushArray(f, mi);
                int arr = lua_gettop(L);
                int n = static_cast<int>(lua_objlen(L, arr));
                while (q < p) {
                    // The chunk's own end is the limit, so a value that runs over it is an error
                    // and cannot read into the next field.
                    Scalar(f, q, p);
                    lua_rawseti(L, arr, ++n);
                }
                lua_pop(L, 1);
                continue;
            }
            if (wire != want) {  // a field of another type under this number: not ours
                Skip(wire, number, p, end, depth);
                continue;
            }
            if (f.type == kMessage || f.type == kGroup) {
                if (!f.ref) Fail("pb.decode: type '" + f.typeName + "' of field '" + f.name + "' is not loaded");
                const char* q = p;
                const char* qend = end;
                if (f.type == kMessage) {
                    q = Length(p, end);
                    qend = p;
                }
                if (f.label == kRepeated && f.ref->kind == Type::kMapKind) {
                    MapEntry(f, mi, q, qend, depth);
                    continue;
                }
                if (f.label == kRepeated) {
                    PushArray(f, mi);
                    lua_newtable(L);
                } else {
                    PushTarget(f, mi);
                }
                if (f.type == kGroup) {
                    if (depth + 1 > kMaxDepth) Bad(p, "messages nested deeper than 100 levels");
                    // Called directly and not through Nested, since the end of a group is known
                    // only after reading it and p has to continue from there.
                    p = Body(*f.ref, lua_gettop(L), p, end, depth + 1, static_cast<int>(number));
                    Finish(*f.ref, lua_gettop(L));
                } else {
                    Nested(*f.ref, q, qend, depth + 1, 0);
                }
                if (f.label == kRepeated) {
                    // The finished element is on top with the array just below it; the length is
                    // read again each time to find the next free slot.
                    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
                    lua_pop(L, 1);
                } else {
                    SetField(f, mi);
                }
                continue;
            }
            if (f.type == kString || f.type == kBytes) {
                const char* q = Length(p, end);
                if (f.label == kRepeated) PushArray(f, mi);
                lua_pushlstring(L, q, static_cast<std::size_t>(p - q));
            } else {
                if (f.label == kRepeated) PushArray(f, mi);
                Scalar(f, p, end);
            }
            if (f.label == kRepeated) {
                lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
                lua_pop(L, 1);
            } else {
                SetField(f, mi);
            }
        }
        if (group) Bad(p, "unterminated group");
        return p;
    }

    // Reads the entry into a temporary table by field name, then moves the pair into the map. A
    // key or value missing from the wire takes its default, which encoders may rely on when they
    // omit zeros. When a key comes twice, the later entry replaces the earlier one.
    void MapEntry(const Field& f, int mi, const char* q, const char* qend, int depth) {
        const Type& entry = *f.ref;
        const Field* kf = entry.FieldByNumber(1);
        const Field* vf = entry.FieldByNumber(2);
        if (!kf || !vf) Fail("pb.decode: map entry type '" + entry.name + "' lacks its key or value");
        if (depth + 1 > kMaxDepth) Bad(q, "messages nested deeper than 100 levels");
        PushArray(f, mi);
        int map = lua_gettop(L);
        lua_newtable(L);
        int tmp = lua_gettop(L);
        Body(entry, tmp, q, qend, depth + 1, 0);
        lua_pushlstring(L, kf->name.data(), kf->name.size());
        lua_rawget(L, tmp);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            PushDefault(L, s, *kf);
        }
        // Lua raises an error for nil or NaN as a table key, so both are turned into a decode
        // error first. Comparing the number with itself is the NaN test.
        if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1)))
            Bad(q, "a map key that cannot be a table key");
        lua_pushlstring(L, vf->name.data(), vf->name.size());
        lua_rawget(L, tmp);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            if (vf->type == kMessage && vf->ref) {
                // An absent message value becomes an empty message, finished like any other, so
                // its defaults and hook still apply.
                lua_newtable(L);
                Finish(*vf->ref, lua_gettop(L));
            } else {
                PushDefault(L, s, *vf);
            }
        }
        lua_rawset(L, map);
        lua_pop(L, 2);
    }

    // Defaults, empty arrays and the type's hook, once a message is whole (on top).
    void Finish(const Type& t, int mi) {
        if (s.opt.defaults != Options::kNone) {
            // A defaults table set through pb.defaults replaces the schema's defaults altogether,
            // and both filling modes treat it alike.
            if (t.defaults != LUA_NOREF) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, t.defaults);
                int d = lua_gettop(L);
                lua_pushnil(L);
                while (lua_next(L, d)) {
                    lua_pushvalue(L, -2);
                    lua_rawget(L, mi);
                    bool missing = lua_isnil(L, -1);
                    lua_pop(L, 1);
                    if (missing) {
                        // The value needs a copy of its key beneath it for lua_rawset, which
                        // consumes both. The original key stays behind for the next lua_next.
                        lua_pushvalue(L, -2);
                        lua_insert(L, -2);
                        lua_rawset(L, mi);
                    } else {
                        lua_pop(L, 1);
                    }
                }
                lua_pop(L, 1);
            } else {
                for (const Field& f : t.fields) {
                    if (!TakesDefault(t, f, s.opt.defaults)) continue;
                    lua_pushlstring(L, f.name.data(), f.name.size());
                    lua_rawget(L, mi);
                    bool missing = lua_isnil(L, -1);
                    lua_pop(L, 1);
                    if (!missing) continue;
                    lua_pushlstring(L, f.name.data(), f.name.size());
                    PushDefault(L, s, f);
                    lua_rawset(L, mi);
                }
            }
        }
        if (s.opt.defaultArray) {
            for (const Field& f : t.fields) {
                if (f.label != kRepeated) continue;
                PushArray(f, mi);
                lua_pop(L, 1);
            }
        }
        if (t.hook != LUA_NOREF) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, t.hook);
            lua_pushvalue(L, mi);
            if (lua_pcall(L, 1, 1, 0) != 0) {
                // An error object that is neither string nor number has no text, hence the fixed
                // message.
                std::string m = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error in hook";
                lua_pop(L, 1);
                Fail(m);
            }
            // A hook that returns nil, or nothing, keeps the message it was given, including
            // changes made in place. Another result takes the message's place at `mi`.
            if (lua_isnil(L, -1))
                lua_pop(L, 1);
            else
                lua_replace(L, mi);
        }
    }
};

// ------------------------------------------------------------------ script functions

int Load(lua_State* L, State& s, std::string_view data) {
    std::size_t pos = 0;
    std::vector<std::unique_ptr<Type>> released;
    bool ok = s.schema.Load(data, pos);
    Release(L, released);
    lua_pushboolean(L, ok);
    lua_pushnumber(L, static_cast<double>(pos));
    return 2;
}

// The data is viewed, not copied; the string stays at argument 1 and so stays alive while it is
// parsed.
int LLoad(lua_State* L) {
    std::size_t n = 0;
    const char* data = luaL_checklstring(L, 1, &n);
    State& s = StateOf(L);
    return Guard(L, [&] { return Load(L, s, std::string_view(data, n)); });
}

// Schema files are read under the script sandbox's file rules: a relative name is looked up in
// the script folder first, then in the persistent folder; nothing outside those two.
int LLoadFile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    State& s = StateOf(L);
    return Guard(L, [&] {
        std::string rel = name;
        script::Host& host = script::HostOf(L);
        std::string folder = host.source() ? host.source()->Folder() : std::string();
        std::string problem;
        std::optional<std::string> data;
        // An absolute name, an empty one, or a host without a script folder skips the first
        // lookup. If the first read fails, its problem text is cleared, so an error reports the
        // second attempt only.
        if (!rel.empty() && rel.front() != '/' && !folder.empty())
            data = script::SandboxReadFile(host, folder + "/" + rel, problem);
        if (!data) {
            problem.clear();
            data = script::SandboxReadFile(host, rel, problem);
        }
        if (!data) Fail("pb.loadfile: " + problem);
        return Load(L, s, *data);
    });
}

int LEncode(lua_State* L) {
    State& s = StateOf(L);
    const Type& t = CheckType(L, s, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (t.kind == Type::kEnumKind) luaL_error(L, "pb.encode: '%s' is an enum, not a message", t.name.c_str() + 1);
    lua_settop(L, 2);
    return Guard(L, [&] {
        // Cleared at the start and not at the end, so leftovers of an encode that failed midway do
        // not reach the next result.
        s.buf.clear();
        Encoder e{L, s, s.buf};
        e.Message(t, 2, 0);
        lua_settop(L, 2);
        lua_pushlstring(L, s.buf.data(), s.buf.size());
        // Normally the buffer keeps its capacity for the next call. After a message that grew it
        // beyond 1 MiB the memory is given back; clear() alone would hold on to it.
        if (s.buf.capacity() > (1u << 20)) std::string().swap(s.buf);
        return 1;
    });
}

int LDecode(lua_State* L) {
    State& s = StateOf(L);
    const Type& t = CheckType(L, s, 1);
    std::size_t n = 0;
    // Missing data counts as an empty message, so the result is a table holding just what Finish
    // adds.
    const char* data = lua_isnoneornil(L, 2) ? "" : luaL_checklstring(L, 2, &n);
    if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TTABLE);
    if (t.kind == Type::kEnumKind) luaL_error(L, "pb.decode: '%s' is an enum, not a message", t.name.c_str() + 1);
    // Fixes the layout that the calls below rely on: the data string stays at 2, which keeps
    // `data` valid, and the target table is at 3. A table passed by the script is filled in place:
    // singular values are replaced, lists are extended.
    lua_settop(L, 3);
    if (lua_isnil(L, 3)) {
        lua_newtable(L);
        lua_replace(L, 3);
    }
    return Guard(L, [&] {
        Decoder d{L, s, data, &t};
        d.Body(t, 3, data, data + n, 0, 0);
        d.Finish(t, 3);
        return 1;
    });
}

// Without a name the whole schema is cleared, otherwise the one type named. The schema hands over
// what it drops, so that Release can free the Lua references.
int LClear(lua_State* L) {
    State& s = StateOf(L);
    std::vector<std::unique_ptr<Type>> released;
    if (lua_isnoneornil(L, 1)) {
        s.schema.Clear(released);
    } else {
        std::size_t n = 0;
        const char* name = luaL_checklstring(L, 1, &n);
        s.schema.Remove(std::string_view(name, n), released);
    }
    Release(L, released);
    return 0;
}

const char* KindName(const Type& t) {
    return t.kind == Type::kEnumKind ? "enum" : t.kind == Type::kMapKind ? "map" : "message";
}

// Iterator over rows of a fixed width; nil cells are kept.
int RowIterator(lua_State* L) {
    int i = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2))) + 1;
    int width = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
    lua_pushnumber(L, i);
    lua_replace(L, lua_upvalueindex(2));
    lua_rawgeti(L, lua_upvalueindex(1), i);
    if (lua_isnil(L, -1)) return 0;
    int row = lua_gettop(L);
    for (int k = 1; k <= width; ++k) lua_rawgeti(L, row, k);
    return width;
}

// The rows table, the counter and the width become upvalues 1 to 3, in that order, as RowIterator
// expects.
void PushIterator(lua_State* L, int width) {  // rows table on top
    lua_pushnumber(L, 0);
    lua_pushnumber(L, width);
    lua_pushcclosure(L, &RowIterator, 3);
}

// Copies all rows up front, so a script may load or clear types inside the loop without disturbing
// the iteration.
int LTypes(lua_State* L) {
    State& s = StateOf(L);
    lua_newtable(L);
    int i = 0;
    for (const auto& [name, t] : s.schema.types()) {
        lua_createtable(L, 3, 0);
        lua_pushlstring(L, t->name.data(), t->name.size());
        lua_rawseti(L, -2, 1);
        lua_pushlstring(L, t->basename.data(), t->basename.size());
        lua_rawseti(L, -2, 2);
        lua_pushstring(L, KindName(*t));
        lua_rawseti(L, -2, 3);
        lua_rawseti(L, -2, ++i);
    }
    PushIterator(L, 3);
    return 1;
}

int LType(lua_State* L) {
    State& s = StateOf(L);
    std::size_t n = 0;
    const char* name = luaL_checklstring(L, 1, &n);
    const Type* t = s.schema.Find(std::string_view(name, n));
    if (!t) return 0;
    lua_pushlstring(L, t->name.data(), t->name.size());
    lua_pushlstring(L, t->basename.data(), t->basename.size());
    lua_pushstring(L, KindName(*t));
    return 3;
}

const char* LabelName(const Field& f) {
    return f.label == kRepeated ? "repeated" : f.label == kRequired ? "required" : "optional";
}

// name, number, type name, declared default (or nil), label, oneof name (or nil)
int PushFieldInfo(lua_State* L, const State& s, const Type& t, const Field& f) {
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_pushnumber(L, f.number);
    if (f.typeName.empty())
        lua_pushstring(L, FieldTypeName(f.type));
    else
        lua_pushlstring(L, f.typeName.data(), f.typeName.size());
    if (f.hasDefault)
        PushDefault(L, s, f);
    else
        lua_pushnil(L);
    lua_pushstring(L, LabelName(f));
    if (f.oneof >= 0 && static_cast<std::size_t>(f.oneof) < t.oneofs.size())
        lua_pushlstring(L, t.oneofs[f.oneof].data(), t.oneofs[f.oneof].size());
    else
        lua_pushnil(L);
    return 6;
}

int LFields(lua_State* L) {
    State& s = StateOf(L);
    const Type& t = CheckType(L, s, 1);
    lua_newtable(L);
    int i = 0;
    if (t.kind == Type::kEnumKind) {
        for (const auto& v : t.values) {
            lua_createtable(L, 2, 0);
            lua_pushlstring(L, v.name.data(), v.name.size());
            lua_rawseti(L, -2, 1);
            lua_pushnumber(L, v.number);
            lua_rawseti(L, -2, 2);
            lua_rawseti(L, -2, ++i);
        }
        PushIterator(L, 2);
        return 1;
    }
    for (const Field& f : t.fields) {
        lua_createtable(L, 6, 0);
        int row = lua_gettop(L);
        int n = PushFieldInfo(L, s, t, f);
        // Values come off the stack last first, so the columns are filled from 6 down to 1.
        for (int k = n; k >= 1; --k) lua_rawseti(L, row, k);
        lua_rawseti(L, -2, ++i);
    }
    PushIterator(L, 6);
    return 1;
}

int LField(lua_State* L) {
    State& s = StateOf(L);
    const Type& t = CheckType(L, s, 1);
    const Field* f = nullptr;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        double d = lua_tonumber(L, 2);
        // The range is checked before the cast because converting an out-of-range double to an
        // integer is undefined. NaN fails both comparisons and finds nothing.
        if (d >= 0 && d <= 0x1fffffff) f = t.FieldByNumber(static_cast<std::uint32_t>(d));
    } else {
        std::size_t n = 0;
        const char* name = luaL_checklstring(L, 2, &n);
        f = t.FieldByName(std::string_view(name, n));
    }
    if (!f) return 0;
    return PushFieldInfo(L, s, t, *f);
}

int LEnum(lua_State* L) {
    State& s = StateOf(L);
    const Type& t = CheckType(L, s, 1);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const EnumValue* v = t.ValueByNumber(static_cast<std::int32_t>(lua_tonumber(L, 2)));
        if (!v) return 0;
        lua_pushlstring(L, v->name.data(), v->name.size());
        return 1;
    }
    std::size_t n = 0;
    const char* name = luaL_checklstring(L, 2, &n);
    auto it = t.valueByName.find(std::string(name, n));
    if (it == t.valueByName.end()) return 0;
    lua_pushnumber(L, it->second);
    return 1;
}

// With one argument it returns the table set earlier, or builds one from the schema without
// storing it. With a table or nil as second argument it sets or removes the type's table and
// returns the previous one, or nil.
int LDefaults(lua_State* L) {
    State& s = StateOf(L);
    Type& t = const_cast<Type&>(CheckType(L, s, 1));
    int previous = t.defaults;
    if (lua_gettop(L) >= 2) {
        // Checked before the old reference is freed, so a wrong argument leaves the current
        // defaults in place.
        if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
        // The old table is pushed before its reference is released; the stack then keeps it from
        // being collected.
        if (previous != LUA_NOREF)
            lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
        else
            lua_pushnil(L);
        Unref(L, t.defaults);
        if (!lua_isnil(L, 2)) {
            lua_pushvalue(L, 2);
            t.defaults = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        return 1;
    }
    if (previous != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
        return 1;
    }
    lua_newtable(L);
    for (const Field& f : t.fields) {
        if (!TakesDefault(t, f, Options::kUse)) continue;
        lua_pushlstring(L, f.name.data(), f.name.size());
        PushDefault(L, s, f);
        lua_rawset(L, -3);
    }
    return 1;
}

int LHook(lua_State* L) {
    State& s = StateOf(L);
    Type& t = const_cast<Type&>(CheckType(L, s, 1));
    if (t.hook != LUA_NOREF)
        lua_rawgeti(L, LUA_REGISTRYINDEX, t.hook);
    else
        lua_pushnil(L);
    // The previous hook has been pushed already, so a count of three means a second argument was
    // given. An explicit nil counts and removes the hook, while pb.hook(type) only reads it.
    if (lua_gettop(L) >= 3) {  // (type, function or nil, previous)
        if (!lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
        Unref(L, t.hook);
        if (!lua_isnil(L, 2)) {
            lua_pushvalue(L, 2);
            t.hook = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    return 1;
}

int LOption(lua_State* L) {
    State& s = StateOf(L);
    const std::string_view name = luaL_checkstring(L, 1);
    Options& o = s.opt;
    using luaint64::Form;
    if (name == "enum_as_name")
        o.enumAsName = true;
    else if (name == "enum_as_value")
        o.enumAsName = false;
    else if (name == "int64_as_number")
        o.int64 = Form::kNumber;
    else if (name == "int64_as_string")
        o.int64 = Form::kString;
    else if (name == "int64_as_hexstring")
        o.int64 = Form::kHexString;
    else if (name == "use_default_values")
        o.defaults = Options::kUse;
    else if (name == "no_default_values")
        o.defaults = Options::kNone;
    else if (name == "auto_default_values")
        o.defaults = Options::kAuto;
    else if (name == "decode_default_array")
        o.defaultArray = true;
    else if (name == "no_decode_default_array")
        o.defaultArray = false;
    else if (name == "encode_default_values")
        o.encodeDefaults = true;
    else if (name == "no_encode_default_values")
        o.encodeDefaults = false;
    else
        return luaL_error(L,
                          "pb.option: unknown option '%s' (enum_as_name, enum_as_value, int64_as_number, "
                          "int64_as_string, int64_as_hexstring, use_default_values, no_default_values, "
                          "auto_default_values, decode_default_array, no_decode_default_array, "
                          "encode_default_values, no_encode_default_values)",
                          name.data());
    return 0;
}

// ------------------------------------------------------------------ pb.conv

std::uint64_t CheckBits(lua_State* L, int arg) {
    std::uint64_t bits = 0;
    bool negative = false;
    if (luaint64::ToBits(L, arg, bits, negative) != luaint64::Read::kOk) luaL_argerror(L, arg, "integer expected");
    return bits;
}

int ConvEncodeInt32(lua_State* L) {
    lua_pushnumber(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(CheckBits(L, 1))));
    return 1;
}
int ConvEncodeUInt32(lua_State* L) {
    lua_pushnumber(L, static_cast<std::uint32_t>(CheckBits(L, 1)));
    return 1;
}
int ConvEncodeSInt32(lua_State* L) {
    lua_pushnumber(L, ZigZag32(static_cast<std::int32_t>(static_cast<std::uint32_t>(CheckBits(L, 1)))));
    return 1;
}
int ConvDecodeSInt32(lua_State* L) {
    lua_pushnumber(L, UnZigZag32(static_cast<std::uint32_t>(CheckBits(L, 1))));
    return 1;
}
int ConvEncodeSInt64(lua_State* L) {
    // The result may need all 64 bits, so it is pushed in the form chosen by the int64 option, as
    // decoded fields are.
    luaint64::PushUnsigned(L, ZigZag64(static_cast<std::int64_t>(CheckBits(L, 1))), StateOf(L).opt.int64);
    return 1;
}
int ConvDecodeSInt64(lua_State* L) {
    luaint64::PushSigned(L, UnZigZag64(CheckBits(L, 1)), StateOf(L).opt.int64);
    return 1;
}
// Gives the IEEE 754 bits of the value narrowed to a float, as a number: 1.0 becomes 0x3F800000,
// or 1065353216.
int ConvEncodeFloat(lua_State* L) {
    float f = static_cast<float>(luaL_checknumber(L, 1));
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    lua_pushnumber(L, b);
    return 1;
}
int ConvDecodeFloat(lua_State* L) {
    auto b = static_cast<std::uint32_t>(CheckBits(L, 1));
    float f;
    std::memcpy(&f, &b, 4);
    lua_pushnumber(L, static_cast<double>(f));
    return 1;
}
int ConvEncodeDouble(lua_State* L) {
    double d = luaL_checknumber(L, 1);
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    luaint64::PushUnsigned(L, b, StateOf(L).opt.int64);
    return 1;
}
int ConvDecodeDouble(lua_State* L) {
    std::uint64_t b = CheckBits(L, 1);
    double d;
    std::memcpy(&d, &b, 8);
    lua_pushnumber(L, d);
    return 1;
}

int StateGc(lua_State* L) {
    auto* s = static_cast<State*>(lua_touserdata(L, 1));
    // Lua owns the memory, so only the destructor is run and nothing is deleted.
    s->~State();
    return 0;
}

int NotInThisBuild(lua_State* L) {
    return luaL_error(L, "module '%s' is not available in this build of the shell",
                      lua_tostring(L, lua_upvalueindex(1)));
}

// Adds the functions to the table on top of the stack, each with the State as upvalue 1. `state`
// must be an absolute index, since the pushes here shift relative ones.
void SetFunctions(lua_State* L, const luaL_Reg* fns, int state) {
    for (; fns->name; ++fns) {
        lua_pushvalue(L, state);
        lua_pushcclosure(L, fns->func, 1);
        lua_setfield(L, -2, fns->name);
    }
}

}  // namespace
}  // namespace vandra::script::modules::pbmod

extern "C" int luaopen_pb(lua_State* L) {
    using namespace vandra::script::modules;
    using namespace vandra::script::modules::pbmod;
    luaint64::Init(L);
    void* mem = lua_newuserdata(L, sizeof(State));
    // The object is built before the metatable with __gc is attached, so the collector cannot run
    // the destructor on raw memory.
    new (mem) State();
    lua_newtable(L);
    lua_pushcfunction(L, &StateGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    int state = lua_gettop(L);

    static const luaL_Reg functions[] = {
        {"load", LLoad},         {"loadfile", LLoadFile}, {"encode", LEncode}, {"decode", LDecode}, {"clear", LClear},
        {"types", LTypes},       {"type", LType},         {"fields", LFields}, {"field", LField},   {"enum", LEnum},
        {"defaults", LDefaults}, {"hook", LHook},         {"option", LOption}, {nullptr, nullptr}};
    static const luaL_Reg conv[] = {{"encode_int32", ConvEncodeInt32},
                                    {"encode_uint32", ConvEncodeUInt32},
                                    {"encode_sint32", ConvEncodeSInt32},
                                    {"decode_sint32", ConvDecodeSInt32},
                                    {"encode_sint64", ConvEncodeSInt64},
                                    {"decode_sint64", ConvDecodeSInt64},
                                    {"encode_float", ConvEncodeFloat},
                                    {"decode_float", ConvDecodeFloat},
                                    {"encode_double", ConvEncodeDouble},
                                    {"decode_double", ConvDecodeDouble},
                                    {nullptr, nullptr}};
    lua_newtable(L);
    SetFunctions(L, functions, state);
    lua_newtable(L);
    SetFunctions(L, conv, state);
    lua_setfield(L, -2, "conv");

    // The lower-level modules of the same family are not part of this shell.
    lua_getglobal(L, "package");
    // require looks in package.preload before it searches for files, so asking for one of these
    // names gives a clear error at once. The name travels as the closure's upvalue for that
    // message.
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "preload");
        if (lua_istable(L, -1))
            for (const char* name : {"pb.slice", "pb.buffer", "pb.io", "pb.unsafe"}) {
                lua_pushstring(L, name);
                lua_pushcclosure(L, &NotInThisBuild, 1);
                lua_setfield(L, -2, name);
            }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Only the module table is left to return; from here on the closures' upvalues alone keep the
    // State alive.
    lua_remove(L, state);
    return 1;
}
