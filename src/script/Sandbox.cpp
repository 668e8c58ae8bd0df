/*
 * Replaces the file, process, environment and code-loading functions of a host's Lua state with
 * guarded ones, and applies the same path rules for native callers. Host::ApplySandbox installs
 * the guards: some just raise, others do the work themselves, and the io ones pass an already
 * opened file to the original function kept as an upvalue. A path goes through SandboxResolve,
 * which gives an open parent directory and a last name; the open, unlink or rename that follows
 * works from that descriptor, not from the path text. Scripts' source text ends in LoadText, while
 * BytecodeRefusal judges modules. The folders are looked up afresh on each call.
 */
#include "script/Sandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Bind.h"
#include "script/Host.h"

namespace vandra::script {
namespace {

namespace fs = std::filesystem;

// Empty when no runtime is current; SandboxResolve then refuses relative names and skips this
// folder for absolute ones.
std::string PersistentFolder() {
    engine::Runtime* rt = engine::Runtime::Current();
    return rt ? rt->GetPlatform().persistentDataPath : std::string();
}

// Tells only that a key is configured, not that any file was verified; BytecodeRefusal asks the
// signedFile guard for that.
bool SignedDownloads() {
    engine::Runtime* rt = engine::Runtime::Current();
    return rt && !rt->GetSettings().Get("update.public_key").empty();
}

// The path with every link resolved (the missing tail kept as written); "" when unknown.
std::string Resolved(const std::string& p) {
    if (p.empty()) return "";
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? std::string() : r.lexically_normal().string();
}

// The path without empty and "." parts, nor a trailing "/".
std::string Lexical(const std::string& p) {
    // Normalizing keeps a trailing slash, so "/a//b/./" first becomes "/a/b/" and the loop makes
    // it "/a/b". The size test keeps the root "/" itself.
    std::string out = fs::path(p).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// path is folder or lies beneath it (both in the same form).
bool Under(const std::string& path, const std::string& folder) {
    // An empty folder contains nothing. After the prefix matches, the next character must be a
    // separator: for the folder "/data/app", "/data/app/x" passes, but "/data/apple" has an 'l' at
    // index 9 and fails. The folder "/" already ends in its separator, hence the middle test.
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Both directions count, because changing a parent changes what it holds: renaming "/data" would
// also move "/data/scripts".
bool Overlap(const std::string& a, const std::string& b) { return Under(a, b) || Under(b, a); }

// The part of path beneath folder ("" when path is not under it).
std::optional<std::string> Below(const std::string& path, const std::string& folder) {
    // nullopt means the path is elsewhere, while an empty string means it is the folder itself.
    // "/data/app/x/y" under "/data/app" gives "x/y", without a leading slash, so the result can be
    // opened relative to the folder.
    if (!Under(path, folder)) return std::nullopt;
    size_t at = folder.size();
    while (at < path.size() && path[at] == '/') ++at;
    return path.substr(at);
}

bool HasDotDotPart(const std::string& path) {
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        // Compares whole parts, so "a/../b" is caught while "a..b" and "..." are ordinary names.
        std::string_view part(path.data() + start, (end == std::string::npos ? path.size() : end) - start);
        if (part == "..") return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

std::string ScriptFolder(const Host& host) { return host.source() ? host.source()->Folder() : std::string(); }

// Why a write to the real path `real` is refused ("" when it is allowed).
std::string WriteRefusal(const Host& host, const std::string& real) {
    // Both sides are compared with links resolved. The script folder may lie inside the persistent
    // folder, so being beneath the persistent root is not enough to permit a write.
    std::string scripts = Resolved(ScriptFolder(host));
    if (!scripts.empty() && Overlap(real, scripts)) return "the script folder";
    // The guard is optional, and its list is fetched for each write, so paths added to it later
    // count from then on.
    if (host.sandboxGuards().ownedPaths)
        for (const std::string& owned : host.sandboxGuards().ownedPaths())
            if (std::string r = Resolved(owned); !r.empty() && Overlap(real, r)) return "files of the hot update";
    return "";
}

// ---------------------------------------------------------------- the Lua side
//
// Each guard works in two halves: the part with C++ objects fills a Result and never raises;
// the Lua function raises (if it must) only after they are gone, since PUC Lua's errors jump
// over destructors.

constexpr size_t kMessage = 1200;

// A plain array without a destructor, so it may still be in scope when a Lua error jumps away. Set
// cuts longer text to 1199 characters and the terminator.
struct Message {
    char text[kMessage];
    void Set(const std::string& s) { std::snprintf(text, sizeof text, "%s", s.c_str()); }
};

// Raises "<where>message" naming the calling line.
int Raise(lua_State* L, const char* message) { return luaL_error(L, "%s", message); }

int Gone(lua_State* L) {
    const char* message = lua_tostring(L, lua_upvalueindex(1));
    return luaL_error(L, "%s", message);
}

// The message travels as the closure's upvalue, so the one function Gone serves every entry that
// is taken away.
void PushGone(lua_State* L, const char* message) {
    lua_pushstring(L, message);
    lua_pushcclosure(L, &Gone, 1);
}

// os.getenv without the shell's own settings: VANDRA_* in any case.
int GetEnv(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    static const char kPrefix[] = "VANDRA_";
    bool shells = true;
    // The array has 8 bytes with its terminator, so 7 characters are compared. A shorter name
    // stops the loop at its own terminator, before anything beyond it is read; "VANDRA" without
    // the underscore is therefore an ordinary name.
    for (size_t i = 0; i + 1 < sizeof kPrefix && shells; ++i)
        shells = name[i] != '\0' && std::toupper(static_cast<unsigned char>(name[i])) == kPrefix[i];
    // A hidden variable answers nil, the same as one that is not set.
    const char* value = shells ? nullptr : std::getenv(name);
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}

// A file name argument: a string, or an error naming the function.
const char* NameArg(lua_State* L, int i, const char* fn) {
    // Numbers are refused too, although Lua would turn them into strings. luaL_error does not
    // return, so the next line sees only strings.
    if (lua_type(L, i) != LUA_TSTRING) luaL_error(L, "%s: file name expected (sandbox)", fn);
    return lua_tostring(L, i);
}

// Opens the script's file for the library function (upvalue 1), which gets the name of the
// open descriptor: the file is the one resolved beneath the folder, whatever the name says.
// Leaves on the stack: the library function, the name, then `extra` more arguments from
// argument `firstExtra` on; or returns false with message set (and errno-like code).
enum class Open { Read, ReadWrite, Create };

// Returns a descriptor that CallLibrary later closes, or -1 with msg filled. A code of 0 marks a
// refusal by the sandbox's rules; any other value is the errno of the failed open. All strings
// made here are gone on return, so the caller is free to raise.
int OpenForLibrary(lua_State* L, const char* fn, const char* path, Open how, Message& msg, int& code) {
    Host& host = HostOf(L);
    std::string problem;
    SandboxTarget t;
    if (!SandboxResolve(host, path, how != Open::Read, t, problem)) {
        msg.Set(std::string(fn) + ": " + problem + " (sandbox)");
        code = 0;
        return -1;
    }
    // There is no O_TRUNC: the library function opens the file again through the descriptor's name
    // and truncates or appends as its own mode says. O_NONBLOCK keeps this open from waiting for
    // the other end of a FIFO.
    int flags = how == Open::Create ? O_WRONLY | O_CREAT : how == Open::ReadWrite ? O_RDWR : O_RDONLY;
    int fd = engine::Beneath::OpenIn(t.dir.get(), t.name, flags | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ELOOP) {
        code = 0;
        msg.Set(std::string(fn) + ": '" + path + "' is a link, which scripts may not open (sandbox)");
    } else if (fd < 0) {
        code = errno;
        msg.Set(std::string(path) + ": " + std::strerror(code));
    }
    return fd;
}

void PushFdName(lua_State* L, int fd) {
    // The fixed part has 14 characters and an int at most 11, so 48 bytes suffice with the
    // terminator.
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    lua_pushstring(L, name);
}

// Puts the script's name back where the library's message says the descriptor's.
void RenameInMessage(lua_State* L, int index, int fd, const char* path) {
    if (lua_type(L, index) != LUA_TSTRING) return;
    char name[48];
    int n = std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    const char* at = static_cast<const char*>(memmem(s, len, name, static_cast<size_t>(n)));
    // A message that does not mention the descriptor stays as it is.
    if (!at) return;
    lua_pushlstring(L, s, static_cast<size_t>(at - s));
    lua_pushstring(L, path);
    lua_pushstring(L, at + n);
    lua_concat(L, 3);
    lua_replace(L, index);
}

// Calls the library function (upvalue 1) with the descriptor's name and the arguments from
// `from` on. Returns its results, or raises its error (after closing the descriptor).
int CallLibrary(lua_State* L, int fd, const char* path, int from) {
    // Marks the end of the script's arguments; whatever lies above it after the call is a result.
    int top = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    PushFdName(L, fd);
    for (int i = from; i <= top; ++i) lua_pushvalue(L, i);
    // The count is the name plus the arguments from `from` to top: with from = 2, a top of 2 gives
    // 2 and a top of 1 gives 1. The protected call brings control back here on an error too, so
    // the descriptor is closed either way; by then the library has its own.
    int rc = lua_pcall(L, 1 + (top >= from ? top - from + 1 : 0), LUA_MULTRET, 0);
    ::close(fd);
    if (rc != 0) {
        RenameInMessage(L, -1, fd, path);
        return lua_error(L);
    }
    int results = lua_gettop(L) - top;
    // A library failure comes back as nil, message, code, which puts the message in the second
    // result.
    if (results >= 2 && lua_isnil(L, top + 1)) RenameInMessage(L, top + 2, fd, path);
    return results;
}

// After the first letter, any mix of '+' and 'b' is accepted: "rb+" passes, while "rw" and the
// empty string do not.
bool ValidMode(const char* mode) {
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return false;
    for (const char* p = mode + 1; *p; ++p)
        if (*p != '+' && *p != 'b') return false;
    return true;
}

int IoOpen(lua_State* L) {
    const char* path = NameArg(L, 1, "io.open");
    const char* mode = luaL_optstring(L, 2, "r");
    if (!ValidMode(mode)) return luaL_argerror(L, 2, "invalid mode");
    // "w", "a" and "w+" may create the file, "r+" needs an existing one, and "r" or "rb" only
    // reads. The first two kinds go through the write rules of SandboxResolve.
    Open how = mode[0] != 'r' ? Open::Create : std::strchr(mode, '+') ? Open::ReadWrite : Open::Read;
    Message msg;
    int code = 0;
    int fd = OpenForLibrary(L, "io.open", path, how, msg, code);
    if (fd < 0) {
        lua_pushnil(L);
        lua_pushstring(L, msg.text);
        // A refusal by the sandbox has no errno, so the script gets two results instead of three.
        if (code == 0) return 2;
        lua_pushinteger(L, code);
        return 3;
    }
    // Leaves exactly the name and a mode on the stack, filling in the default, so that
    // CallLibrary, copying from argument 2 on, passes the mode that was checked above.
    lua_settop(L, 2);
    if (lua_isnone(L, 2) || lua_isnil(L, 2)) {
        lua_settop(L, 1);
        lua_pushstring(L, mode);
    }
    return CallLibrary(L, fd, path, 2);
}

// io.lines(name, ...), io.input(name), io.output(name): the name opened as above; any other
// argument goes to the library function as it is.
int OpenAndCall(lua_State* L, const char* fn, Open how) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        // Default files and open handles go to the library; a number would be a file name.
        if (!lua_isnoneornil(L, 1) && lua_type(L, 1) != LUA_TUSERDATA)
            luaL_error(L, "%s: file name expected (sandbox)", fn);
        // The original function goes beneath the arguments. After the call the stack holds nothing
        // but its results, so the stack height is their number.
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* path = lua_tostring(L, 1);
    Message msg;
    int code = 0;
    int fd = OpenForLibrary(L, fn, path, how, msg, code);
    if (fd < 0) return Raise(L, msg.text);
    return CallLibrary(L, fd, path, 2);
}

int IoLines(lua_State* L) { return OpenAndCall(L, "io.lines", Open::Read); }
int IoInput(lua_State* L) { return OpenAndCall(L, "io.input", Open::Read); }
// Create brings in the write rules, so the target must be in the persistent folder.
int IoOutput(lua_State* L) { return OpenAndCall(L, "io.output", Open::Create); }

// Pushes nil, message, code as the os functions answer a failure.
int OsFailure(lua_State* L, const Message& msg, int code) {
    lua_pushnil(L);
    lua_pushstring(L, msg.text);
    lua_pushinteger(L, code);
    return 3;
}

int OsRemove(lua_State* L) {
    const char* path = NameArg(L, 1, "os.remove");
    Message msg;
    int code = 0;
    {
        // This block ends before the first push, so the strings and the directory descriptor are
        // released by then. Empty message text stands for success.
        std::string problem;
        SandboxTarget t;
        if (!SandboxResolve(HostOf(L), path, true, t, problem)) {
            msg.Set("os.remove: " + problem + " (sandbox)");
        } else if (::unlinkat(t.dir.get(), t.name.c_str(), 0) != 0 &&
                   !((errno == EISDIR || errno == EPERM) &&
                     ::unlinkat(t.dir.get(), t.name.c_str(), AT_REMOVEDIR) == 0)) {
            // This is the errno of the last attempt. A directory fails the first unlinkat with
            // EISDIR or EPERM and is tried again as a directory, which works only when it is
            // empty; otherwise the second error is the one reported.
            code = errno;
            msg.Set(std::string(path) + ": " + std::strerror(code));
        } else {
            msg.text[0] = '\0';
        }
    }
    if (msg.text[0]) return OsFailure(L, msg, code);
    lua_pushboolean(L, 1);
    return 1;
}

int OsRename(lua_State* L) {
    const char* from = NameArg(L, 1, "os.rename");
    const char* to = NameArg(L, 2, "os.rename");
    Message msg;
    int code = 0;
    {
        std::string problem;
        SandboxTarget a, b;
        // The source needs write permission as well, since a rename takes it out of its folder.
        // When the first name is refused the second is not looked at, so problem describes the one
        // that failed.
        if (!SandboxResolve(HostOf(L), from, true, a, problem) || !SandboxResolve(HostOf(L), to, true, b, problem)) {
            msg.Set("os.rename: " + problem + " (sandbox)");
        } else if (::renameat(a.dir.get(), a.name.c_str(), b.dir.get(), b.name.c_str()) != 0) {
            code = errno;
            msg.Set(std::string(from) + ": " + std::strerror(code));
        } else {
            msg.text[0] = '\0';
        }
    }
    if (msg.text[0]) return OsFailure(L, msg, code);
    lua_pushboolean(L, 1);
    return 1;
}

// Compiles source text; bytecode is refused. Pushes the function, or nil and a message.
int LoadText(lua_State* L, const char* text, size_t n, const char* chunkName, const char* fn) {
    // Lua and LuaJIT bytecode both start with the escape character. The length test lets empty
    // text through, which compiles to a function that does nothing.
    if (n > 0 && text[0] == '\x1b') {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: precompiled bytecode is not accepted (sandbox)", fn);
        return 2;
    }
    if (luaL_loadbuffer(L, text, n, chunkName) == 0) return 1;
    // The compiler left its message on top; nil goes beneath it to give the usual pair of nil and
    // message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadString(lua_State* L) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    const char* name = luaL_optstring(L, 2, s);
    return LoadText(L, s, n, name, "loadstring");
}

int Load(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        return LoadText(L, s, n, luaL_optstring(L, 2, s), "load");
    }
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    // Fixes the stack height so that the table lands in slot 3, and keeps the string that name may
    // point into alive in slot 2.
    lua_settop(L, 2);
    lua_newtable(L);  // 3: the pieces
    int count = 0;
    while (true) {
        // The pieces are kept in a Lua table rather than a C++ container because the reader may
        // raise an error.
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) {
            lua_pushnil(L);
            lua_pushstring(L, "load: reader function must return a string");
            return 2;
        }
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        lua_rawseti(L, 3, ++count);
    }
    // Joined only after the reader is finished, since the buffer may keep parts on the Lua stack
    // while it is in use. LoadText then checks the first byte of the whole text, however the
    // reader split it.
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 3, i);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    return LoadText(L, text, n, name, "load");
}

// loadfile(name): the file's text (a first line starting with '#' skipped), never bytecode.
int LoadFile(lua_State* L) {
    const char* path = NameArg(L, 1, "loadfile");
    Message msg;
    bool ok = false;
    {
        std::string problem;
        if (auto text = SandboxReadFile(HostOf(L), path, problem)) {
            // Turning the line into a Lua comment, instead of cutting it off, keeps the line
            // numbers in error messages right.
            if (!text->empty() && (*text)[0] == '#') text->insert(0, "--");
            lua_pushlstring(L, text->data(), text->size());
            ok = true;
        } else {
            msg.Set("loadfile: " + problem);
        }
    }
    if (!ok) {
        lua_pushnil(L);
        lua_pushstring(L, msg.text);
        return 2;
    }
    size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    // The "@" marks the chunk name as a file name, so errors show the path the script wrote. The
    // text stays on the stack beneath it, which keeps the pointer valid.
    lua_pushfstring(L, "@%s", path);
    return LoadText(L, text, n, lua_tostring(L, -1), "loadfile");
}

int DoFile(lua_State* L) {
    NameArg(L, 1, "loadfile");
    lua_settop(L, 1);
    lua_pushcfunction(L, &LoadFile);
    lua_pushvalue(L, 1);
    // Asking for two results gives a fixed shape: function and nil on success, nil and message on
    // failure.
    lua_call(L, 1, 2);
    if (lua_isnil(L, -2)) {
        // Puts the position of dofile's caller before the message.
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        return lua_error(L);
    }
    lua_pop(L, 1);
    lua_call(L, 0, LUA_MULTRET);
    // Slot 1 still holds the file name; the rest are the file's results.
    return lua_gettop(L) - 1;
}

// Replaces t[name] with a guard that has the old value as its upvalue.
void Wrap(lua_State* L, int table, const char* name, lua_CFunction guard) {
    // The table index must be absolute or a pseudo-index, because the value pushed here would
    // shift a relative one. Wrapping the same name twice would put a guard around the guard.
    lua_getfield(L, table, name);
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, table, name);
}

