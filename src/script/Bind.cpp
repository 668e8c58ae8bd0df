/*
 * Carries calls from Lua scripts to native members and builds the Lua tables through which scripts
 * reach them. A registered member becomes a closure whose upvalue points at a record handed to the
 * host; a call reads that record, runs it inside a try, and turns a C++ failure into plain text
 * before raising it as a Lua error. Objects travel as boxes in userdata, under one metatable per
 * class. Shared state sits in the Lua registry, so the host must be registered and the metatable
 * chunks loaded before a class is made, and the integer helpers installed before large integers
 * can cross in boxed form.
 */
#include "script/Bind.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vandra::script {
namespace {

// Messages are copied into a fixed buffer so nothing with a destructor is alive when the
// Lua error unwinds.
struct ErrorText {
    // Longer messages are cut off here; snprintf still ends the text with a zero.
    char text[4096];
    // True when Raise should put the calling script's position in front. An error from a nested
    // script call already carries its own.
    bool prefixWhere;
};

void Copy(ErrorText& out, const std::string& msg, bool where) {
    std::snprintf(out.text, sizeof out.text, "%s", msg.c_str());
    out.prefixWhere = where;
}

// Runs a bound call; on failure leaves nothing pushed and fills `err`.
int Guarded(lua_State* L, BoundBase* b, ErrorText& err) {
    try {
        return b->call(L, b);
    } catch (const ArgError& e) {
        Copy(err, b->name + ": bad argument #" + std::to_string(e.index) + " (" + e.message + ")", true);
    } catch (const Error& e) {
        Copy(err, e.what(), false);                               // a script error from a nested call, already placed
        Error::Raised().fetch_sub(1, std::memory_order_relaxed);  // back to the script that called
    } catch (const std::exception& e) {
        Copy(err, b->name + ": " + e.what(), true);
    } catch (...) {
        Copy(err, b->name + ": unknown native error", true);
    }
    // A result count is zero or more, so a negative value tells the callers that `err` is filled
    // and they must raise it.
    return -1;
}

int Raise(lua_State* L, const ErrorText& err) {
    if (err.prefixWhere) {
        // Level 1 is the function that called this C function, so the position names the script
        // line that made the call.
        luaL_where(L, 1);
        lua_pushstring(L, err.text);
        lua_concat(L, 2);
    } else {
        lua_pushstring(L, err.text);
    }
    return lua_error(L);
}

// Derives from BoundBase so that the host can keep it like a member and messages can use its
// `name`. Its `call` and `match` stay null: CallOverloaded goes through the candidates instead.
struct OverloadSet final : BoundBase {
    std::vector<BoundBase*> candidates;
};

// Also reachable by scripts that get hold of the metamethod: calling it twice, or using the
// object afterwards, must stay harmless. The members are empty after Release, so the box's
// destructor has nothing left to do and is not run.
int BoxGc(lua_State* L) {
    if (Box* b = ToBox(L, 1)) b->Release();
    return 0;
}

int BoxToString(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (!b) return 0;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s: %p%s", b->cls->name.c_str(), b->ptr, b->alive() ? "" : " (destroyed)");
    lua_pushstring(L, buf);
    return 1;
}

// Compares native pointers, so two separate boxes of one object are equal. A released box has a
// null pointer and equals no other box.
int BoxEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    lua_pushboolean(L, a && b && a->ptr && a->ptr == b->ptr);
    return 1;
}

// Run once per class, so the two returned functions hold that class's own tables as upvalues. A
// method hides a getter of the same key. Error level 2 blames the script line that did the
// assignment, not this chunk.
const char* kInstanceMeta = R"(
local methods, getters, setters, cname = ...
local error, tostring = error, tostring
local function index(self, k)
  local m = methods[k]
  if m ~= nil then return m end
  local g = getters[k]
  if g ~= nil then return g(self) end
  return nil
end
local function newindex(self, k, v)
  local s = setters[k]
  if s ~= nil then s(self, v) return end
  if getters[k] ~= nil then error(cname .. "." .. tostring(k) .. " is read-only", 2) end
  error(cname .. " has no member '" .. tostring(k) .. "'", 2)
end
return index, newindex
)";

