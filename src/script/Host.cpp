#include "script/Host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <set>

#include "engine/Files.h"
#include "engine/Log.h"
#include "script/Bind.h"
#include "script/Sandbox.h"
#include "script/modules/Modules.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
#if defined(VANDRA_BITOP_MODULE)
int luaopen_bit(lua_State* L);
#endif
}

namespace vandra::script {

void RegisterHost(lua_State* L, Host* host);
void LoadMetaChunks(lua_State* L, int& instanceMeta, int& staticMeta);
void InstallWideIntegers(lua_State* L);

namespace {

Host* g_current = nullptr;

// ---------------------------------------------------------------- stop requests
//
// A stop arms an instruction-count hook that raises a script error. PUC Lua keeps the hook
// set all the time (coroutines inherit it when made); LuaJIT's hook is global to the state
// and armed only on a stop, because its interpreter pays for a hook on every instruction.
// Code LuaJIT has already compiled to machine code runs no hooks: a loop caught there is
// ended by the shell's watchdog instead.
std::atomic<bool> g_stopRequested{false};
std::atomic<lua_State*> g_stopState{nullptr};
constexpr int kHookEvery = 1000;

void StopHook(lua_State* L, lua_Debug*) {
    if (g_stopRequested.load(std::memory_order_relaxed)) luaL_error(L, "script stopped: the shell is stopping");
}

void ArmStopHook(lua_State* L, bool stopping) {
#if defined(VANDRA_PUC_LUA)
    lua_sethook(L, &StopHook, LUA_MASKCOUNT, stopping ? 1 : kHookEvery);
#else
    if (stopping)
        lua_sethook(L, &StopHook, LUA_MASKCOUNT, 1);
    else
        lua_sethook(L, nullptr, 0, 0);
#endif
}

// Descriptions of the global functions the host calls, for the API reference.
std::vector<std::pair<std::string, std::string>>& EntryPoints() {
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

std::vector<Host::Binder>& Binders() {
    static std::vector<Host::Binder> binders;
    return binders;
}

// print() of the scripts goes to the shell's log.
int PrintToLog(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    engine::Log::Info(std::string_view(text ? text : "", len));
    return 0;
}

int NotInThisBuild(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    return luaL_error(L, "module '%s' is not available in this build of the shell", name);
}

// package.loaders entry that reads scripts through the host's source.
// Returns 0 with a chunk pushed, 1 with a "not found" note pushed, 2 with an error pushed.
int LoadFromSource(lua_State* L) {
    try {
        Host& host = HostOf(L);
        size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        std::string module(s ? s : "", n);
        if (!host.source()) {
            lua_pushstring(L, "\n\tno script source");
            return 1;
        }
        std::string chunk;
        auto code = host.source()->Load(module, chunk);
        if (!code) {
            std::string note = "\n\tno script '" + module + "' in " + host.source()->Describe();
            lua_pushlstring(L, note.data(), note.size());
            return 1;
        }
        std::string refusal = host.sandboxed() ? BytecodeRefusal(host, module, *code, chunk) : std::string();
        if (!refusal.empty()) {
            lua_pushlstring(L, refusal.data(), refusal.size());
            return 2;
        }
        return luaL_loadbuffer(L, code->data(), code->size(), chunk.c_str()) == 0 ? 0 : 2;
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        return 2;
    }
}

int SourceLoader(lua_State* L) {
    int status = LoadFromSource(L);
    if (status == 2) return lua_error(L);
    return 1;
}

void SplitTraceback(const std::string& full, std::string& message, std::string& traceback) {
    auto pos = full.find("\nstack traceback:");
    if (pos == std::string::npos) {
        message = full;
        traceback.clear();
    } else {
        message = full.substr(0, pos);
        traceback = full.substr(pos + 1);
    }
}

// After a protected call with the handler at `base`: on failure, takes the message,
// clears the stack down to below the handler and throws script::Error.
void RaiseIfFailed(lua_State* L, int rc, int base, int restore) {
    if (rc == 0) return;
    std::string message, traceback;
    {
        std::string full;
        if (const char* s = lua_tostring(L, -1))
            full = s;
        else
            full = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
        SplitTraceback(full, message, traceback);
    }
    lua_settop(L, restore);
    throw Error(message, traceback);
}

void RaiseIfFailed(lua_State* L, int rc, int base) { RaiseIfFailed(L, rc, base, base - 1); }

// The error handler of every protected call from native code: the message with the stack
// traceback of where it was raised. A C function, so that a handler already on the stack is
// recognised without a registry lookup.
int HostTraceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;  // any other error object stays as it is
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);  // from the function that raised, not this handler
    lua_call(L, 2, 1);
    return 1;
}

bool HandlerOnTop(lua_State* L) { return lua_tocfunction(L, -1) == &HostTraceback; }

// (dotted, create) -> found, value. Runs inside a protected call: __index and __newindex
// metamethods of the tables on the way may raise.
int PathStep(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    bool create = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        const char* dot = static_cast<const char*>(std::memchr(s + start, '.', n - start));
        size_t end = dot ? static_cast<size_t>(dot - s) : n;
        if (!lua_istable(L, -1)) {
            lua_pushboolean(L, 0);
            lua_pushnil(L);
            return 2;
        }
        lua_pushlstring(L, s + start, end - start);
        lua_gettable(L, -2);  // honours __index: class tables may be proxies
        if (lua_isnil(L, -1) && create) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, s + start, end - start);
            lua_pushvalue(L, -2);
            lua_settable(L, -4);
        }
        lua_remove(L, -2);
        if (!dot) break;
        start = end + 1;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -2);
    return 2;
}

}  // namespace

