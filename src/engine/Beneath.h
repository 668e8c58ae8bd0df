#pragma once
// Files reached by a relative name beneath a folder, never through a link that leads out of
// it: openat2 with RESOLVE_BENEATH, and where the kernel lacks it (ENOSYS), a walk one part
// at a time that refuses every link (O_PATH | O_NOFOLLOW). For names that come from outside
// (scripts), where checking the name alone is not enough.
//
// Every function returns -1 (or false) with errno set on failure: EXDEV for a link that
// leads out, ELOOP or ENOTDIR for a link the walk refuses.
#include <sys/types.h>

#include <functional>
#include <string>

namespace vandra::engine {

class Beneath {
public:
    // An fd (O_PATH) of the folder root itself, links in root followed: root is trusted.
    static int OpenRoot(const std::string& root);

    // The folder that holds the last part of rel (a relative name of plain parts; "" and "."
    // parts are skipped, ".." is refused with EINVAL), opened beneath rootFd (O_PATH).
    // *last gets the last part, never empty. With mayCreate, missing folders on the way are
    // made, each only once mayCreate(its real path) says yes (else EACCES).
    static int OpenParent(int rootFd, const std::string& rel, std::string* last,
                          const std::function<bool(const std::string&)>& mayCreate = nullptr);

    // Opens `name` (one part) in the folder dirFd without following a link there.
    static int OpenIn(int dirFd, const std::string& name, int flags, mode_t mode = 0);

    // The real path of an open fd ("" when the system does not tell).
    static std::string RealPath(int fd);

    // Writes data to name in dirFd atomically (a temporary beside it, flushed, renamed over).
    static bool WriteAtomic(int dirFd, const std::string& name, const std::string& data);

    // Tests: take the walk even where openat2 exists.
    static void ForceWalk(bool on);
};

// Closes an fd at the end of a scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace vandra::engine