// The static counterpart: getters and setters take no object, and an unknown key is stored in the
// table instead of refused. That store must be rawset, since a plain assignment to the missing key
// would enter newindex again without end.
const char* kStaticMeta = R"(
local getters, setters, cname = ...
local error, tostring, rawset = error, tostring, rawset
local function index(t, k)
  local g = getters[k]
  if g ~= nil then return g() end
  return nil
end
local function newindex(t, k, v)
  local s = setters[k]
  if s ~= nil then s(v) return end
  if getters[k] ~= nil then error(cname .. "." .. tostring(k) .. " is read-only", 2) end
  rawset(t, k, v)
end
return index, newindex
)";

// luaL_ref pops the value it stores, so consecutive calls take values off the stack in the reverse
// of the order they were pushed.
int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

}  // namespace

int CallDirect(lua_State* L) {
    auto* b = static_cast<BoundBase*>(lua_touserdata(L, lua_upvalueindex(1)));
    ErrorText err;
    if (b->checkCount) {
        // The object of a method is not counted. For a method with one argument, `arity` and
        // `required` are 2 and `self` is 1, so least and most are both 1. Called with nothing at
        // all, not even the object, `given` is -1, and the message says "got 0".
        const int given = lua_gettop(L) - b->self;
        const int least = b->required - b->self, most = b->arity - b->self;
        if (given < least || given > most) {
            const char* plural = most == 1 ? "" : "s";
            if (least == most)
                std::snprintf(err.text, sizeof err.text, "%s: expected %d argument%s, got %d", b->name.c_str(), most,
                              plural, given < 0 ? 0 : given);
            else
                std::snprintf(err.text, sizeof err.text, "%s: expected %d to %d arguments, got %d", b->name.c_str(),
                              least, most, given < 0 ? 0 : given);
            err.prefixWhere = true;
            return Raise(L, err);
        }
    }
    int n = Guarded(L, b, err);
    if (n >= 0) return n;
    // Raised out here because lua_error may jump without running destructors; by now Guarded has
    // returned and its C++ objects are gone.
    return Raise(L, err);
}

// The first candidate in registration order whose count and types match is the one that runs. If
// it then fails, its error is raised and later forms are not tried, so a narrower form has to be
// registered before a wider one.
int CallOverloaded(lua_State* L) {
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    ErrorText err;
    for (BoundBase* c : set->candidates) {
        if (!c->match(L, c)) continue;
        int n = Guarded(L, c, err);
        if (n >= 0) return n;
        return Raise(L, err);
    }
    {  // the string must be gone before the Lua error unwinds
        std::string given;
        for (int i = 1; i <= lua_gettop(L); ++i) given += (i > 1 ? ", " : "") + std::string(TypeNameAt(L, i));
        Copy(err, set->name + ": no form takes (" + given + ")", true);
    }
    return Raise(L, err);
}

void ThrowDestroyed(int index, const Box& b) { throw ArgError{index, b.cls->shortName + " object is destroyed"}; }

void PushBox(lua_State* L, const ClassInfo& cls, void* ptr, std::shared_ptr<void> strong, std::weak_ptr<void> weak,
             bool isWeak) {
    void* mem = lua_newuserdata(L, sizeof(Box));
    // lua_newuserdata gives raw memory. The box is constructed before the metatable goes on, so
    // BoxGc cannot meet one without its members in place.
    auto* b = new (mem) Box();
    b->cls = &cls;
    b->ptr = ptr;
    b->strong = std::move(strong);
    b->weak = std::move(weak);
    b->isWeak = isWeak;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    lua_setmetatable(L, -2);
}

// For a box, the text belongs to its ClassInfo and must not outlive it. An index past the last
// argument gives Lua's "no value".
const char* TypeNameAt(lua_State* L, int index) {
    if (Box* b = ToBox(L, index)) return b->cls->shortName.c_str();
    return lua_typename(L, lua_type(L, index));
}

void ThrowArg(lua_State* L, int index, const char* expected) {
    throw ArgError{index, std::string(expected) + " expected, got " + TypeNameAt(L, index)};
}

// ------------------------------------------------------------------ protected reads

namespace {
int GetFieldStep(lua_State* L) {  // (t, key) -> t[key]
    lua_gettable(L, 1);
    return 1;
}
}  // namespace

