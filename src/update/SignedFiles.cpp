/*
 * Keeps a table from paths beneath the resource folder to SHA-256 hashes and tells whether a file
 * still has its recorded one. Matches turns a path into a key through InResourceFolder, looks it
 * up in the table from Current and compares the hashes. Record merges new entries into what is on
 * disk and rewrites the whole record, which Current then notices by its stat data. UtilityUnpack
 * builds its keys with InResourceFolder too, so both sides agree on them.
 */
#include "update/SignedFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <map>
#include <sstream>

#include "engine/archive/BundleManifest.h"
#include "engine/Files.h"
#include "paths/VersionConst.h"

namespace vandra::update {
namespace {

namespace fs = std::filesystem;

using Table = std::map<std::string, std::string>;  // path -> hash

// The parsed record, read again only when the file changed.
struct Cache {
    std::string path;
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    Table entries;
};

Table Parse(const std::string& text) {
    Table r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The shortest line accepted has 64 + 1 + 1 = 66 characters: hash, space, one-letter path.
        // The digits themselves are not checked.
        if (line.size() < 66 || line[64] != ' ') continue;
        r[line.substr(65)] = line.substr(0, 64);
    }
    return r;
}

const Table& Current() {
    static Cache cache;
    const std::string path = paths::VersionConst::SignedFilesPath();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        cache = Cache{};
        return cache.entries;
    }
    if (cache.path != path || cache.size != st.st_size || cache.inode != st.st_ino ||
        cache.mtime.tv_sec != st.st_mtim.tv_sec || cache.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        // The stat came before this read, so a record replaced in between is kept under the older
        // stamp and read again on the next call.
        auto text = engine::Files::ReadAll(path);
        cache.path = path;
        cache.size = st.st_size;
        cache.inode = st.st_ino;
        cache.mtime = st.st_mtim;
        cache.entries = text ? Parse(*text) : Table{};
    }
    return cache.entries;
}

// The SHA-256 of a whole file (a script bundle), hashed again only when the file changed.
std::string HashOfFile(const std::string& path) {
    struct Known {
        ino_t inode = 0;
        off_t size = -1;
        struct timespec mtime {};
        std::string hash;
    };
    static std::map<std::string, Known> known;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    Known& k = known[path];
    // An empty hash means a new entry or a failed attempt, so a failure is tried again even when
    // the file is unchanged.
    if (k.hash.empty() || k.inode != st.st_ino || k.size != st.st_size || k.mtime.tv_sec != st.st_mtim.tv_sec ||
        k.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        try {
            k.hash = engine::archive::Sha256HexOfFile(path);
        } catch (const std::exception&) {
            k.hash.clear();
        }
        k.inode = st.st_ino;
        k.size = st.st_size;
        k.mtime = st.st_mtim;
    }
    return k.hash;
}

// Resolves links and ".." in the part of the path that exists, so a link leading out of the folder
// does not count as inside it.
std::string Real(const std::string& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? std::string() : r.lexically_normal().string();
}

}  // namespace

std::string SignedFiles::InResourceFolder(const std::string& file) {
    std::string folder = Real(paths::VersionConst::InUnpackDirectory());
    std::string real = Real(file);
    // With folder "/a/res", the path "/a/res2/x" shares the first 6 characters but has '2' where
    // '/' must stand, so it is outside.
    if (folder.empty() || real.size() <= folder.size() + 1 || real.compare(0, folder.size(), folder) != 0 ||
        real[folder.size()] != '/')
        return "";
    return real.substr(folder.size() + 1);
}

void SignedFiles::Record(const std::vector<std::pair<std::string, std::string>>& files) {
    if (files.empty()) return;
    const std::string path = paths::VersionConst::SignedFilesPath();
    auto text = engine::Files::ReadAll(path);
    Table r = text ? Parse(*text) : Table{};
    // A newline would split the entry over two lines, and Parse expects 64 digits; entries that
    // break either rule are dropped silently.
    for (const auto& [file, hash] : files)
        if (!file.empty() && file.find('\n') == std::string::npos && hash.size() == 64) r[file] = hash;
    std::string out;
    for (const auto& [file, hash] : r) out += hash + " " + file + "\n";
    try {
        engine::Files::WriteAtomic(path, out);
    } catch (const std::runtime_error& e) {
        // CanGoAway in UtilityUnpack accepts EIO, and system_error is still the runtime_error that
        // callers expect.
        throw std::system_error(EIO, std::generic_category(), e.what());  // worth another attempt
    }
}

bool SignedFiles::Matches(const std::string& file, const std::string* bytes) {
    std::string rel = InResourceFolder(file);
    if (rel.empty()) return false;
    const auto& r = Current();
    auto it = r.find(rel);
    if (it == r.end()) return false;
    return it->second == (bytes ? engine::archive::Sha256Hex(*bytes) : HashOfFile(file));
}

}  // namespace vandra::update
