#pragma once
// Small text and file helpers shared by the hot-update classes.
#include <string>
#include <string_view>

namespace vandra::update {

class UpdateText {
public:
    static std::string Trim(std::string_view s);
    // Trimmed text of a file; empty when it is missing.
    static std::string ReadTrimmed(const std::string& path);
    // A server-given name that may become a local file name: no folder part, no "..".
    static bool IsPlainFileName(std::string_view name);
    // Copies a file so that a kill leaves the old target or the whole new one.
    static void CopyAtomic(const std::string& from, const std::string& to);
};

}  // namespace vandra::update