void GetField(lua_State* L, int index, const char* key) {
    // The pushes below would shift what a relative index means, so it is made absolute first: with
    // three values on the stack, -1 becomes 3. Pseudo-indexes such as the registry are left as
    // they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushcfunction(L, &GetFieldStep);
    lua_pushvalue(L, index);
    lua_pushstring(L, key);
    // On success the value read stays on the stack for the caller to pop.
    if (lua_pcall(L, 2, 1, 0) != 0) {
        // Copied before the pop, because Lua may collect the string once it is off the stack.
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
        lua_pop(L, 1);
        throw std::runtime_error(message);
    }
}

// ------------------------------------------------------------------ 64-bit integers

namespace {

constexpr int kCData = 10;  // LuaJIT's type number of FFI values (boxed integers among them)
// The addresses of these three serve as registry keys, which no script string or number can
// collide with; their values are not read.
const char kWideMakeKey = 0;
const char kWideReadKey = 0;
const char kFfiKey = 0;

// Parses a whole decimal integer ("-12", "18446744073709551615"); false for anything else.
bool ParseDecimal(const char* s, size_t n, bool isUnsigned, uint64_t& bits, std::string& problem) {
    // The length limit leaves room for the terminator in `buf`. A false result with `problem`
    // empty means the text is no integer at all; with `problem` set, it is an integer the wanted
    // type cannot hold.
    if (n == 0 || n > 40) return false;
    char buf[48];
    std::memcpy(buf, s, n);
    buf[n] = 0;
    size_t digits = buf[0] == '-' || buf[0] == '+' ? 1 : 0;
    if (digits == n) return false;
    for (size_t k = digits; k < n; ++k)
        if (buf[k] < '0' || buf[k] > '9') return false;
    // strtoull and strtoll set errno on overflow but do not clear it, so an old ERANGE would be
    // taken for a new one.
    errno = 0;
    char* end = nullptr;
    if (isUnsigned) {
        // strtoull accepts a minus sign and wraps around: "-1" would come back as
        // 18446744073709551615.
        if (buf[0] == '-') {
            problem = std::string("unsigned 64-bit integer expected, got ") + buf;
            return false;
        }
        unsigned long long v = std::strtoull(buf, &end, 10);
        if (errno == ERANGE) {
            problem = std::string(buf) + " does not fit an unsigned 64-bit integer";
            return false;
        }
        bits = v;
    } else {
        long long v = std::strtoll(buf, &end, 10);
        if (errno == ERANGE) {
            problem = std::string(buf) + " does not fit a 64-bit integer";
            return false;
        }
        bits = static_cast<uint64_t>(v);
    }
    return true;
}

// A boxed LuaJIT integer as its decimal text and signedness, through the host's helper.
bool ReadBoxed(lua_State* L, int i, std::string& text, bool& boxedUnsigned) {
    lua_pushlightuserdata(L, const_cast<char*>(&kWideReadKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    // No helper is stored in the PUC build or when its chunk failed to load.
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The helper function is already on the stack, so `i` must not be relative to the top.
    // ToWideInteger makes it absolute beforehand.
    lua_pushvalue(L, i);
    if (lua_pcall(L, 1, 2, 0) != 0) {
        lua_pop(L, 1);
        return false;
    }
    // The helper returns nil for FFI values other than the two integer types; lua_pcall fills up
    // to two results, so two are popped either way.
    if (lua_type(L, -2) != LUA_TSTRING) {
        lua_pop(L, 2);
        return false;
    }
    // LuaJIT prints these with a suffix, as in "-5LL" or "7ULL". The loop below strips it, leaving
    // "-5" or "7" for ParseDecimal.
    text = lua_tostring(L, -2);
    boxedUnsigned = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    while (!text.empty() && (text.back() == 'L' || text.back() == 'U')) text.pop_back();
    return true;
}

}  // namespace

// Used to choose overloads, so it is looser than the conversion: any FFI value passes, and a
// string passes if it fits either signedness. "18446744073709551615" therefore matches a signed
// parameter too, and the conversion then reports that it does not fit.
bool IsWideInteger(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t == LUA_TNUMBER || t == kCData) return true;
    if (t != LUA_TSTRING) return false;
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    uint64_t bits = 0;
    std::string problem;
    return ParseDecimal(s, n, false, bits, problem) || ParseDecimal(s, n, true, bits, problem) || lua_isnumber(L, i);
}

// Handles strings and boxed values; a plain number returns false here because Stack::Get converts
// it first. When false comes back with `problem` empty, the caller words the error itself.
bool ToWideInteger(lua_State* L, int i, bool isUnsigned, uint64_t& bits, std::string& problem) {
    if (i < 0 && i > LUA_REGISTRYINDEX) i = lua_gettop(L) + i + 1;
    int t = lua_type(L, i);
    if (t == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        if (ParseDecimal(s, n, isUnsigned, bits, problem)) return true;
        // A whole decimal that is out of range stops here with its own message instead of being
        // rounded through a double.
        if (!problem.empty() || !lua_isnumber(L, i)) return false;
        lua_Number d = lua_tonumber(L, i);  // "1e3" and the like, as Lua reads numbers
        // The upper bounds are 2^64 and 2^63, the first values that no longer fit. Writing the
        // test as a negated range also turns away NaN, which fails every comparison; converting
        // any of these would be undefined.
        if (isUnsigned ? !(d >= 0 && d < 1.8446744073709552e19)
                       : !(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
            return false;
        // A fraction is dropped, so "2.5" gives 2. Negative values go through int64_t, since
        // converting a negative double straight to unsigned is undefined.
        bits = isUnsigned ? static_cast<uint64_t>(d) : static_cast<uint64_t>(static_cast<int64_t>(d));
        return true;
    }
    if (t != kCData) return false;
    std::string text;
    bool boxedUnsigned = false;
    if (!ReadBoxed(L, i, text, boxedUnsigned)) return false;
    // Parsed by the signedness of the box, not of the parameter; the two checks below settle the
    // cases where they differ, such as -1LL for an unsigned parameter or 9223372036854775808ULL
    // for a signed one.
    if (!ParseDecimal(text.data(), text.size(), boxedUnsigned, bits, problem)) return false;
    if (isUnsigned && !boxedUnsigned && static_cast<int64_t>(bits) < 0) {
        problem = "unsigned 64-bit integer expected, got " + text;
        return false;
    }
    if (!isUnsigned && boxedUnsigned && bits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        problem = text + " does not fit a 64-bit integer";
        return false;
    }
    return true;
}

void PushWideInteger(lua_State* L, uint64_t bits, bool isUnsigned) {
    lua_pushlightuserdata(L, const_cast<char*>(&kWideMakeKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        // Each 32-bit half fits a double exactly, which the whole value may not. The upper half
        // keeps its sign for signed values: -1 splits into -1 and 4294967295, and -1 * 4294967296
        // + 4294967295 is -1 again.
        double hi = isUnsigned ? static_cast<double>(bits >> 32)
                               : static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
        lua_pushnumber(L, hi);
        lua_pushnumber(L, static_cast<double>(bits & 0xffffffffULL));
        lua_pushboolean(L, isUnsigned);
        lua_call(L, 3, 1);
        return;
    }
    // Without the helper the value goes out as a decimal string, which ToWideInteger reads back
    // exactly.
    lua_pop(L, 1);
    char buf[32];
    if (isUnsigned)
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(bits));
    else
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(bits));
    lua_pushstring(L, buf);
}

// LuaJIT: the helpers that make and read boxed integers, made while the FFI is still
// reachable (the sandbox takes it away from scripts afterwards).
void InstallWideIntegers(lua_State* L) {
#if !defined(VANDRA_PUC_LUA)
    static const char kChunk[] = R"(
local ffi = require("ffi")
local i64, u64 = ffi.typeof("int64_t"), ffi.typeof("uint64_t")
local istype, tostring = ffi.istype, tostring
local function make(hi, lo, unsigned)
  if unsigned then return u64(hi) * 4294967296ULL + lo end
  return i64(hi) * 4294967296LL + lo
end
local function read(v)
  if istype(i64, v) then return tostring(v), false end
  if istype(u64, v) then return tostring(v), true end
  return nil
end
return make, read, ffi
)";
    // A failure of either step leaves just the message on the stack. Nothing is stored then, and
    // PushWideInteger falls back to strings.
    if (luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, "=(integers)") != 0 || lua_pcall(L, 0, 3, 0) != 0) {
        lua_pop(L, 1);
        return;
    }
    // The FFI's own state must outlive every boxed value, also once the sandbox has taken
    // the module out of package.loaded: keep the module itself.
    lua_pushlightuserdata(L, const_cast<char*>(&kFfiKey));
    // The chunk leaves make, read and ffi, with ffi on top, so they are stored in reverse. Each
    // insert slips the key under its value, the order lua_rawset expects.
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kWideReadKey));
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kWideMakeKey));
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
#else
    (void)L;
