#pragma once
// Runs a command line (the built `vandra` for RunShell) and gives its exit code and its
// standard output and error together.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace apptest {

struct Result {
    int code;
    std::string output;
};

inline Result RunCommand(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WEXITSTATUS(status), out};
}

inline Result RunShell(const std::string& args) {
    return RunCommand(std::string(VANDRA_BINARY_DIR) + "/src/app/vandra " + args);
}

// The read end of a child's output pipe, with what was read so far.
class ChildOutput {
public:
    using Clock = std::chrono::steady_clock;
    ChildOutput() = default;
    explicit ChildOutput(int fd) : fd_(fd) {}
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    ~ChildOutput() {
        if (fd_ >= 0) close(fd_);
    }
    void Take(int fd) { fd_ = fd; }

    static Clock::time_point After(double seconds) {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // Reads what comes before `deadline`; false once the pipe is closed or nothing came.
    bool ReadSome(Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        text_.append(buf, static_cast<size_t>(n));
        return true;
    }
    // Reads until `text` appears; false after `seconds`.
    bool WaitFor(const std::string& text, double seconds) {
        auto deadline = After(seconds);
        while (text_.find(text) == std::string::npos)
            if (!ReadSome(deadline)) return text_.find(text) != std::string::npos;
        return true;
    }
    // Reads until the pipe closes or `deadline` passes.
    void Drain(Clock::time_point deadline) {
        while (ReadSome(deadline)) {}
    }
    const std::string& text() const { return text_; }

private:
    int fd_ = -1;
    std::string text_;
};

}  // namespace apptest
