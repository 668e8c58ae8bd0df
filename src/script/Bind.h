#pragma once
// The binding layer: registers native classes for scripts on the plain Lua C API.
//
//   host.Class<ByteBuffer>("GameFramework.ByteBuffer")
//       .Constructor<>()
//       .Method("WriteInt", &ByteBuffer::WriteInt)
//       .Method("ReadBytes", overloadA).Method("ReadBytes", overloadB)  // chosen by count/type
//       .Property("position", &ByteBuffer::position)                   // read-write field
//       .ReadOnly("length", [](ByteBuffer& b) { return b.Length(); })
//       .Static("Create", &ByteBuffer::Create)
//       .StaticProperty("count", [] { return n; });
//
// Only binding files include this header. Every bound call checks its arguments without
// raising Lua errors, runs inside try, and raises the Lua error only after every C++ object
// of the call is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(VANDRA_PUC_LUA)
#include <lua5.1/lua.hpp>
#else
#include <luajit-2.1/lua.hpp>
#endif

#include "engine/Component.h"
#include "script/Host.h"
#include "script/TypeTag.h"

namespace vandra::script {

// ------------------------------------------------------------------ objects

struct ClassInfo {
    std::string name;       // "GameFramework.ByteBuffer"
    std::string shortName;  // "ByteBuffer"
    const void* tag = nullptr;
    ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;
    int metatable = -2;  // registry references
    int methods = -2;
    int getters = -2;
    int setters = -2;
    int classTable = -2;
    int indexFunction = -2;  // __index once the class has getters (a plain table before)
    bool hasGetters = false;
};

// The userdata behind every bound object.
struct Box {
    static constexpr uint64_t kMagic = 0x5641'4e44'5241'4258ULL;
    uint64_t magic = kMagic;
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;
    std::shared_ptr<void> strong;
    std::weak_ptr<void> weak;
    bool isWeak = false;
    bool released = false;  // its __gc ran: the box holds nothing any more

    bool alive() const { return !released && (!isWeak || !weak.expired()); }
    // Lets go of the object. The box stays a valid, empty box: every later use reports it,
    // and a second release does nothing.
    void Release() {
        if (released) return;
        released = true;
        strong.reset();
        weak.reset();
        ptr = nullptr;
    }
};

// An argument that does not fit: the binding layer adds the member's name.
struct ArgError {
    int index;
    std::string message;
};

inline Box* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(Box)) return nullptr;
    auto* b = static_cast<Box*>(lua_touserdata(L, index));
    return b->magic == Box::kMagic ? b : nullptr;
}
void PushBox(lua_State* L, const ClassInfo& cls, void* ptr, std::shared_ptr<void> strong, std::weak_ptr<void> weak,
             bool isWeak);
const char* TypeNameAt(lua_State* L, int index);  // "nil", "number", or a bound class name
[[noreturn]] void ThrowArg(lua_State* L, int index, const char* expected);
Host& HostOf(lua_State* L);

// Pushes t[key] of the value at `index`, honouring its metamethods, inside a protected call:
// an __index that raises becomes a std::runtime_error carrying the script's message (never a
// Lua error unwinding through the bound call). Use it in place of lua_getfield/lua_gettable
// when reading script tables in a binding.
void GetField(lua_State* L, int index, const char* key);

[[noreturn]] void ThrowDestroyed(int index, const Box& b);

template <class T>
inline T* ResolveBox(lua_State* L, int index, Box* b) {
    if (!b) return nullptr;
    if (!b->alive()) ThrowDestroyed(index, *b);
    const void* want = TypeTag<T>();
    const ClassInfo* c = b->cls;
    void* p = b->ptr;
    if (c->tag == want) return static_cast<T*>(p);  // the common case: the exact class
    while (c && c->tag != want) {
        p = c->toBase ? c->toBase(p) : p;
        c = c->base;
    }
    return c ? static_cast<T*>(p) : nullptr;
}

