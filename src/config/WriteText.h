#pragma once
#include <string>

namespace vandra::config {

// Writes a whole text file in one call.
class WriteText {
public:
    // Creates the file or empties an existing one and writes the text: as
    // UTF-8 with a byte-order mark, or with isUseDefault in the system's
    // default encoding (UTF-8 without a mark on this platform). Throws
    // std::runtime_error when the file cannot be written.
    static void WriteAll(const std::string& path, const std::string& data, bool isUseDefault = false);
};

}  // namespace vandra::config
