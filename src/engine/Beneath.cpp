/*
 * Opens, creates and writes files by relative name while holding folder steps beneath a root
 * descriptor. A caller takes the root from OpenRoot, gets the folder and the last name from
 * OpenParent, and hands both to OpenIn or WriteAtomic. Folders are resolved by the kernel through
 * openat2, or part by part when that call is missing or the walk is forced; two process-wide flags
 * make this choice. Descriptors returned as plain int belong to the caller, while UniqueFd closes
 * those held inside a function.
 */
#include "engine/Beneath.h"

#include "engine/Files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace vandra::engine {
namespace {

std::atomic<bool> g_forceWalk{false};
// Set once openat2 answered ENOSYS: every later call walks.
std::atomic<bool> g_noOpenat2{false};

// Splits at slashes and drops empty and "." parts, so "a//./b" gives a and b. A ".." is only
// reported through *dotdot, which is never cleared here, so the caller must start it as false and
// refuse the name itself.
std::vector<std::string> Parts(const std::string& rel, bool* dotdot) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        std::string part = rel.substr(start, end - start);
        if (part == "..") *dotdot = true;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// One folder part beneath dirFd: openat2, or a plain open that follows no link.
int OpenFolder(int dirFd, const std::string& part) {
    if (!g_forceWalk && !g_noOpenat2) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, dirFd, part.c_str(), &how, sizeof how);
        // Only ENOSYS leads on to the walk. Any other error is the kernel's answer about this path
        // and goes back to the caller with errno intact.
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        g_noOpenat2 = true;
    }
    // O_PATH | O_NOFOLLOW alone would open a link itself; with O_DIRECTORY a link is ENOTDIR,
    // told apart here from a file in the way.
    int fd = ::openat(dirFd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 && errno == ENOTDIR && ::fstatat(dirFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        errno = ELOOP;
    return fd;
}

// The whole folder path in one call where openat2 exists (links inside root allowed as
// long as they stay beneath it).
int OpenFolders(int rootFd, const std::vector<std::string>& parts, size_t count) {
    // Even with no folders to cross, a new descriptor is opened, so the caller can close the
    // result without closing rootFd.
    if (count == 0) return ::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!g_forceWalk && !g_noOpenat2) {
        std::string path;
        for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        g_noOpenat2 = true;
    }
    UniqueFd cur(::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The next folder is opened before the assignment closes the current one. A failed step leaves
    // cur at -1, which ends the loop and becomes the result.
    for (size_t i = 0; i < count && cur; ++i) cur = UniqueFd(OpenFolder(cur.get(), parts[i]));
    return cur.release();
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

void Beneath::ForceWalk(bool on) { g_forceWalk = on; }

int Beneath::OpenRoot(const std::string& root) {
    if (root.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// For "a/b/c.txt" the parts are a, b and c.txt: *last becomes "c.txt" and the first two are opened
// as folders. The last part itself is not looked up, so it may be missing.
int Beneath::OpenParent(int rootFd, const std::string& rel, std::string* last,
                        const std::function<bool(const std::string&)>& mayCreate) {
    bool dotdot = false;
    std::vector<std::string> parts = Parts(rel, &dotdot);
    if (dotdot || parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    *last = parts.back();
    const size_t folders = parts.size() - 1;
    int fd = OpenFolders(rootFd, parts, folders);
    // Only a missing folder is a reason to create one; a refused link or a file in the way is
    // returned as the error it is.
    if (fd >= 0 || errno != ENOENT || !mayCreate) return fd;
    // Make the missing folders one at a time, each checked where it really lands.
    UniqueFd cur(::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; i < folders && cur; ++i) {
        UniqueFd next(OpenFolder(cur.get(), parts[i]));
        if (!next && errno == ENOENT) {
            // The permission is asked for the real path of the open folder, not for the name as
            // given. If a is a link to x inside the root, making a/b asks about the path ending in
            // x/b.
            std::string real = RealPath(cur.get());
            if (real.empty() || !mayCreate(real + "/" + parts[i])) {
                errno = EACCES;
                return -1;
            }
            // EEXIST is accepted because someone else may have made the folder since the failed
            // open. The open that follows applies the same link rules to whatever is there now.
            if (::mkdirat(cur.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return -1;
            next = UniqueFd(OpenFolder(cur.get(), parts[i]));
        }
        cur = std::move(next);
    }
    return cur.release();
}

int Beneath::OpenIn(int dirFd, const std::string& name, int flags, mode_t mode) {
    // The name must be a single part, since O_NOFOLLOW guards only the last part of a path and
    // would let links in earlier folders through.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::string Beneath::RealPath(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buf(4096);
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    // A result that fills the buffer may be cut short, so it counts as unknown. Descriptors
    // without a path, such as pipes, read as text that does not begin with a slash.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size() || buf[0] != '/') return "";
    return std::string(buf.data(), static_cast<size_t>(n));
}

// Until the rename the old content stays under the name, so a failure before it leaves the old
// file whole.
bool Beneath::WriteAtomic(int dirFd, const std::string& name, const std::string& data) {
    const std::string tmp = Files::TempPath(name);
    UniqueFd out(OpenIn(dirFd, tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!out) return false;
    int err = 0;
    for (size_t off = 0; off < data.size() && !err;) {
        ssize_t n = ::write(out.get(), data.data() + off, data.size() - off);
        // An interrupted write is tried again from the same offset, and a short write moves the
        // offset on by what was taken.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            err = errno;
        else
            off += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so that after a crash the name does not refer to
    // content that never reached the disk.
    if (!err && ::fsync(out.get()) != 0) err = errno;
    // The descriptor is released first, so the destructor does not close the same number a second
    // time.
    if (!err && ::close(out.release()) != 0) err = errno;
    if (!err && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) err = errno;
    if (err) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        // Removing the temporary may change errno, so the first error is put back.
        errno = err;
        return false;
    }
    // An O_PATH descriptor cannot be flushed, so the folder is opened again for reading. Its flush
    // makes the rename itself durable; the result is ignored because the new file is already in
    // place.
    UniqueFd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
}

}  // namespace vandra::engine