template <class T>
const char* ClassNameOf(lua_State* L) {
    ClassInfo* c = HostOf(L).FindClass(TypeTag<T>());
    return c ? c->shortName.c_str() : "object";
}

template <class T>
T* CheckObject(lua_State* L, int index) {
    Box* b = ToBox(L, index);
    if (T* p = ResolveBox<T>(L, index, b)) return p;
    ThrowArg(L, index, ClassNameOf<T>(L));
}

template <class T>
void PushObject(lua_State* L, T* p, std::shared_ptr<void> strong, bool weak) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* c = &HostOf(L).BoundClass(TypeTag<T>());
    if constexpr (std::is_base_of_v<engine::Component, T>) {
        if (weak) {
            PushBox(L, *c, p, nullptr, p->weak_from_this(), true);
            return;
        }
    }
    PushBox(L, *c, p, std::move(strong), {}, false);
}

// ------------------------------------------------------------------ conversions

template <class T, class = void>
struct Stack;

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <>
struct Stack<bool> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL && t != LUA_TNONE) ThrowArg(L, i, "boolean");
        return lua_toboolean(L, i) != 0;
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <class N>
constexpr bool kIsWide = std::is_integral_v<N> && sizeof(N) == 8;

template <class N>
struct Stack<N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool> && !kIsWide<N>>> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static N Get(lua_State* L, int i) {
        lua_Number d = lua_tonumber(L, i);  // 0 for what is not a number: only then check
        if (d == 0 && lua_type(L, i) != LUA_TNUMBER) ThrowArg(L, i, "number");
        if constexpr (std::is_integral_v<N>) {
            if (!(d >= -9.2e18 && d <= 9.2e18)) ThrowArg(L, i, "integer");
            return static_cast<N>(static_cast<int64_t>(d));
        } else {
            return static_cast<N>(d);
        }
    }
    static void Push(lua_State* L, N v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

// 64-bit integers stay exact. Values a double holds exactly (up to 2^53) cross as plain
// numbers; larger ones as LuaJIT's boxed 64-bit integers (1234LL, 1234ULL), or in the PUC
// build as decimal strings. Either form, a decimal string or a number is accepted back.
bool IsWideInteger(lua_State* L, int i);
bool ToWideInteger(lua_State* L, int i, bool isUnsigned, uint64_t& bits, std::string& problem);
void PushWideInteger(lua_State* L, uint64_t bits, bool isUnsigned);

template <class N>
struct Stack<N, std::enable_if_t<kIsWide<N>>> {
    static constexpr bool kUnsigned = std::is_unsigned_v<N>;
    static bool Is(lua_State* L, int i) { return IsWideInteger(L, i); }
    static N Get(lua_State* L, int i) {
        if (lua_type(L, i) == LUA_TNUMBER) {  // the common case stays cheap
            lua_Number d = lua_tonumber(L, i);
            if constexpr (kUnsigned) {
                if (d >= 0 && d < 1.8446744073709552e19) return static_cast<N>(d);
            } else {
                if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) return static_cast<N>(d);
            }
            ThrowArg(L, i, kUnsigned ? "unsigned 64-bit integer" : "64-bit integer");
        }
        uint64_t bits = 0;
        std::string problem;
        if (!ToWideInteger(L, i, kUnsigned, bits, problem)) {
            if (!problem.empty()) throw ArgError{i, problem};
            ThrowArg(L, i, kUnsigned ? "unsigned 64-bit integer" : "64-bit integer");
        }
        return static_cast<N>(bits);
    }
    static void Push(lua_State* L, N v) {
        constexpr N kExact = static_cast<N>(1ULL << 53);
        if constexpr (kUnsigned) {
            if (v <= kExact) return lua_pushnumber(L, static_cast<lua_Number>(v));
        } else {
            if (v <= kExact && v >= -kExact) return lua_pushnumber(L, static_cast<lua_Number>(v));
        }
        PushWideInteger(L, static_cast<uint64_t>(v), kUnsigned);
    }
};

