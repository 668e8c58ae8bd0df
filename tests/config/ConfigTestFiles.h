#pragma once
// The shared temporary folder, with the path-returning helpers these tests use.
#include "support/TempDir.h"

#include "engine/Files.h"

#include <filesystem>
#include <string>

namespace configtest {

class TempFolder {
public:
    std::string File(const std::string& name) const { return dir_ / name; }
    // Writes the bytes and returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        dir_.Write(name, bytes);
        return File(name);
    }
    // The file's bytes; empty when it cannot be read.
    static std::string Read(const std::string& path) { return engine::Files::ReadAll(path).value_or(std::string()); }
    std::filesystem::path Path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

} // namespace configtest