// Here the old function is not kept, so the new one must do the whole job itself.
void SetFunction(lua_State* L, int table, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, table, name);
}

}  // namespace

// Checks the text of the path, picks a root folder, opens the parent directory beneath it, then
// checks where that directory really is. On success the caller must use target.dir with
// target.name; on failure problem says why.
bool SandboxResolve(const Host& host, const std::string& path, bool write, SandboxTarget& target, std::string& problem,
                    bool createFolders) {
    // System calls would stop at an embedded zero byte and act on a shorter name than the one
    // checked.
    if (path.empty() || path.find('\0') != std::string::npos) {
        problem = "bad file name";
        return false;
    }
    if (HasDotDotPart(path) || path.find('\\') != std::string::npos) {
        problem = "'" + path + "' has a '..' part or a backslash";
        return false;
    }
    const std::string persistent = PersistentFolder();
    const std::string scripts = ScriptFolder(host);
    const std::string outside = "'" + path + "' is outside the folders scripts may " +
                                (write ? "write (the persistent folder)" : "read (the script and persistent folders)");
    std::string root, rel;
    if (path.front() != '/') {
        if (persistent.empty()) {
            problem = "'" + path + "': there is no persistent folder";
            return false;
        }
        // Relative names mean the persistent folder, for reads too; a file in the script folder
        // needs its absolute name.
        root = persistent;
        rel = path;
    } else {
        // An absolute name is taken beneath the folder it is written under (as given, or
        // with that folder's links resolved).
        const std::string lexical = Lexical(path);
        std::vector<std::string> roots;
        if (!write) roots.push_back(scripts);
        roots.push_back(persistent);
        for (const std::string& r : roots) {
            if (r.empty()) continue;
            for (const std::string& form : {Lexical(r), Resolved(r)}) {
                // Suppose the root is "/link/p" and resolves to "/real/p": both "/link/p/a" and
                // "/real/p/a" give rel = "a". The folder itself leaves nothing below it and does
                // not match.
                if (auto below = Below(lexical, form); below && !below->empty()) {
                    root = r;
                    rel = *below;
                    break;
                }
            }
            if (!root.empty()) break;
        }
        if (root.empty()) {
            problem = outside;
            return false;
        }
    }
    const std::string realRoot = Resolved(root);
    // Asked before a missing folder is made; the checks at the end would come too late, when the
    // folder already exists.
    auto mayCreate = [&](const std::string& real) { return Under(real, realRoot) && WriteRefusal(host, real).empty(); };
    engine::UniqueFd rootFd(engine::Beneath::OpenRoot(root));
    if (!rootFd) {
        problem = "'" + path + "': " + std::strerror(errno);
        return false;
    }
    engine::UniqueFd dir(engine::Beneath::OpenParent(
        rootFd.get(), rel, &target.name, createFolders ? std::function<bool(const std::string&)>(mayCreate) : nullptr));
    if (!dir) {
        // Saved first, because building the message may change errno.
        int err = errno;
        problem = err == EXDEV || err == ELOOP ? outside + " (a link leads out)"
                  : err == EACCES && createFolders
                      ? "'" + path + "': its folder would be made where scripts may not change anything"
                      : "'" + path + "': " + std::strerror(err);
        return false;
    }
    // The location is asked of the open directory rather than worked out from the text, so the
    // checks below concern the very directory the caller will use.
    std::string folder = engine::Beneath::RealPath(dir.get());
    if (folder.empty()) {
        problem = "'" + path + "': cannot tell where it is";
        return false;
    }
    target.real = folder == "/" ? "/" + target.name : folder + "/" + target.name;
    if (!Under(target.real, realRoot)) {
        problem = outside;
        return false;
    }
    if (write) {
        if (std::string what = WriteRefusal(host, target.real); !what.empty()) {
            problem = "'" + path + "' is among " + what + ", which scripts may not change";
            return false;
        }
    }
    // Handed over last, so a refused call leaves target.dir untouched.
    target.dir = std::move(dir);
    return true;
}