template <class E>
struct Stack<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static E Get(lua_State* L, int i) { return static_cast<E>(Stack<int64_t>::Get(L, i)); }
    static void Push(lua_State* L, E v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(v))); }
};

template <>
struct Stack<std::string> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowArg(L, i, "string");
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string_view> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TSTRING) ThrowArg(L, i, "string");
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};

template <>
struct Stack<Function> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION || lua_isnoneornil(L, i); }
    static Function Get(lua_State* L, int i) {
        if (!Is(L, i)) ThrowArg(L, i, "function");
        return Function(Ref::FromStack(L, i));
    }
    static void Push(lua_State* L, const Function& f) { f.Push(L); }
};

template <>
struct Stack<Ref> {
    static bool Is(lua_State*, int) { return true; }
    static Ref Get(lua_State* L, int i) { return Ref::FromStack(L, i); }
    static void Push(lua_State* L, const Ref& r) { r.Push(L); }
};

template <>
struct Stack<Value> {
    static bool Is(lua_State*, int) { return true; }
    static Value Get(lua_State* L, int i) { return HostOf(L).ToValue(i); }
    static void Push(lua_State* L, const Value& v) { HostOf(L).Push(v); }
};

template <class T>
struct Stack<std::optional<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Stack<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
};

template <class T>
struct Stack<std::vector<T>> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::vector<T> Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TTABLE) ThrowArg(L, i, "table");
        std::vector<T> out;
        int n = static_cast<int>(lua_objlen(L, i));
        int abs = i > 0 ? i : lua_gettop(L) + i + 1;
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, abs, k);
            try {
                out.push_back(Stack<T>::Get(L, -1));
            } catch (...) {
                lua_pop(L, 1);
                throw;
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            Stack<T>::Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<int>(k + 1));
        }
    }
};

// Bound classes: by reference, by pointer (nil allowed), by shared pointer.
template <class T>
constexpr bool kIsBound = std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, Function> &&
                          !std::is_same_v<T, Ref> && !std::is_same_v<T, Value>;

template <class T>
struct Stack<T*, std::enable_if_t<kIsBound<T>>> {
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || ResolveBoxNoThrow(L, i); }
    static bool ResolveBoxNoThrow(lua_State* L, int i) {
        Box* b = ToBox(L, i);
        try {
            return ResolveBox<T>(L, i, b) != nullptr;
        } catch (const ArgError&) {
            return true;  // the right type, but gone: let the call report it
        }
    }
    static T* Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        return CheckObject<T>(L, i);
    }
    static void Push(lua_State* L, T* p) { PushObject<T>(L, p, nullptr, true); }
};

template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<kIsBound<T>>> {
    static bool Is(lua_State* L, int i) { return Stack<T*>::Is(L, i); }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        T* p = CheckObject<T>(L, i);
        Box* b = ToBox(L, i);
        if (b->isWeak) return std::shared_ptr<T>(b->weak.lock(), p);
        return std::shared_ptr<T>(b->strong, p);
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& p) { PushObject<T>(L, p.get(), p, false); }
};

template <class T>
struct Stack<T&, std::enable_if_t<kIsBound<T>>> {
    static bool Is(lua_State* L, int i) { return !lua_isnoneornil(L, i) && Stack<T*>::Is(L, i); }
    static T& Get(lua_State* L, int i) { return *CheckObject<T>(L, i); }
};

// Parameters are looked up by their bare type, except bound references and pointers.
template <class P>
using StackOf = std::conditional_t<std::is_reference_v<P> && kIsBound<Bare<P>>, Stack<Bare<P>&>, Stack<Bare<P>>>;

template <class P>
using Held = std::conditional_t<std::is_reference_v<P> && kIsBound<Bare<P>>, std::reference_wrapper<Bare<P>>, Bare<P>>;

