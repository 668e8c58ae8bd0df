#pragma once
// Makes written files durable without holding up the frame: each file handed over is
// flushed to the device (fsync) and closed on a small pool of worker threads, and the
// folders that name them are flushed at the end. A stepwise task hands files over as it
// writes them and waits, frame by frame, until Idle() before it records that they are in
// place. Flushing many files at once lets the file system commit them together, which is
// far cheaper than one flush after another on the main thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vandra::engine {

class FileSync {
public:
    explicit FileSync(int threads = 8) : threads_(threads < 1 ? 1 : threads) {}
    ~FileSync();
    FileSync(const FileSync&) = delete;
    FileSync& operator=(const FileSync&) = delete;

    // Takes the open file descriptor: it is flushed and closed on a worker. Deferred: it is
    // closed now, and the file (by its path) is flushed when the flushing starts (Idle or Wait).
    void AddFile(int fd, const std::string& path);
    // Deferred flushing: nothing competes with the writer while it writes; every file is
    // flushed at the end, many at once. For writers that go as fast as they can.
    void SetDeferred(bool on) { deferred_ = on; }
    // Flushes the folder once everything handed over so far is flushed (each folder once).
    void AddFolder(const std::string& folder);
    // True when the queue is at its bound: the next AddFile would wait for a flush.
    bool Full();
    // True when every file and folder handed over is flushed.
    bool Idle();
    // Blocks until Idle().
    void Wait();
    // Blocks at most ms milliseconds for Idle(); returns Idle().
    bool WaitFor(int ms);
    // The first failure since the last call ("" when none): "fsync FILE: reason".
    std::string TakeError();

private:
    struct Job {
        int fd = -1;
        std::string folder;  // a file or folder to open and flush when fd < 0
    };
    void Worker();
    void Start();
    void Note(const std::string& failure);  // keeps the first failure; mu_ held

    static constexpr size_t kMaxQueued = 256;
    const int threads_;
    std::mutex mu_;
    std::condition_variable wake_, done_, space_;
    std::deque<Job> queue_;
    std::set<std::string> folders_;  // flushed once the files are
    std::vector<std::string> deferredFiles_;
    bool deferred_ = false;
    size_t busy_ = 0;
    bool stop_ = false;
    bool noThreads_ = false;
    std::string error_;
    std::vector<std::thread> pool_;
};

}  // namespace vandra::engine
