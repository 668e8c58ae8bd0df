#pragma once
// The shared temporary folder, with the path-returning helpers these tests use.
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path Path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

} // namespace configtest
