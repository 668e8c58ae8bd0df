#pragma once
// The limits of sandboxed scripts (Host with HostOptions::sandbox):
//
//   - gone (they raise an error naming the sandbox): os.execute, os.exit, io.popen,
//     package.loadlib, require "ffi", every debug function but debug.traceback;
//   - files: io.open, io.lines, io.input, io.output, dofile and loadfile read only inside the
//     script folder and the persistent folder, and write (and os.remove, os.rename) only
//     inside the persistent folder, never under the script folder nor any path the hot
//     update owns (SandboxGuards::ownedPaths); a relative name is taken from the persistent
//     folder, a ".." part is refused, and every name is resolved beneath its folder without
//     following a link out of it (engine::Beneath);
//   - load, loadstring, loadfile and dofile accept source text only, never precompiled
//     bytecode;
//   - modules (require) may be precompiled bytecode when they come from the installed
//     package, or, when update.public_key is set, from a downloaded file that a verified
//     archive wrote (the file itself, or the script bundle it is in), unchanged since
//     (SandboxGuards::signedFile); any other bytecode module is refused and logged.
//
// Every guard is a C function that reads its arguments with the Lua C API and keeps the
// library functions it needs as upvalues: nothing a script can replace (string methods,
// metatables, globals) is consulted.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Beneath.h"

namespace vandra::script {

class Host;

// What the hot update contributes to the sandbox (set by its bindings).
struct SandboxGuards {
    // Folders and files sandboxed scripts never write (nor rename or remove).
    std::function<std::vector<std::string>()> ownedPaths;
    // True when a verified archive wrote `file` with exactly these bytes (bytes null: with
    // the bytes the file holds now).
    std::function<bool(const std::string& file, const std::string* bytes)> signedFile;
};

// "" when the module may be loaded; otherwise why not (also logged).
std::string BytecodeRefusal(const Host& host, const std::string& module, const std::string& code,
                            const std::string& chunkName);

// A file name a sandboxed script gave, resolved beneath the folder it may use.
struct SandboxTarget {
    engine::UniqueFd dir;  // the folder that holds it
    std::string name;      // its last part
    std::string real;      // where it really is
};

// Resolves `path` as the file functions of sandboxed scripts do; false with `problem` set.
// With createFolders, missing folders on the way are made (a write only).
bool SandboxResolve(const Host& host, const std::string& path, bool write, SandboxTarget& target, std::string& problem,
                    bool createFolders = false);

// The whole file at a sandboxed script's `path` (read rules), or nullopt with problem set.
std::optional<std::string> SandboxReadFile(const Host& host, const std::string& path, std::string& problem);

// Writes a whole file at a sandboxed script's `path` (write rules), making missing folders,
// atomically. Throws std::runtime_error saying why not.
void SandboxWriteFile(const Host& host, const std::string& path, const std::string& data);

}  // namespace vandra::script
