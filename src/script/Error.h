#pragma once
#include <atomic>
#include <stdexcept>
#include <string>

namespace vandra::script {

// A Lua error seen by native code: the message, and the script's stack traceback.
class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::string traceback = "")
        : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
          message_(message),
          traceback_(std::move(traceback)) {
        Raised().fetch_add(1, std::memory_order_relaxed);
    }
    const std::string& message() const { return message_; }
    const std::string& traceback() const { return traceback_; }

    // How many script errors reached native code in this process (the run's summary counts
    // them). An error that a binding hands back to the calling script is taken off again:
    // it counts once it reaches native code for good, and not at all when a script's pcall
    // catches it.
    static std::atomic<long>& Raised() {
        static std::atomic<long> count{0};
        return count;
    }

private:
    std::string message_;
    std::string traceback_;
};

}  // namespace vandra::script