detail::RefData::~RefData() {
    if (state && state->L) luaL_unref(state->L, LUA_REGISTRYINDEX, ref);
}

Ref Ref::FromStack(lua_State* L, int index) {
    Ref r;
    if (lua_isnoneornil(L, index)) return r;
    lua_pushvalue(L, index);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    auto data = std::make_shared<detail::RefData>();
    data->state = HostOf(L).state();
    data->ref = ref;
    r.data_ = std::move(data);
    return r;
}

void Ref::Push(lua_State* L) const {
    if (!data_ || !data_->state->L)
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, data_->ref);
}

bool Ref::operator==(const Ref& o) const {
    if (!data_ || !o.data_) return !data_ && !o.data_;
    if (data_ == o.data_) return true;
    lua_State* L = data_->state->L;
    if (!L || data_->state != o.data_->state) return false;
    Push(L);
    o.Push(L);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

Value Function::CallValues(const Value* args, size_t count) const {
    Host* h = host();
    if (!h) return {};
    lua_State* L = h->L();
    const int token = detail::BeginCall(*h, *this);
    const int base = token < 0 ? -token : token;
    const int restore = token < 0 ? base : base - 1;
    try {
        for (size_t i = 0; i < count; ++i) h->Push(args[i]);
    } catch (...) {
        detail::AbortCall(*h, token);
        throw;
    }
    RaiseIfFailed(L, lua_pcall(L, static_cast<int>(count), 1, base), base, restore);
    Value v = h->ToValue(-1);
    lua_settop(L, restore);
    return v;
}

thread_local CallBatch* CallBatch::innermost_ = nullptr;

CallBatch::CallBatch(Host* host) {
    if (!host) host = Host::Current();
    if (!host) return;
    state_ = host->state();
    host->PushTraceback();
    base_ = lua_gettop(host->L());
    outer_ = innermost_;
    innermost_ = this;
}

CallBatch::~CallBatch() {
    if (!state_) return;
    if (innermost_ == this) innermost_ = outer_;
    if (!state_->L) return;
    if (lua_gettop(state_->L) >= base_) lua_settop(state_->L, base_ - 1);
}

const CallBatch* CallBatch::Usable() {
    const CallBatch* b = innermost_;
    if (!b || !b->state_->L) return nullptr;
    lua_State* L = b->state_->L;
    // A call from a deeper Lua frame (a binding run by a script inside the batch) sees another
    // stack: there the batch's handler is not at the top.
    return lua_gettop(L) == b->base_ && lua_tocfunction(L, b->base_) == &HostTraceback ? b : nullptr;
}

void CallBatch::Call(int ref) const {
    lua_State* L = state_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (const int rc = lua_pcall(L, 0, 0, base_)) Finish(rc);
}

void CallBatch::Call(int ref, double a) const {
    lua_State* L = state_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, a);
    if (const int rc = lua_pcall(L, 1, 0, base_)) Finish(rc);
}

void CallBatch::Call(int ref, const Ref& a) const {
    lua_State* L = state_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    a.Push(L);
    if (const int rc = lua_pcall(L, 1, 0, base_)) Finish(rc);
}

// A call leaves the stack as it found it; a failure leaves its message, dropped here.
void CallBatch::Finish(int rc) const { RaiseIfFailed(state_->L, rc, base_, base_); }