#endif
}

static const char kHostKey = 0;

// RegisterHost must have run for this state, as the stored pointer is used unchecked. Coroutines
// share the registry with their main state, so `L` may be one of them.
Host& HostOf(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* h = static_cast<Host*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *h;
}

void RegisterHost(lua_State* L, Host* host) {
    lua_pushlightuserdata(L, const_cast<char*>(&kHostKey));
    lua_pushlightuserdata(L, host);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushMember(lua_State* L, Host& host, int table, const std::string& key, std::unique_ptr<BoundBase> bound) {
    // Copied now because `bound` is moved from on the next line.
    std::string name = bound->name;
    BoundBase* b = host.Keep(std::move(bound));
    auto& list = host.members_[{table, key}];
    list.push_back(b);
    lua_rawgeti(L, LUA_REGISTRYINDEX, table);
    lua_pushlstring(L, key.data(), key.size());
    // The first member under a key is called directly. Another with the same table and key
    // replaces that closure by one that chooses among all of them.
    if (list.size() == 1) {
        lua_pushlightuserdata(L, b);
        lua_pushcclosure(L, &CallDirect, 1);
    } else {
        auto set = std::make_unique<OverloadSet>();
        set->name = name;
        // A copy of the list as it stands: a third form makes a new set of three. A closure taken
        // earlier, for example by InheritMembers, goes on using the older, shorter set.
        set->candidates = list;
        lua_pushlightuserdata(L, host.Keep(std::move(set)));
        lua_pushcclosure(L, &CallOverloaded, 1);
    }
    // Stored raw because `table` may carry the static metatable, whose __newindex could call a
    // setter or raise an error.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void PushMember(lua_State* L, Host& host, int table, const std::string& key, std::unique_ptr<BoundBase> bound,
                const std::string& owner, ApiKind kind) {
    BoundBase* b = bound.get();
    PushMember(L, host, table, key, std::move(bound));
    host.NoteMember(owner, key, kind, b);
}

std::string BoundClassName(const Host& host, const void* tag) {
    ClassInfo* c = host.FindClass(tag);
    return c ? c->shortName : "object";
}

// Copies the base's entries once, so members added to the base later do not reach the derived
// class. Keys the derived class already has win. A member it registers afterwards under an
// inherited key replaces the copy and does not become an overload of it.
void InheritMembers(lua_State* L, ClassInfo& derived, ClassInfo& base) {
    auto copy = [L](int from, int to) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, to);
        lua_rawgeti(L, LUA_REGISTRYINDEX, from);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pushvalue(L, -2);
            // The stack is now target, source, key, value and a copy of the key, so -5 is the
            // target table.
            lua_rawget(L, -5);
            bool has = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (has) {
                lua_pop(L, 1);
                continue;
            }
            // The key is duplicated because lua_rawset consumes one, and lua_next needs the other
            // to go on.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -5);
        }
        lua_pop(L, 2);
    };
    copy(base.methods, derived.methods);
    copy(base.getters, derived.getters);
    copy(base.setters, derived.setters);
    // Until this switch the derived __index is the plain methods table, and the getters just
    // copied would not be found.
    if (base.hasGetters) EnableGetters(L, derived);
}

