#pragma once
// Small helpers shared by the update tests: a temporary folder, whole-file helpers and a
// builder for hand-made archive indexes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace updatetest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vandra-update-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lays out an archive by hand, so tests can write indexes the writer never would.
class ArchiveBytes {
public:
    explicit ArchiveBytes(int32_t count) { Int(count); }
    ArchiveBytes& Entry(int32_t id, int32_t start, int32_t size, int32_t pathLength,
                        const std::string& path) {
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