namespace detail {

void PushArg(Host& host, double v) { lua_pushnumber(host.L(), v); }
void PushArg(Host& host, bool v) { lua_pushboolean(host.L(), v); }
void PushWide(Host& host, uint64_t bits, bool isUnsigned) {
    if (isUnsigned)
        Stack<uint64_t>::Push(host.L(), bits);
    else
        Stack<int64_t>::Push(host.L(), static_cast<int64_t>(bits));
}
void PushArg(Host& host, const Value& v) { host.Push(v); }
void PushArg(Host& host, const Ref& v) { v.Push(host.L()); }

void PushSharedArg(Host& host, const void* tag, void* ptr, const void* owner, ShareFn share) {
    PushBox(host.L(), host.BoundClass(tag), ptr, share(owner), {}, false);
}

// The token is the handler's index, negative when a batch owns the handler (and the stack
// goes back to it, not below it).
int BeginCall(Host& host, const Ref& fn) {
    lua_State* L = host.L();
    // The handler goes below the function, so nothing has to be moved around the call.
    int token;
    if (HandlerOnTop(L)) {
        token = -lua_gettop(L);
    } else {
        host.PushTraceback();
        token = lua_gettop(L);
    }
    fn.Push(L);
    return token;
}

void FinishCall(Host& host, int token, int nargs) {
    lua_State* L = host.L();
    const int base = token < 0 ? -token : token;
    const int restore = token < 0 ? base : base - 1;
    RaiseIfFailed(L, lua_pcall(L, nargs, 0, base), base, restore);
    lua_settop(L, restore);
}

void AbortCall(Host& host, int token) { lua_settop(host.L(), token < 0 ? -token : token - 1); }

}  // namespace detail