void EnableGetters(lua_State* L, ClassInfo& info) {
    if (info.hasGetters) return;
    info.hasGetters = true;
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.metatable);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.indexFunction);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

// Gives a table (on top of the stack) static getters and setters; returns their references.
static std::pair<int, int> MakeStatic(lua_State* L, int staticMeta, const std::string& name) {
    int table = lua_gettop(L);
    // A path can be set up more than once. If the table already has a static metatable, its
    // getters and setters are reused so that earlier properties stay and new ones join them.
    if (lua_getmetatable(L, table)) {
        lua_getfield(L, -1, "__vandra_getters");
        lua_getfield(L, -2, "__vandra_setters");
        if (lua_istable(L, -1) && lua_istable(L, -2)) {
            int setters = NewRef(L);
            int getters = NewRef(L);
            lua_pop(L, 1);
            return {getters, setters};
        }
        lua_pop(L, 3);
    }
    lua_newtable(L);  // metatable
    lua_newtable(L);  // getters
    lua_newtable(L);  // setters
    lua_rawgeti(L, LUA_REGISTRYINDEX, staticMeta);
    // Both lines say -3 but copy different tables: first the getters, then, with one more value on
    // the stack, the setters.
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_pushlstring(L, name.data(), name.size());
    lua_call(L, 3, 2);  // index, newindex
    lua_setfield(L, -5, "__newindex");
    lua_setfield(L, -4, "__index");
    // Kept under a name in the metatable so that a later call for the same table finds them; the
    // other copy goes into the registry reference.
    lua_pushvalue(L, -1);
    lua_setfield(L, -4, "__vandra_setters");
    lua_pushvalue(L, -2);
    lua_setfield(L, -4, "__vandra_getters");
    int setters = NewRef(L);
    int getters = NewRef(L);
    lua_setmetatable(L, table);
    return {getters, setters};
}