// ------------------------------------------------------------------ callables

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ------------------------------------------------------------------ script type names

// The name the API reference gives a native parameter or result type.
template <class P>
std::string ScriptTypeName(const Host& host);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

std::string BoundClassName(const Host& host, const void* tag);

template <class... T>
std::string TupleTypeNames(const Host& host, std::tuple<T...>*) {
    std::string out;
    ((out += (out.empty() ? "" : ", ") + ScriptTypeName<T>(host)), ...);
    return out;
}

template <class P>
std::string ScriptTypeName(const Host& host) {
    using B = Bare<P>;
    if constexpr (std::is_void_v<B>) {
        return "";
    } else if constexpr (std::is_same_v<B, bool>) {
        return "boolean";
    } else if constexpr (std::is_integral_v<B> && sizeof(B) == 8) {
        return "int64";
    } else if constexpr (std::is_integral_v<B> || std::is_enum_v<B>) {
        return "integer";
    } else if constexpr (std::is_floating_point_v<B>) {
        return "number";
    } else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, std::string_view> ||
                         std::is_same_v<B, const char*>) {
        return "string";
    } else if constexpr (std::is_same_v<B, Function>) {
        return "function?";  // a function handle takes nil too
    } else if constexpr (std::is_same_v<B, Ref> || std::is_same_v<B, Value>) {
        return "any";
    } else if constexpr (IsOptional<B>::value) {
        return ScriptTypeName<typename B::value_type>(host) + "?";
    } else if constexpr (IsVector<B>::value) {
        return "{" + ScriptTypeName<typename IsVector<B>::Element>(host) + "}";
    } else if constexpr (IsTuple<B>::value) {
        return TupleTypeNames(host, static_cast<B*>(nullptr));
    } else if constexpr (IsShared<B>::value) {
        return BoundClassName(host, TypeTag<typename IsShared<B>::Element>());
    } else if constexpr (std::is_pointer_v<B> && std::is_class_v<std::remove_pointer_t<B>>) {
        return BoundClassName(host, TypeTag<std::remove_pointer_t<B>>()) + "?";
    } else if constexpr (std::is_class_v<B>) {
        return BoundClassName(host, TypeTag<B>());
    } else {
        return "value";
    }
}

struct BoundBase {
    std::string name;  // "ByteBuffer.WriteInt", used in messages
    int (*call)(lua_State*, BoundBase*) = nullptr;
    bool (*match)(lua_State*, BoundBase*) = nullptr;
    // "(integer, string?) -> boolean" for the API reference; `skip` leading parameters
    // (the object of a method) are left out.
    std::string (*signature)(const Host&, size_t skip) = nullptr;
    int required = 0;                 // native parameters without a default (std::optional)
    int arity = 0;                    // native parameters
    int self = 0;                     // 1 for a method: its first parameter is the object
    bool checkCount = false;          // too many or too few arguments is an error naming the member
    std::vector<std::string> params;  // the parameters' names for the reference ("id", "onClick")
    std::string doc;                  // this overload's description, when it has its own
    virtual ~BoundBase() = default;
};

template <class R>
int PushResult(lua_State* L, R&& r) {
    using B = Bare<R>;
    if constexpr (std::is_same_v<B, std::tuple<>>) {
        return 0;
    } else if constexpr (requires { std::tuple_size<B>::value; } && !std::is_same_v<B, std::string>) {
        std::apply([L](auto&&... v) { (Stack<Bare<decltype(v)>>::Push(L, v), ...); }, r);
        return static_cast<int>(std::tuple_size_v<B>);
    } else {
        Stack<B>::Push(L, std::forward<R>(r));
        return 1;
    }
}

template <class F>
struct Bound final : BoundBase {
    F fn;
    int firstArg;  // 1 for functions and methods; 2 for a script call form obj.F(...)

    using Sig = Signature<F>;
    using Args = typename Sig::Args;
    static constexpr size_t kArity = std::tuple_size_v<Args>;

