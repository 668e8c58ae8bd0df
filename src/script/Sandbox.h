#pragma once
// The limits of sandboxed scripts (Host with HostOptions::sandbox):
//
//   - gone (they raise an error naming the sandbox): os.execute, os.exit, io.popen,
//     package.loadlib, require "ffi", every debug function but debug.traceback;
//   - files: io.open, io.lines, io.input, io.output, dofile and loadfile read only inside the
//     script folder and the persistent folder, and write (and os.remove, os.rename) only
//     inside the persistent folder; a relative name is taken from the persistent folder, a
//     ".." part is refused, and links are followed before the check;
//   - load, loadstring, loadfile and dofile accept source text only, never precompiled
//     bytecode;
//   - modules (require) may be precompiled bytecode when they come from the installed
//     package, or from downloaded content when update.public_key is set (then every applied
//     archive had a verified signature); any other bytecode module is refused and logged.
#include <string>

namespace vandra::script {

// "" when the module may be loaded; otherwise why not (also logged).
std::string BytecodeRefusal(const std::string& module, const std::string& code, const std::string& chunkName);

// Where a sandboxed script may open `path`: the resolved path, or "" with `problem` set.
std::string SandboxPath(const std::string& path, bool write, const std::string& scriptFolder, std::string& problem);

}  // namespace vandra::script