std::optional<std::string> FileScriptSource::Load(const std::string& module, std::string& chunkName) {
    std::string rel = module;
    if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".lua") == 0) rel.resize(rel.size() - 4);
    std::replace(rel.begin(), rel.end(), '.', '/');
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // Stay inside the script folder.
    if (rel.empty() || rel.front() == '/' || rel.find("//") != std::string::npos) return std::nullopt;
    for (const char* candidate : {".lua", "/init.lua"}) {
        std::string path = root_ + "/" + rel + candidate;
        if (auto code = engine::Files::ReadAll(path)) {
            chunkName = "@" + path;
            return code;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- host

Host::Host(HostOptions options) : options_(options) {
    L_ = luaL_newstate();
    if (!L_) throw std::runtime_error("cannot create the Lua state");
    luaL_openlibs(L_);
    InstallWideIntegers(L_);
    state_ = std::make_shared<detail::HostState>();
    state_->L = L_;
    state_->host = this;
    RegisterHost(L_, this);
    LoadMetaChunks(L_, instanceMeta_, staticMeta_);
    lua_getglobal(L_, "debug");
    lua_getfield(L_, -1, "traceback");
    lua_pushcclosure(L_, &HostTraceback, 1);
    traceback_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_pop(L_, 1);
    lua_pushcfunction(L_, &PrintToLog);
    lua_setglobal(L_, "print");
    OpenModules();
    InstallLoader();
    if (options_.sandbox) ApplySandbox();
    ArmStopHook(L_, g_stopRequested.load());
    previous_ = g_current;
    g_current = this;
    g_stopState = L_;
}

Host::~Host() {
    if (g_current == this) g_current = previous_;
    g_stopState = g_current ? g_current->L_ : nullptr;
    state_->L = nullptr;  // handles released from here on do nothing
    state_->host = nullptr;
    lua_close(L_);
}

Host* Host::Current() { return g_current; }

void Host::RequestStop() {
    g_stopRequested = true;
    if (lua_State* L = g_stopState.load()) ArmStopHook(L, true);
}

void Host::ClearStop() {
    g_stopRequested = false;
    if (lua_State* L = g_stopState.load()) ArmStopHook(L, false);
}

bool Host::StopRequested() { return g_stopRequested.load(); }

void Host::AddBinder(Binder binder) {
    auto& list = Binders();
    if (std::find(list.begin(), list.end(), binder) == list.end()) list.push_back(binder);
}

void Host::ApplyBinders() {
    for (Binder b : Binders()) {
        section_.clear();  // each binder names the sections of what it registers
        b(*this);
    }
    section_.clear();
}

void Host::OpenModules() {
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    auto preload = [&](const char* name, lua_CFunction open) {
        lua_pushcfunction(L_, open);
        lua_setfield(L_, -2, name);
    };
    preload("cjson", luaopen_cjson);
    preload("cjson.safe", luaopen_cjson_safe);
    preload("lpeg", luaopen_lpeg);
    preload("socket.core", luaopen_socket_core);
#if defined(VANDRA_BITOP_MODULE)
    preload("bit", luaopen_bit);
#endif
    preload("pb", luaopen_pb);
    preload("sproto.core", luaopen_sproto_core);
    for (const char* name : {"protobuf.c"}) {
        lua_pushstring(L_, name);
        lua_pushcclosure(L_, &NotInThisBuild, 1);
        lua_setfield(L_, -2, name);
        missing_.push_back(name);
    }
    lua_pop(L_, 2);
    // Opened at start, as the scripts expect them already loaded.
    for (const char* name : {"cjson", "cjson.safe", "lpeg", "bit", "socket.core", "pb", "sproto.core"}) {
        lua_getglobal(L_, "require");
        lua_pushstring(L_, name);
        if (lua_pcall(L_, 1, 0, 0) != 0) {
            engine::Log::Error(std::string("script host: cannot open module ") + name + ": " + lua_tostring(L_, -1));
            lua_pop(L_, 1);
        }
    }
}

void Host::InstallLoader() {
    lua_getglobal(L_, "package");
    // Scripts come only from the host's source; no native modules from script folders.
    lua_pushstring(L_, "");
    lua_setfield(L_, -2, "path");
    lua_pushstring(L_, "");
    lua_setfield(L_, -2, "cpath");
    lua_getfield(L_, -1, "loaders");
    lua_newtable(L_);
    lua_rawgeti(L_, -2, 1);  // keep the preload searcher first
    lua_rawseti(L_, -2, 1);
    lua_pushcfunction(L_, &SourceLoader);
    lua_rawseti(L_, -2, 2);
    lua_setfield(L_, -3, "loaders");
    lua_pop(L_, 2);
}

void Host::SetSource(std::unique_ptr<ScriptSource> source) { source_ = std::move(source); }

void Host::PushTraceback() { lua_rawgeti(L_, LUA_REGISTRYINDEX, traceback_); }

void Host::Invoke(int nargs, int nresults) {
    int base = lua_gettop(L_) - nargs;  // the function
    lua_rawgeti(L_, LUA_REGISTRYINDEX, traceback_);
    lua_insert(L_, base);
    int rc = lua_pcall(L_, nargs, nresults, base);
    lua_remove(L_, base);
    RaiseIfFailed(L_, rc, base);  // the message, if any, now sits at `base`
}

void Host::Run(const std::string& module) {
    if (!source_) throw Error("no script source for '" + module + "'");
    std::string chunk;
    auto code = source_->Load(module, chunk);
    if (!code) throw Error("cannot find script '" + module + "' in " + source_->Describe());
    if (options_.sandbox) {
        std::string refusal = BytecodeRefusal(*this, module, *code, chunk);
        if (!refusal.empty()) throw Error(refusal);
    }
    ran_.insert(module);
    DoString(*code, chunk);
}

bool Host::Rerun(const std::string& module, const std::string& keep) {
    if (!ran_.count(module) || !source_) return false;
    std::string chunk;
    auto code = source_->Load(module, chunk);
    if (!code) throw Error("cannot find script '" + module + "' in " + source_->Describe());
    if (options_.sandbox) {
        std::string refusal = BytecodeRefusal(*this, module, *code, chunk);
        if (!refusal.empty()) throw Error(refusal);
    }
    const int top = lua_gettop(L_);
    if (luaL_loadbuffer(L_, code->data(), code->size(), chunk.c_str()) != 0) {
        std::string msg = lua_tostring(L_, -1);
        lua_settop(L_, top);
        throw Error(msg);
    }
    lua_getfield(L_, LUA_GLOBALSINDEX, keep.c_str());  // the table to keep, below the chunk
    lua_insert(L_, -2);
    // Puts the fields of a new global table into the kept one and makes that the global again.
    auto merge = [&] {
        lua_settop(L_, top + 1);
        if (!lua_istable(L_, top + 1)) return;
        lua_getfield(L_, LUA_GLOBALSINDEX, keep.c_str());
        if (lua_istable(L_, -1) && !lua_rawequal(L_, -1, top + 1)) {
            lua_pushnil(L_);
            while (lua_next(L_, -2) != 0) {
                lua_pushvalue(L_, -2);
                lua_insert(L_, -2);
                lua_rawset(L_, top + 1);
            }
        }
        lua_pop(L_, 1);
        lua_pushvalue(L_, top + 1);
        lua_setfield(L_, LUA_GLOBALSINDEX, keep.c_str());
    };
    try {
        Invoke(0, 0);
    } catch (const Error&) {
        merge();
        lua_settop(L_, top);
        throw;
    }
    merge();
    lua_settop(L_, top);
    return true;
}

bool Host::Reload(const std::string& module) {
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "loaded");
    lua_remove(L_, -2);
    lua_getfield(L_, -1, module.c_str());
    bool loaded = !lua_isnil(L_, -1);
    const int old = lua_gettop(L_);  // the old module, above package.loaded
    if (!loaded) {
        lua_pop(L_, 2);
        return false;
    }
    std::string chunk;
    std::optional<std::string> code = source_ ? source_->Load(module, chunk) : std::nullopt;
    std::string problem;
    if (!code) {
        problem = "cannot find script '" + module + "'";
    } else if (options_.sandbox) {
        problem = BytecodeRefusal(*this, module, *code, chunk);
    }
    if (problem.empty() && luaL_loadbuffer(L_, code->data(), code->size(), chunk.c_str()) != 0) {
        problem = lua_tostring(L_, -1);
        lua_pop(L_, 1);
    }
    if (!problem.empty()) {
        lua_pop(L_, 2);
        throw Error(problem);
    }
    lua_pop(L_, 1);  // compiled: now run it as require would
    lua_pushnil(L_);
    lua_setfield(L_, -3, module.c_str());
    lua_getglobal(L_, "require");
    lua_pushstring(L_, module.c_str());
    try {
        Invoke(1, 0);
    } catch (const Error&) {
        lua_pushvalue(L_, old);  // the old module stays
        lua_setfield(L_, old - 1, module.c_str());
        lua_settop(L_, old - 2);
        throw;
    }
    lua_settop(L_, old - 2);
    return true;
}

void Host::CollectGarbage() { lua_gc(L_, LUA_GCCOLLECT, 0); }

void Host::DoString(const std::string& code, const std::string& chunkName) {
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != 0) {
        std::string msg = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        throw Error(msg);
    }
    Invoke(0, 0);
}

