#pragma once
// Small helpers shared by the update tests: a temporary folder, whole-file helpers and a
// builder for hand-made archive indexes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Files.h"
#include "support/TempDir.h"

namespace updatetest {

// The shared test folder, with std::filesystem paths for the archive and tool calls.
class TempDir {
public:
    std::filesystem::path Path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return Path() / p; }

private:
    testsupport::TempDir dir_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    return vandra::engine::Files::ReadAll(p.string()).value_or("");
}

// n bytes of letters that repeat only over long stretches, so a misplaced chunk shows.
inline std::string Pattern(size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251 + seed) % 26);
    return s;
}

// Lays out an archive by hand, so tests can write indexes the writer never would.
class ArchiveBytes {
public:
    explicit ArchiveBytes(int32_t count) { Int(count); }
    ArchiveBytes& Entry(int32_t id, int32_t start, int32_t size, int32_t pathLength, const std::string& path) {
        Int(id);
        Int(start);
        Int(size);
        Int(pathLength);
        bytes_ += path;
        return *this;
    }
    ArchiveBytes& Data(size_t n, char fill = 'd') {
        bytes_.append(n, fill);
        return *this;
    }
    ArchiveBytes& Raw(const std::string& s) {
        bytes_ += s;
        return *this;
    }
    operator std::string() const { return bytes_; }

private:
    void Int(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    std::string bytes_;
};

}  // namespace updatetest