    template <size_t... I>
    static constexpr size_t RequiredImpl(std::index_sequence<I...>) {
        size_t required = 0;
        ((IsOptional<Bare<std::tuple_element_t<I, Args>>>::value ? 0 : (required = I + 1)), ...);
        return required;
    }
    static constexpr size_t kRequired = RequiredImpl(std::make_index_sequence<kArity>{});

    Bound(std::string n, F f, int first = 1) : fn(std::move(f)), firstArg(first) {
        name = std::move(n);
        call = &Call;
        match = &Match;
        signature = &Describe;
        required = static_cast<int>(kRequired);
        arity = static_cast<int>(kArity);
    }

    template <size_t... I>
    static std::string ParamsImpl(const Host& host, size_t skip, std::index_sequence<I...>) {
        std::string out;
        ((I >= skip ? (void)(out += (out.size() ? ", " : "") + ScriptTypeName<std::tuple_element_t<I, Args>>(host))
                    : (void)0),
         ...);
        return out;
    }
    static std::string Describe(const Host& host, size_t skip) {
        std::string out = "(" + ParamsImpl(host, skip, std::make_index_sequence<kArity>{}) + ")";
        std::string result = ScriptTypeName<typename Sig::Result>(host);
        if (!result.empty()) out += " -> " + result;
        return out;
    }

    template <size_t... I>
    static int Invoke([[maybe_unused]] lua_State* L, Bound* self, std::index_sequence<I...>) {
        [[maybe_unused]] int base = self->firstArg;
        std::tuple<Held<std::tuple_element_t<I, Args>>...> args{
            StackOf<std::tuple_element_t<I, Args>>::Get(L, base + static_cast<int>(I))...};
        if constexpr (std::is_void_v<typename Sig::Result>) {
            std::apply(self->fn, std::move(args));
            return 0;
        } else {
            return PushResult(L, std::apply(self->fn, std::move(args)));
        }
    }
    static int Call(lua_State* L, BoundBase* b) {
        return Invoke(L, static_cast<Bound*>(b), std::make_index_sequence<kArity>{});
    }
    template <size_t... I>
    static bool MatchImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int base, std::index_sequence<I...>) {
        return (StackOf<std::tuple_element_t<I, Args>>::Is(L, base + static_cast<int>(I)) && ...);
    }
    static bool Match(lua_State* L, BoundBase* b) {
        auto* self = static_cast<Bound*>(b);
        int given = lua_gettop(L) - self->firstArg + 1;
        if (given < static_cast<int>(kRequired) || given > static_cast<int>(kArity)) return false;
        return MatchImpl(L, self->firstArg, std::make_index_sequence<kArity>{});
    }
};

template <class T, class F>
struct MemberCaller;
template <class T, class R, class C, class... A>
struct MemberCaller<T, R (C::*)(A...)> {
    static auto Make(R (C::*f)(A...)) {
        return [f](T& self, A... a) -> R { return (self.*f)(std::forward<A>(a)...); };
    }
};
template <class T, class R, class C, class... A>
struct MemberCaller<T, R (C::*)(A...) const> {
    static auto Make(R (C::*f)(A...) const) {
        return [f](T& self, A... a) -> R { return (self.*f)(std::forward<A>(a)...); };
    }
};

// A member function becomes a callable taking the object first.
template <class T, class F>
auto AsCallable(F f) {
    if constexpr (std::is_member_function_pointer_v<F>) {
        return MemberCaller<T, F>::Make(f);
    } else {
        return f;
    }
}

// lua_CFunctions behind every bound member.
int CallDirect(lua_State* L);
int CallOverloaded(lua_State* L);
void PushMember(lua_State* L, Host& host, int table, const std::string& key, std::unique_ptr<BoundBase> bound);
// The same, and records the member for the API reference.
void PushMember(lua_State* L, Host& host, int table, const std::string& key, std::unique_ptr<BoundBase> bound,
                const std::string& owner, ApiKind kind);