bool Host::PushPath(const std::string& dotted, bool create) {
    const int base = lua_gettop(L_) + 1;
    PushTraceback();
    lua_pushcfunction(L_, &PathStep);
    lua_pushlstring(L_, dotted.data(), dotted.size());
    lua_pushboolean(L_, create);
    RaiseIfFailed(L_, lua_pcall(L_, 2, 2, base), base);
    bool found = lua_toboolean(L_, -2) != 0;
    lua_remove(L_, -2);
    lua_remove(L_, base);
    if (!found) lua_pop(L_, 1);
    return found;
}

bool Host::HasFunction(const std::string& dotted) {
    if (!PushPath(dotted, false)) return false;
    bool is = lua_isfunction(L_, -1);
    lua_pop(L_, 1);
    return is;
}

Value Host::GetGlobal(const std::string& dotted) {
    if (!PushPath(dotted, false)) return {};
    Value v = ToValue(-1);
    lua_pop(L_, 1);
    return v;
}

bool Host::CallNamed(const std::string& dotted, const std::vector<Value>& args) {
    if (!PushPath(dotted, false)) return false;
    if (!lua_isfunction(L_, -1)) {
        lua_pop(L_, 1);
        return false;
    }
    for (auto& a : args) Push(a);
    Invoke(static_cast<int>(args.size()), 0);
    return true;
}

void Host::NoteOwner(const std::string& owner, bool isClass, std::string_view doc) {
    ApiOwner& o = owners_[owner];
    o.isClass = o.isClass || isClass;
    if (!doc.empty()) o.doc = doc;
    if (o.section.empty()) o.section = section_;
}

void Host::NoteBase(const std::string& owner, const std::string& base) { owners_[owner].base = base; }

void Host::NoteMember(const std::string& owner, const std::string& key, ApiKind kind, BoundBase* bound) {
    owners_[owner];
    api_.push_back({owner, key, kind, bound});
}

void Host::Describe(const std::string& owner, const std::string& member, std::string_view text) {
    if (member.empty()) {
        owners_[owner].doc = text;
        return;
    }
    docs_[{owner, member}] = text;
    // An overload keeps its own description as well.
    for (auto it = api_.rbegin(); it != api_.rend(); ++it)
        if (it->owner == owner && it->key == member) {
            if (it->kind == ApiKind::Constructor || it->kind == ApiKind::Method || it->kind == ApiKind::Function)
                it->bound->doc = text;
            break;
        }
}

void Host::NameParams(const std::string& owner, const std::string& member, std::string_view names) {
    for (auto it = api_.rbegin(); it != api_.rend(); ++it) {
        if (it->owner != owner || it->key != member) continue;
        if (it->kind != ApiKind::Constructor && it->kind != ApiKind::Method && it->kind != ApiKind::Function) continue;
        std::vector<std::string>& out = it->bound->params;
        out.clear();
        // Every comma separates two names, so "a, " names one parameter and leaves one unnamed.
        if (names.find_first_not_of(' ') == std::string_view::npos) return;
        size_t start = 0;
        while (true) {
            size_t comma = names.find(',', start);
            std::string_view one = names.substr(start, comma == std::string_view::npos ? names.npos : comma - start);
            while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
            while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
            out.emplace_back(one);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return;
    }
}

void Host::Section(const std::string& title, std::string_view intro) {
    section_ = title;
    for (auto& s : sections_)
        if (s.first == title) {
            if (!intro.empty()) s.second = intro;
            return;
        }
    sections_.emplace_back(title, std::string(intro));
}

void Host::DescribeEntryPoint(const std::string& signature, const std::string& text) {
    auto& list = EntryPoints();
    for (auto& e : list)
        if (e.first == signature) return;
    list.emplace_back(signature, text);
}

namespace {

// "(integer, {string}?) -> boolean" into the parameters' types and the result ("" for none).
std::vector<std::string> ParamTypes(const std::string& sig, std::string& result) {
    std::vector<std::string> types;
    size_t close = std::string::npos;
    int depth = 0;
    std::string cur;
    for (size_t i = 1; i < sig.size(); ++i) {
        char c = sig[i];
        if (c == '{' || c == '(') ++depth;
        if (c == '}') --depth;
        if (c == ')' && depth-- == 0) {
            close = i;
            break;
        }
        if (c == ',' && depth == 0) {
            types.push_back(cur);
            cur.clear();
        } else if (c != ' ' || !cur.empty()) {
            cur += c;
        }
    }
    if (!cur.empty()) types.push_back(cur);
    size_t arrow = close == std::string::npos ? close : sig.find("-> ", close);
    result = arrow == std::string::npos ? std::string() : sig.substr(arrow + 3);
    return types;
}

bool IsCallable(ApiKind k) { return k == ApiKind::Constructor || k == ApiKind::Method || k == ApiKind::Function; }

}  // namespace

std::vector<std::string> Host::ApiGaps() const {
    std::vector<std::string> gaps;
    for (auto& [owner, info] : owners_) {
        if (info.doc.empty()) gaps.push_back(owner + ": no description");
        if (info.section.empty()) gaps.push_back(owner + ": in no section");
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const ApiMember& m : api_) {
        if (m.kind == ApiKind::Setter || m.kind == ApiKind::StaticSetter) continue;
        std::string name = m.owner + "." + m.key;
        if (seen.insert({m.owner, m.key}).second && !docs_.count({m.owner, m.key}))
            gaps.push_back(name + ": no description");
        if (!IsCallable(m.kind) || !m.bound->signature) continue;
        std::string result;
        std::string sig = m.bound->signature(*this, m.kind == ApiKind::Method ? 1 : 0);
        size_t want = ParamTypes(sig, result).size();
        const auto& names = m.bound->params;
        bool named = names.size() == want &&
                     std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); });
        if (!named)
            gaps.push_back(name + sig + ": " + std::to_string(want) + " parameters, " + std::to_string(names.size()) +
                           " names");
    }
    return gaps;
}

