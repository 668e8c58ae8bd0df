#pragma once
#include <stdexcept>
#include <string>

namespace vandra::config {

// A bad argument to a configuration call. Null() names a missing or empty
// argument; the other form carries a message of its own.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(std::string paramName, const std::string& message)
        : std::invalid_argument(message), paramName_(std::move(paramName)) {}

    static ArgumentError Null(const std::string& paramName) {
        return ArgumentError(paramName, "Value cannot be null. (Parameter '" + paramName + "')");
    }

    const std::string& ParamName() const { return paramName_; }

private:
    std::string paramName_;
};

}  // namespace vandra::config