// Instances of a class without getters index their methods table directly (the fast path);
// the first getter switches __index to the function that also reads properties.
void EnableGetters(lua_State* L, ClassInfo& info);

// ------------------------------------------------------------------ builders
//
// Every builder takes an optional one-line description for the API reference (`vandra api`,
// docs/scripting.md): `.Doc("...")` describes the member registered just before it, or the
// class or table itself when it comes first. `.Params("id, onClick, stopPropagation")` names
// the parameters of the function registered just before it (an overload names its own).

// Functions and properties on a table: a class's static side, or a plain table of helpers.
class StaticBuilder {
public:
    StaticBuilder(Host& host, std::string name, int table, int getters, int setters, std::string owner = "")
        : host_(host),
          name_(std::move(name)),
          owner_(owner.empty() ? name_ : std::move(owner)),
          table_(table),
          getters_(getters),
          setters_(setters) {}

    template <class F>
    StaticBuilder& Function(const std::string& key, F f) {
        PushMember(host_.L(), host_, table_, key, Checked(std::make_unique<Bound<F>>(name_ + "." + key, std::move(f))),
                   owner_, key == "New" && isClass_ ? ApiKind::Constructor : ApiKind::Function);
        last_ = key;
        return *this;
    }
    // Functions registered from here on refuse calls with more arguments than they take, or
    // fewer than they need: "Name.F: expected 2 arguments, got 3".
    StaticBuilder& CheckArgumentCounts(bool on = true) {
        checkCounts_ = on;
        return *this;
    }
    template <class G>
    StaticBuilder& Property(const std::string& key, G getter) {
        PushMember(host_.L(), host_, getters_, key, std::make_unique<Bound<G>>(name_ + "." + key, std::move(getter)),
                   owner_, ApiKind::StaticGetter);
        last_ = key;
        return *this;
    }
    template <class G, class S>
    StaticBuilder& Property(const std::string& key, G getter, S setter) {
        Property(key, std::move(getter));
        PushMember(host_.L(), host_, setters_, key, std::make_unique<Bound<S>>(name_ + "." + key, std::move(setter)),
                   owner_, ApiKind::StaticSetter);
        return *this;
    }
    template <class V>
    StaticBuilder& Constant(const std::string& key, V value) {
        return Property(key, [value] { return value; });
    }
    StaticBuilder& Doc(std::string_view text) {
        host_.Describe(owner_, last_, text);
        return *this;
    }
    StaticBuilder& Params(std::string_view names) {
        host_.NameParams(owner_, last_, names);
        return *this;
    }
    void MarkClass() { isClass_ = true; }
    const std::string& lastKey() const { return last_; }

protected:
    template <class B>
    std::unique_ptr<B> Checked(std::unique_ptr<B> b) {
        b->checkCount = checkCounts_;
        return b;
    }
    bool checkCounts_ = false;
    Host& host_;
    std::string name_;
    std::string owner_;
    int table_, getters_, setters_;
    std::string last_;
    bool isClass_ = false;
};

template <class T>
class ClassBuilder {
public:
    ClassBuilder(Host& host, ClassInfo& info, StaticBuilder statics)
        : host_(host), info_(info), statics_(std::move(statics)) {
        statics_.MarkClass();
    }