std::string Host::ApiReference() const {
    std::string out =
        "# Script API reference\n\n"
        "Generated from the binding layer by `vandra api`; do not edit. Types: `integer` and\n"
        "`number` are Lua numbers (an integer argument drops its fraction), `int64` is a 64-bit\n"
        "integer (a plain number up to 2^53, beyond that a boxed 64-bit integer in the LuaJIT\n"
        "build and a decimal string in the PUC Lua build; both forms and decimal strings are\n"
        "accepted back), `T?` may be nil (a callback given as nil is not called), `{T}` is an\n"
        "array, `any` is any script value, and a class name is an object of that class. Methods\n"
        "are called as `obj:Name(...)`, functions and properties of a class or table as\n"
        "`Name.F(...)`. Times are in seconds unless a member says otherwise.\n\n";
    if (!EntryPoints().empty()) {
        out += "## Functions the scripts define\n\n";
        for (auto& [sig, text] : EntryPoints()) out += "- `" + sig + "`: " + text + "\n";
        out += "\n";
    }
    auto docOf = [this](const std::string& owner, const std::string& key) -> std::string {
        auto it = docs_.find({owner, key});
        return it == docs_.end() ? std::string() : ": " + it->second;
    };
    // "(id: string, onClick: function)" with the names the binding gives.
    auto call = [this](const ApiMember& m) {
        if (!m.bound->signature) return std::string("()");
        std::string result;
        std::vector<std::string> types =
            ParamTypes(m.bound->signature(*this, m.kind == ApiKind::Method ? 1 : 0), result);
        std::string text = "(";
        for (size_t i = 0; i < types.size(); ++i) {
            if (i) text += ", ";
            if (i < m.bound->params.size() && !m.bound->params[i].empty()) text += m.bound->params[i] + ": ";
            text += types[i];
        }
        text += ")";
        if (!result.empty()) text += " -> " + result;
        return text;
    };
    auto docOfCall = [&docOf](const ApiMember& m) {
        return m.bound->doc.empty() ? docOf(m.owner, m.key) : ": " + m.bound->doc;
    };
    auto writeOwner = [&](const std::string& owner, const ApiOwner& info) {
        out += "### " + owner +
               (info.isClass ? " (class" + (info.base.empty() ? "" : ", from " + info.base) + ")" : "") + "\n\n";
        if (!info.doc.empty()) out += info.doc + "\n\n";
        std::set<std::string> seenProps;
        std::string lines;
        for (const ApiMember& m : api_) {
            if (m.owner != owner) continue;
            switch (m.kind) {
                case ApiKind::Constructor:
                case ApiKind::Function:
                    lines += "- `" + owner + "." + m.key + call(m) + "`" + docOfCall(m) + "\n";
                    break;
                case ApiKind::Method: lines += "- `obj:" + m.key + call(m) + "`" + docOfCall(m) + "\n"; break;
                case ApiKind::Getter:
                case ApiKind::StaticGetter: {
                    if (!seenProps.insert(m.key).second) break;
                    bool writable = false;
                    ApiKind setter = m.kind == ApiKind::Getter ? ApiKind::Setter : ApiKind::StaticSetter;
                    for (const ApiMember& o : api_)
                        if (o.owner == owner && o.key == m.key && o.kind == setter) writable = true;
                    std::string type;
                    if (m.bound->signature) ParamTypes(m.bound->signature(*this, 0), type);
                    if (type.empty()) type = "nil";
                    std::string where = m.kind == ApiKind::Getter ? "obj." : owner + ".";
                    lines += "- `" + where + m.key + "`: " + type + (writable ? ", read-write" : ", read-only") +
                             " property" + docOf(owner, m.key) + "\n";
                    break;
                }
                default: break;
            }
        }
        out += lines.empty() ? "(no members)\n\n" : lines + "\n";
    };
    std::vector<std::pair<std::string, std::string>> parts = sections_;
    parts.emplace_back("", "");  // what no section claims, last
    for (auto& [title, intro] : parts) {
        bool any = false;
        for (auto& [owner, info] : owners_) {
            if (info.section != title) continue;
            if (!any) {
                out += "## " + (title.empty() ? std::string("Other") : title) + "\n\n";
                if (!intro.empty()) out += intro + "\n\n";
                any = true;
            }
            writeOwner(owner, info);
        }
    }
    return out;
}