StaticBuilder MakeClass(Host& host, ClassInfo& info) {
    lua_State* L = host.L();
    lua_newtable(L);
    info.methods = NewRef(L);
    lua_newtable(L);
    info.getters = NewRef(L);
    lua_newtable(L);
    info.setters = NewRef(L);

    lua_newtable(L);  // the metatable of instances
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, &BoxEq);
    lua_setfield(L, -2, "__eq");
    lua_pushstring(L, info.name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushstring(L, info.name.c_str());  // getmetatable(obj) gives the class name, not the table
    lua_setfield(L, -2, "__metatable");
    // Runs the shared chunk with this class's tables. They are captured by reference, so members
    // registered later are seen without building the functions again.
    lua_rawgeti(L, LUA_REGISTRYINDEX, host.instanceMeta_);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.methods);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.setters);
    lua_pushstring(L, info.shortName.c_str());
    lua_call(L, 4, 2);
    lua_setfield(L, -3, "__newindex");
    info.indexFunction = NewRef(L);  // a Lua function: LuaJIT runs it faster than a C one
    // Instances start with the methods table itself as __index, so a method lookup runs no
    // function. EnableGetters swaps in the stored function when the first getter arrives.
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.methods);
    lua_setfield(L, -2, "__index");
    info.metatable = NewRef(L);

    host.PushPath(info.name, true);
    // Duplicated because NewRef consumes one copy and MakeStatic needs the table on top.
    lua_pushvalue(L, -1);
    info.classTable = NewRef(L);
    auto [getters, setters] = MakeStatic(L, host.staticMeta_, info.shortName);
    lua_pop(L, 1);
    // Error messages use the short name, while the API reference records members under the full
    // dotted one.
    return StaticBuilder(host, info.shortName, info.classTable, getters, setters, info.name);
}

StaticBuilder Host::Table(const std::string& dottedName, std::string_view doc) {
    NoteOwner(dottedName, false, doc);
    lua_State* L = L_;
    PushPath(dottedName, true);
    lua_pushvalue(L, -1);
    int table = NewRef(L);
    auto [getters, setters] = MakeStatic(L, staticMeta_, dottedName);
    lua_pop(L, 1);
    return StaticBuilder(*this, dottedName, table, getters, setters);
}

// The chunks are compiled but not run here. MakeClass and MakeStatic call them with their own
// tables each time, which gives every class or helper table its own pair of functions.
void LoadMetaChunks(lua_State* L, int& instanceMeta, int& staticMeta) {
    luaL_loadbuffer(L, kInstanceMeta, std::strlen(kInstanceMeta), "=(binding)");
    instanceMeta = NewRef(L);
    luaL_loadbuffer(L, kStaticMeta, std::strlen(kStaticMeta), "=(binding)");
    staticMeta = NewRef(L);
}

}  // namespace vandra::script
