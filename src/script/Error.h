#pragma once
#include <stdexcept>
#include <string>

namespace vandra::script {

// A Lua error seen by native code: the message, and the script's stack traceback.
class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::string traceback = "")
        : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
          message_(message),
          traceback_(std::move(traceback)) {}
    const std::string& message() const { return message_; }
    const std::string& traceback() const { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
};

}  // namespace vandra::script
