#pragma once
// Logs a failure that repeats (a server down, retried every half second) once, then only a
// count: the same text again is counted, and logged with its count after 10, 100, 1000...
// repeats; a different text, or the end of the failures, closes the run with its count.
#include <cstdint>
#include <string>

namespace vandra::update {

class FailureLog {
public:
    // One more failure with this text (logged at error level when it is news).
    void Failure(const std::string& text);
    // The failures are over (the step succeeded): a run of repeats says how long it was.
    void Success();
    int64_t Repeats() const { return repeats_; }

private:
    void CloseRun();

    std::string last_;
    int64_t repeats_ = 0;  // failures with the text last_, the first included
    int64_t nextReport_ = 10;
};

}  // namespace vandra::update
