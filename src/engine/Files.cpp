#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vandra::engine {
namespace fs = std::filesystem;

std::optional<std::string> Files::ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // On Linux a folder can be opened for reading like a file, so the stream state alone does not
    // rule one out.
    if (!in || IsDirectory(path)) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

namespace {
// The error number is passed in because clean-up calls such as close and unlink can overwrite
// errno first.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(err));
}
}  // namespace

void Files::WriteAtomic(const std::string& path, const std::string& data, unsigned mode) {
    std::string dir = Parent(path);
    if (!dir.empty()) CreateDirectories(dir);
    std::string tmp = TempPath(path);
    // O_TRUNC drops the content of a leftover from an interrupted write, and O_NOFOLLOW makes the
    // open fail if the temporary name is a symbolic link. The mode applies only when the file is
    // created, and the umask narrows it.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) Fail("cannot create", tmp, errno);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            Fail("cannot write", path, err);
        }
        // write may take only part: of 10000 bytes it may accept 4096, and the next round offers
        // the remaining 5904.
        off += static_cast<size_t>(n);
    }
    // The data must reach the device before the rename, or a power cut could leave the new name on
    // incomplete content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("cannot write", path, err);
    }
    // The temporary file is in the target's own folder, so the rename stays within one file system
    // and replaces the target in a single step.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("cannot replace", path, err);
    }
    SyncDirectory(dir.empty() ? "." : dir);
}

bool Files::Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void Files::CreateDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // An error is ignored if the folder is there after all, for instance because another process
    // has just made it.
    if (ec && !IsDirectory(path)) throw std::runtime_error("cannot create folder " + path + ": " + ec.message());
}

bool Files::Remove(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

std::optional<uint64_t> Files::Size(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return n;
}

std::string Files::Parent(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return "";
    // The root keeps its slash: "/c.txt" gives "/", not "".
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

size_t Files::RemoveLeftoverTemps(const std::string& folder) {
    std::error_code ec;
    size_t removed = 0;
    const std::string suffix = kTempSuffix;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // A missing folder or an error during the walk sets ec and ends the loop, and the count so far
    // is returned.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A file named exactly like the suffix is left alone, because TempPath puts the target's
        // name in front.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // A separate error code, so that one file that cannot be removed does not end the walk.
        std::error_code rec;
        if (!it->is_directory(rec) && fs::remove(it->path(), rec)) ++removed;
    }
    return removed;
}

void Files::SyncDirectory(const std::string& dir) {
    // Best effort: a folder that cannot be opened is passed over without an error.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace vandra::engine
