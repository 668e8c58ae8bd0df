#include "script/Sandbox.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Bind.h"

namespace vandra::script {
namespace {

namespace fs = std::filesystem;

std::string PersistentFolder() {
    engine::Runtime* rt = engine::Runtime::Current();
    return rt ? rt->GetPlatform().persistentDataPath : std::string();
}

bool SignedDownloads() {
    engine::Runtime* rt = engine::Runtime::Current();
    return rt && !rt->GetSettings().Get("update.public_key").empty();
}

// The path with every link resolved (the missing tail kept as written).
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::path() : r;
}

bool Inside(const fs::path& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    fs::path root = Resolved(folder);
    if (root.empty()) return false;
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    // A trailing separator leaves an empty last element in the root.
    return r == root.end() || (std::next(r) == root.end() && r->empty());
}

bool HasDotDotPart(const std::string& path) {
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        std::string_view part(path.data() + start, (end == std::string::npos ? path.size() : end) - start);
        if (part == "..") return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// check(path, write, function name) -> resolved path | nil, message
int CheckPath(lua_State* L) {
    const char* fn = luaL_optstring(L, 3, "open");
    if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "%s: file name expected (sandbox)", fn);
    bool write = lua_toboolean(L, 2) != 0;
    char message[1024];
    char resolved[4096];
    bool ok = false;
    try {
        size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        std::string problem;
        ScriptSource* source = HostOf(L).source();
        std::string path = SandboxPath(std::string(s, n), write, source ? source->Folder() : "", problem);
        if (path.empty() || path.size() >= sizeof resolved) {
            std::snprintf(message, sizeof message, "%s: %s (sandbox)", fn, problem.c_str());
        } else {
            std::snprintf(resolved, sizeof resolved, "%s", path.c_str());
            ok = true;
        }
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s: %s (sandbox)", fn, e.what());
    }
    if (ok) {
        lua_pushstring(L, resolved);
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

// The Lua side: wraps or removes what sandboxed scripts must not use.
const char kSandbox[] = R"lua(
local check = ...
local error, type, pcall, tostring = error, type, pcall, tostring
local concat = table.concat
local open, lines, input, output = io.open, io.lines, io.input, io.output
local remove, rename = os.remove, os.rename
local loadstring = loadstring

local function gone(name)
  return function() error(name .. " is not available to scripts (sandbox)", 2) end
end
os.execute, os.exit, io.popen = gone("os.execute"), gone("os.exit"), gone("io.popen")
package.loadlib = gone("package.loadlib")
package.loaded.ffi = nil
package.preload.ffi = function() error("module 'ffi' is not available to scripts (sandbox)", 2) end
-- LuaJIT's introspection of function internals.
package.loaded["jit.util"] = nil
package.preload["jit.util"] = function() error("module 'jit.util' is not available to scripts (sandbox)", 2) end
-- The shell's own settings (secrets among them) come from VANDRA_* variables: not for scripts.
local getenv, upper = os.getenv, string.upper
function os.getenv(name)
  if type(name) == "string" and upper(name):sub(1, 7) == "VANDRA_" then return nil end
  return getenv(name)
end
local traceback = debug.traceback
for k in pairs(debug) do debug[k] = nil end
debug.traceback = traceback

local function source(text, name, what)
  if type(text) == "string" and text:byte(1) == 27 then
    return nil, what .. ": precompiled bytecode is not accepted (sandbox)"
  end
  return loadstring(text, name)
end

function io.open(path, mode)
  local real, err = check(path, type(mode) == "string" and mode:find("[wa+]") ~= nil, "io.open")
  if not real then return nil, err end
  return open(real, mode)
end
function io.lines(path, ...)
  if path == nil then return lines() end
  local real, err = check(path, false, "io.lines")
  if not real then error(err, 2) end
  return lines(real, ...)
end
function io.input(f)
  if type(f) ~= "string" then return input(f) end
  local real, err = check(f, false, "io.input")
  if not real then error(err, 2) end
  return input(real)
end
function io.output(f)
  if type(f) ~= "string" then return output(f) end
  local real, err = check(f, true, "io.output")
  if not real then error(err, 2) end
  return output(real)
end
function os.remove(path)
  local real, err = check(path, true, "os.remove")
  if not real then return nil, err end
  return remove(real)
end
function os.rename(from, to)
  local a, err = check(from, true, "os.rename")
  if not a then return nil, err end
  local b, err2 = check(to, true, "os.rename")
  if not b then return nil, err2 end
  return rename(a, b)
end

function _G.loadstring(text, name)
  return source(text, name, "loadstring")
end
function _G.load(chunk, name)
  if type(chunk) == "string" then return source(chunk, name, "load") end
  if type(chunk) ~= "function" then return loadstring(chunk, name) end
  local parts = {}
  while true do
    local piece = chunk()
    if piece == nil or piece == "" then break end
    if type(piece) ~= "string" then return nil, "load: reader function must return a string" end
    parts[#parts + 1] = piece
  end
  return source(concat(parts), name or "=(load)", "load")
end
function _G.loadfile(path)
  local real, err = check(path, false, "loadfile")
  if not real then return nil, err end
  local f, openErr = open(real, "rb")
  if not f then return nil, "loadfile: " .. tostring(openErr) end
  local text = f:read("*a")
  f:close()
  if text:byte(1) == 35 then text = "--" .. text end  -- a first line starting with '#'
  return source(text, "@" .. path, "loadfile")
end
function _G.dofile(path)
  local f, err = loadfile(path)
  if not f then error(err, 2) end
  return f()
end
)lua";

}  // namespace

std::string SandboxPath(const std::string& path, bool write, const std::string& scriptFolder, std::string& problem) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        problem = "bad file name";
        return "";
    }
    if (HasDotDotPart(path) || path.find('\\') != std::string::npos) {
        problem = "'" + path + "' has a '..' part or a backslash";
        return "";
    }
    std::string persistent = PersistentFolder();
    fs::path full = path.front() == '/' ? fs::path(path) : fs::path(persistent) / path;
    if (path.front() != '/' && persistent.empty()) {
        problem = "'" + path + "': there is no persistent folder";
        return "";
    }
    fs::path real = Resolved(full);
    bool allowed = Inside(real, persistent) || (!write && Inside(real, scriptFolder));
    if (!allowed) {
        problem = "'" + path + "' is outside the folders scripts may " +
                  (write ? "write (the persistent folder)" : "read (the script and persistent folders)");
        return "";
    }
    return real.string();
}

std::string BytecodeRefusal(const std::string& module, const std::string& code, const std::string& chunkName) {
    if (code.empty() || code[0] != '\x1b') return "";
    bool downloaded = true;  // a module from anywhere but a file of the package counts as downloaded
    if (chunkName.size() > 1 && chunkName[0] == '@') downloaded = Inside(Resolved(chunkName.substr(1)), PersistentFolder());
    if (!downloaded || SignedDownloads()) return "";
    std::string why = "bytecode module '" + module +
                      "' refused: it came with downloaded content and update.public_key is not set, so its "
                      "archive's signature was not checked (sandbox)";
    engine::Log::Error("script host: " + why);
    return why;
}

void Host::ApplySandbox() {
    if (luaL_loadbuffer(L_, kSandbox, sizeof kSandbox - 1, "=(sandbox)") != 0)
        throw std::logic_error(std::string("sandbox: ") + lua_tostring(L_, -1));
    lua_pushcfunction(L_, &CheckPath);
    if (lua_pcall(L_, 1, 0, 0) != 0) throw std::logic_error(std::string("sandbox: ") + lua_tostring(L_, -1));
}

}  // namespace vandra::script