ClassInfo& Host::BoundClass(const void* tag) const {
    ClassInfo* c = FindClass(tag);
    if (!c) throw std::runtime_error("native type is not bound for scripts");
    return *c;
}

ClassInfo* Host::FindClass(const void* tag) const {
    if (tag == lastTag_ && lastClass_) return lastClass_;
    auto it = classes_.find(tag);
    if (it == classes_.end()) return nullptr;
    lastTag_ = tag;
    lastClass_ = it->second.get();
    return lastClass_;
}

ClassInfo& Host::NewClass(const void* tag, const std::string& name) {
    auto& slot = classes_[tag];
    if (slot) throw std::logic_error("class registered twice: " + name);
    slot = std::make_unique<ClassInfo>();
    slot->name = name;
    auto dot = name.rfind('.');
    slot->shortName = dot == std::string::npos ? name : name.substr(dot + 1);
    slot->tag = tag;
    return *slot;
}

BoundBase* Host::Keep(std::unique_ptr<BoundBase> bound) {
    bound_.push_back(std::move(bound));
    return bound_.back().get();
}

void Host::Push(const Value& v) {
    switch (v.type()) {
        case Value::Type::Nil: lua_pushnil(L_); break;
        case Value::Type::Bool: lua_pushboolean(L_, v.AsBool()); break;
        case Value::Type::Number: lua_pushnumber(L_, v.AsNumber()); break;
        case Value::Type::String: lua_pushlstring(L_, v.AsString().data(), v.AsString().size()); break;
        case Value::Type::Ref: v.AsRef().Push(L_); break;
        case Value::Type::Object: {
            PushBox(L_, BoundClass(v.tag()), v.ptr(), v.strong(), v.weak(), v.weakRef());
            break;
        }
    }
}

Ref Host::ToRef(const Value& v) {
    Push(v);
    Ref r;
    try {
        r = Ref::FromStack(L_, -1);
    } catch (...) {
        lua_pop(L_, 1);
        throw;
    }
    lua_pop(L_, 1);
    return r;
}

Value Host::ToValue(int index) {
    switch (lua_type(L_, index)) {
        case LUA_TNONE:
        case LUA_TNIL: return {};
        case LUA_TBOOLEAN: return Value(lua_toboolean(L_, index) != 0);
        case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(L_, index)));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L_, index, &n);
            return Value(std::string(s, n));
        }
        default: return Value(Ref::FromStack(L_, index));
    }
}

namespace {

// "(integer, string?) -> boolean, string" into its parameter types and results.
void ParseSignature(const std::string& sig, std::vector<std::string>& params, std::vector<std::string>& results) {
    auto split = [](std::string_view text, std::vector<std::string>& out) {
        int depth = 0;
        std::string cur;
        for (char c : text) {
            if (c == '{' || c == '(') ++depth;
            if (c == '}' || c == ')') --depth;
            if (c == ',' && depth == 0) {
                out.push_back(cur);
                cur.clear();
                continue;
            }
            if (c == ' ' && cur.empty()) continue;
            cur += c;
        }
        if (!cur.empty()) out.push_back(cur);
    };
    size_t close = sig.find(')');
    if (sig.empty() || sig[0] != '(' || close == std::string::npos) return;
    split(std::string_view(sig).substr(1, close - 1), params);
    size_t arrow = sig.find("-> ", close);
    if (arrow != std::string::npos) split(std::string_view(sig).substr(arrow + 3), results);
}

}  // namespace

const ApiOwnerInfo* ApiModel::Find(const std::string& name) const {
    for (const ApiOwnerInfo& o : owners)
        if (o.name == name) return &o;
    return nullptr;
}