// An empty file gives an empty string; only a refusal or a read error gives nullopt.
std::optional<std::string> SandboxReadFile(const Host& host, const std::string& path, std::string& problem) {
    SandboxTarget t;
    if (!SandboxResolve(host, path, false, t, problem)) {
        problem += " (sandbox)";
        return std::nullopt;
    }
    engine::UniqueFd fd(engine::Beneath::OpenIn(t.dir.get(), t.name, O_RDONLY | O_NONBLOCK));
    if (!fd) {
        problem = "cannot read '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::string out;
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // A signal that interrupted the read is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = "cannot read '" + path + "': " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Reports failure by a C++ exception, unlike the Lua guards. Missing parent folders are made where
// mayCreate permits them.
void SandboxWriteFile(const Host& host, const std::string& path, const std::string& data) {
    SandboxTarget t;
    std::string problem;
    if (!SandboxResolve(host, path, true, t, problem, true)) throw std::runtime_error(problem + " (sandbox)");
    if (!engine::Beneath::WriteAtomic(t.dir.get(), t.name, data))
        throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
}

std::string BytecodeRefusal(const Host& host, const std::string& module, const std::string& code,
                            const std::string& chunkName) {
    // Source text is not this function's concern; an empty answer means the module may load.
    if (code.empty() || code[0] != '\x1b') return "";
    // A module from anywhere but a file of the package counts as downloaded. Its file is
    // the one its chunk name names, or the script bundle it was read out of.
    const std::string container = host.source() ? host.source()->FileOf(module) : std::string();
    // The bundle takes precedence; otherwise "@/x/m.lua" gives "/x/m.lua". With neither, the
    // origin is unknown and the module counts as downloaded.
    std::string file = !container.empty()                            ? container
                       : chunkName.size() > 1 && chunkName[0] == '@' ? chunkName.substr(1)
                                                                     : std::string();
    bool downloaded = file.empty() || Under(Resolved(file), Resolved(PersistentFolder()));
    if (!downloaded) return "";
    // Downloaded bytecode needs a configured key, a known file and the signedFile guard's consent.
    // The guard gets the code itself only when the module is not from a bundle, since a bundle's
    // content is more than this one module.
    std::string why;
    if (!SignedDownloads()) {
        why = "bytecode module '" + module +
              "' refused: it came with downloaded content and update.public_key is not set, so its "
              "archive's signature was not checked (sandbox)";
    } else if (file.empty() || !host.sandboxGuards().signedFile ||
               !host.sandboxGuards().signedFile(file, container.empty() ? &code : nullptr)) {
        why = "bytecode module '" + module + "' refused: no verified archive wrote " + (file.empty() ? "it" : file) +
              " as it is now (sandbox)";
    } else {
        return "";
    }
    engine::Log::Error("script host: " + why);
    return why;
}

// The standard libraries must be open already, because Wrap takes over the functions it finds. The
// table positions are kept as absolute indexes, which stay right as more is pushed.
void Host::ApplySandbox() {
    lua_State* L = L_;
    const int top = lua_gettop(L);
    lua_getglobal(L, "os");
    const int os = lua_gettop(L);
    PushGone(L, "os.execute is not available to scripts (sandbox)");
    lua_setfield(L, os, "execute");
    PushGone(L, "os.exit is not available to scripts (sandbox)");
    lua_setfield(L, os, "exit");
    SetFunction(L, os, "getenv", &GetEnv);  // the shell's settings (secrets among them) are not for scripts
    SetFunction(L, os, "remove", &OsRemove);
    SetFunction(L, os, "rename", &OsRename);

    lua_getglobal(L, "io");
    const int io = lua_gettop(L);
    PushGone(L, "io.popen is not available to scripts (sandbox)");
    lua_setfield(L, io, "popen");
    Wrap(L, io, "open", &IoOpen);
    Wrap(L, io, "lines", &IoLines);
    Wrap(L, io, "input", &IoInput);
    Wrap(L, io, "output", &IoOutput);

    lua_getglobal(L, "package");
    const int package = lua_gettop(L);
    PushGone(L, "package.loadlib is not available to scripts (sandbox)");
    lua_setfield(L, package, "loadlib");
    lua_getfield(L, package, "loaded");
    lua_getfield(L, package, "preload");
    // The FFI, and LuaJIT's introspection of function internals.
    for (const char* name : {"ffi", "jit.util"}) {
        lua_pushnil(L);
        // With nil on top, -3 is package.loaded and -2 is package.preload. Clearing the loaded
        // entry alone would not do: the preload entry makes a later require raise the message.
        lua_setfield(L, -3, name);
        lua_pushfstring(L, "module '%s' is not available to scripts (sandbox)", name);
        lua_pushcclosure(L, &Gone, 1);
        lua_setfield(L, -2, name);
    }

    lua_getglobal(L, "debug");
    const int debug = lua_gettop(L);
    // Kept on the stack while the loop empties the table, and put back only afterwards, since
    // adding a field during a lua_next traversal is not allowed; setting an existing one to nil
    // is.
    lua_getfield(L, debug, "traceback");
    lua_pushnil(L);
    while (lua_next(L, debug) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, debug);
    }
    lua_setfield(L, debug, "traceback");

    SetFunction(L, LUA_GLOBALSINDEX, "loadstring", &LoadString);
    SetFunction(L, LUA_GLOBALSINDEX, "load", &Load);
    SetFunction(L, LUA_GLOBALSINDEX, "loadfile", &LoadFile);
    SetFunction(L, LUA_GLOBALSINDEX, "dofile", &DoFile);
    lua_settop(L, top);
}

}  // namespace vandra::script
