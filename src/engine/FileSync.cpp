#include "engine/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace vandra::engine {
namespace {

// Flushes and closes a file, or opens, flushes and closes a folder; "" or the failure.
std::string Flush(int fd, const std::string& folder) {
    // A negative fd means the job carries a path instead. A path that no longer exists counts as
    // success, as nothing is left there to flush.
    if (fd < 0) {
        fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? "" : "open " + folder + ": " + std::strerror(errno);
    }
    std::string failure;
    // fsync gives EINVAL for descriptors that do not support flushing, so that is no failure.
    if (::fsync(fd) != 0 && errno != EINVAL) failure = std::string("fsync: ") + std::strerror(errno);
    // The close runs even after a failed fsync, so the descriptor is not kept, but the earlier
    // failure is the one reported.
    if (::close(fd) != 0 && failure.empty() && errno != EINTR) failure = std::string("close: ") + std::strerror(errno);
    if (!failure.empty() && !folder.empty()) failure += " (" + folder + ")";
    return failure;
}

}  // namespace

// Workers leave only once the queue is empty, so queued jobs are still flushed here. Folders and
// deferred files not yet moved to the queue are not, so call Wait first.
FileSync::~FileSync() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : pool_) t.join();
    for (auto& j : queue_)
        if (j.fd >= 0) ::close(j.fd);
}

// Needs mu_ held. New workers block on mu_ until the caller lets go of it.
void FileSync::Start() {
    if (!pool_.empty() || noThreads_) return;
    try {
        for (int i = 0; i < threads_; ++i) pool_.emplace_back([this] { Worker(); });
    } catch (const std::system_error&) {
        // A pool that got only some of its threads, say 3 of 8, carries on with those. Only an
        // empty one sets the flag, which also stops later attempts.
        noThreads_ = pool_.empty();  // then the work runs on the caller
    }
}

void FileSync::Note(const std::string& failure) {
    if (!failure.empty() && error_.empty()) error_ = failure;
}

void FileSync::AddFile(int fd, const std::string& path) {
    if (fd < 0) return;
    std::unique_lock lock(mu_);
    Start();
    // Closing does not flush. The path is kept so that a worker can reopen the file and fsync it
    // later.
    if (deferred_ && !pool_.empty()) {
        lock.unlock();
        ::close(fd);
        lock.lock();
        deferredFiles_.push_back(path);
        return;
    }
    if (pool_.empty()) {
        lock.unlock();
        std::string failure = Flush(fd, {});
        lock.lock();
        Note(failure);
        return;
    }
    // Bounded, so open descriptors stay few when the device is slower than the writer.
    space_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
    queue_.push_back({fd, {}});
    lock.unlock();
    wake_.notify_one();
}

void FileSync::AddFolder(const std::string& folder) {
    std::lock_guard lock(mu_);
    folders_.insert(folder);
}

void FileSync::Worker() {
    std::unique_lock lock(mu_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Raised before the lock is released, so that an empty queue with a flush still running is
        // not taken for finished.
        ++busy_;
        space_.notify_one();
        lock.unlock();
        std::string failure = Flush(job.fd, job.folder);
        lock.lock();
        --busy_;
        Note(failure);
        if (queue_.empty() && busy_ == 0) done_.notify_all();
    }
}

bool FileSync::Full() {
    std::lock_guard lock(mu_);
    return !pool_.empty() && queue_.size() >= kMaxQueued;
}

bool FileSync::Idle() {
    std::unique_lock lock(mu_);
    if (pool_.empty()) {
        lock.unlock();
        Wait();
        return true;
    }
    // Each call moves at most one stage on and then returns false, so the caller has to keep
    // asking: one call queues the deferred files, one after they drain queues the folders, and one
    // after that returns true. These jobs may exceed kMaxQueued, since they hold no open
    // descriptor while queued.
    if (!deferredFiles_.empty()) {
        for (auto& f : deferredFiles_) queue_.push_back({-1, std::move(f)});
        deferredFiles_.clear();
        lock.unlock();
        wake_.notify_all();
        return false;
    }
    if (!queue_.empty() || busy_ > 0) return false;
    if (folders_.empty()) return true;
    // The files are flushed: now the folders that name them.
    for (const auto& f : folders_) queue_.push_back({-1, f});
    folders_.clear();
    lock.unlock();
    wake_.notify_all();
    return false;
}

void FileSync::Wait() {
    std::unique_lock lock(mu_);
    if (pool_.empty()) {
        std::vector<std::string> all(deferredFiles_.begin(), deferredFiles_.end());
        deferredFiles_.clear();
        all.insert(all.end(), folders_.begin(), folders_.end());
        folders_.clear();
        lock.unlock();
        // Files come before folders in this list, and the lock is taken only to record a failure.
        for (const auto& f : all) {
            std::string failure = Flush(-1, f);
            std::lock_guard g(mu_);
            Note(failure);
        }
        return;
    }
    for (auto& f : deferredFiles_) queue_.push_back({-1, std::move(f)});
    deferredFiles_.clear();
    wake_.notify_all();
    for (;;) {
        // The first round drains the files, the second the folders queued below.
        done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
        if (folders_.empty()) return;
        for (const auto& f : folders_) queue_.push_back({-1, f});
        folders_.clear();
        wake_.notify_all();
    }
}

bool FileSync::WaitFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Idle also starts the next stage, so it is asked again each time the queue has drained.
        if (Idle()) return true;
        std::unique_lock lock(mu_);
        if (!done_.wait_until(lock, until, [this] { return queue_.empty() && busy_ == 0; })) return false;
    }
}

std::string FileSync::TakeError() {
    std::lock_guard lock(mu_);
    // Clearing the stored text lets Note record the next failure.
    return std::exchange(error_, {});
}

}  // namespace vandra::engine