std::string ApiModel::FullName(const std::string& shortName) const {
    for (const ApiOwnerInfo& o : owners) {
        auto dot = o.name.rfind('.');
        if (o.isClass && (dot == std::string::npos ? o.name : o.name.substr(dot + 1)) == shortName) return o.name;
    }
    return shortName;
}

ApiModel Host::Api() const {
    ApiModel model;
    for (auto& [sig, text] : EntryPoints()) {
        ApiEntryPoint e;
        auto open = sig.find('(');
        e.name = sig.substr(0, open);
        if (open != std::string::npos) {
            std::vector<std::string> results;
            ParseSignature(sig.substr(open), e.params, results);
        }
        e.doc = text;
        model.entryPoints.push_back(std::move(e));
    }
    model.sections = sections_;
    using Kind = ApiMemberInfo::Kind;
    for (auto& [owner, info] : owners_) {
        ApiOwnerInfo o;
        o.name = owner;
        o.isClass = info.isClass;
        o.base = info.base;
        o.doc = info.doc;
        o.section = info.section;
        auto memberOf = [&o](const std::string& key, Kind kind) -> ApiMemberInfo& {
            for (ApiMemberInfo& m : o.members)
                if (m.key == key && m.kind == kind) return m;
            o.members.push_back({});
            o.members.back().key = key;
            o.members.back().kind = kind;
            return o.members.back();
        };
        for (const ApiMember& m : api_) {
            if (m.owner != owner) continue;
            auto doc = docs_.find({owner, m.key});
            std::string text = doc == docs_.end() ? std::string() : doc->second;
            std::string sig = m.bound->signature ? m.bound->signature(*this, m.kind == ApiKind::Method ? 1 : 0) : "()";
            ApiCallable call;
            std::vector<std::string> types;
            ParseSignature(sig, types, call.results);
            for (size_t i = 0; i < types.size(); ++i) {
                const auto& names = m.bound->params;
                bool named = i < names.size() && !names[i].empty();
                call.params.push_back({named ? names[i] : "arg" + std::to_string(i + 1), types[i]});
            }
            call.doc = m.bound->doc;
            switch (m.kind) {
                case ApiKind::Constructor:
                case ApiKind::Method:
                case ApiKind::Function: {
                    Kind kind = m.kind == ApiKind::Constructor ? Kind::Constructor
                                : m.kind == ApiKind::Method    ? Kind::Method
                                                               : Kind::Function;
                    ApiMemberInfo& member = memberOf(m.key, kind);
                    if (member.doc.empty()) member.doc = text.empty() ? call.doc : text;
                    member.overloads.push_back(std::move(call));
                    break;
                }
                case ApiKind::Getter:
                case ApiKind::StaticGetter: {
                    ApiMemberInfo& member =
                        memberOf(m.key, m.kind == ApiKind::Getter ? Kind::Property : Kind::StaticProperty);
                    member.type = call.results.empty() ? "nil" : call.results.front();
                    member.doc = text;
                    break;
                }
                case ApiKind::Setter:
                case ApiKind::StaticSetter:
                    memberOf(m.key, m.kind == ApiKind::Setter ? Kind::Property : Kind::StaticProperty).writable = true;
                    break;
            }
        }
        model.owners.push_back(std::move(o));
    }
    return model;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Host::OtherGlobals() {
    // Lua 5.1's own globals, and LuaJIT's `jit`, which the PUC Lua build lacks.
    static const std::set<std::string> kLua = {
        "_G",       "_VERSION",   "assert",  "collectgarbage", "coroutine", "debug",  "dofile",
        "error",    "gcinfo",     "getfenv", "getmetatable",   "io",        "ipairs", "load",
        "loadfile", "loadstring", "math",    "module",         "newproxy",  "next",   "os",
        "package",  "pairs",      "pcall",   "print",          "rawequal",  "rawget", "rawset",
        "require",  "select",     "setfenv", "setmetatable",   "string",    "table",  "tonumber",
        "tostring", "type",       "unpack",  "xpcall",         "jit"};
    std::set<std::string> bound;
    for (auto& [owner, info] : owners_) bound.insert(owner.substr(0, owner.find('.')));
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    const int top = lua_gettop(L_);
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    lua_pushnil(L_);
    while (lua_next(L_, -2) != 0) {
        if (lua_type(L_, -2) == LUA_TSTRING) {
            std::string name = lua_tostring(L_, -2);
            if (!kLua.count(name) && !bound.count(name)) {
                std::vector<std::string> fields;
                if (lua_istable(L_, -1)) {
                    lua_pushnil(L_);
                    while (lua_next(L_, -2) != 0) {
                        if (lua_type(L_, -2) == LUA_TSTRING) fields.push_back(lua_tostring(L_, -2));
                        lua_pop(L_, 1);
                    }
                }
                std::sort(fields.begin(), fields.end());
                out.emplace_back(name, std::move(fields));
            }
        }
        lua_pop(L_, 1);
    }
    lua_settop(L_, top);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vandra::script