    // New(args...) makes an object shared by scripts and native code.
    template <class... A>
    ClassBuilder& Constructor() {
        return Static("New", [](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
    }
    template <class F>
    ClassBuilder& Constructor(F factory) {
        return Static("New", std::move(factory));
    }

    template <class F>
    ClassBuilder& Method(const std::string& key, F f) {
        auto c = AsCallable<T>(f);
        auto bound = std::make_unique<Bound<decltype(c)>>(info_.shortName + "." + key, std::move(c));
        bound->self = 1;
        bound->checkCount = checkCounts_;
        PushMember(host_.L(), host_, info_.methods, key, std::move(bound), info_.name, ApiKind::Method);
        last_ = key;
        return *this;
    }
    // Methods, constructors and static functions registered from here on refuse calls with
    // more arguments than they take, or fewer than they need.
    ClassBuilder& CheckArgumentCounts(bool on = true) {
        checkCounts_ = on;
        statics_.CheckArgumentCounts(on);
        return *this;
    }

    // A read-write field, or a getter and setter pair.
    template <class M, class C, std::enable_if_t<std::is_base_of_v<C, T>, int> = 0>
    ClassBuilder& Property(const std::string& key, M C::*field) {
        ReadOnly(key, [field](T& self) { return self.*field; });
        return Setter(key, [field](T& self, M v) { self.*field = std::move(v); });
    }
    template <class G, class S>
    ClassBuilder& Property(const std::string& key, G getter, S setter) {
        ReadOnly(key, std::move(getter));
        return Setter(key, std::move(setter));
    }
    template <class G>
    ClassBuilder& ReadOnly(const std::string& key, G getter) {
        auto c = AsCallable<T>(getter);
        PushMember(host_.L(), host_, info_.getters, key,
                   std::make_unique<Bound<decltype(c)>>(info_.shortName + "." + key, std::move(c)), info_.name,
                   ApiKind::Getter);
        EnableGetters(host_.L(), info_);
        last_ = key;
        return *this;
    }
    template <class M, class C, std::enable_if_t<std::is_base_of_v<C, T>, int> = 0>
    ClassBuilder& ReadOnly(const std::string& key, M C::*field) {
        return ReadOnly(key, [field](T& self) { return self.*field; });
    }

    template <class F>
    ClassBuilder& Static(const std::string& key, F f) {
        statics_.Function(key, std::move(f));
        last_ = key;
        return *this;
    }
    template <class G>
    ClassBuilder& StaticProperty(const std::string& key, G getter) {
        statics_.Property(key, std::move(getter));
        last_ = key;
        return *this;
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& key, G getter, S setter) {
        statics_.Property(key, std::move(getter), std::move(setter));
        last_ = key;
        return *this;
    }

    ClassBuilder& Doc(std::string_view text) {
        host_.Describe(info_.name, last_, text);
        return *this;
    }
    ClassBuilder& Params(std::string_view names) {
        host_.NameParams(info_.name, last_, names);
        return *this;
    }

    // Takes over the members of an already registered base class.
    template <class B>
    ClassBuilder& Base();

private:
    template <class S>
    ClassBuilder& Setter(const std::string& key, S setter) {
        auto c = AsCallable<T>(setter);
        PushMember(host_.L(), host_, info_.setters, key,
                   std::make_unique<Bound<decltype(c)>>(info_.shortName + "." + key, std::move(c)), info_.name,
                   ApiKind::Setter);
        return *this;
    }

    Host& host_;
    ClassInfo& info_;
    StaticBuilder statics_;
    std::string last_;
    bool checkCounts_ = false;
};

void InheritMembers(lua_State* L, ClassInfo& derived, ClassInfo& base);
StaticBuilder MakeClass(Host& host, ClassInfo& info);

template <class T>
template <class B>
ClassBuilder<T>& ClassBuilder<T>::Base() {
    static_assert(std::is_base_of_v<B, T>);
    ClassInfo* base = host_.FindClass(TypeTag<B>());
    if (!base) throw std::logic_error(info_.name + ": base class must be registered first");
    info_.base = base;
    info_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    InheritMembers(host_.L(), info_, *base);
    host_.NoteBase(info_.name, base->name);
    return *this;
}

template <class T>
ClassBuilder<T> Host::Class(const std::string& dottedName, std::string_view doc) {
    ClassInfo& info = NewClass(TypeTag<T>(), dottedName);
    NoteOwner(dottedName, true, doc);
    return ClassBuilder<T>(*this, info, MakeClass(*this, info));
}

}  // namespace vandra::script
