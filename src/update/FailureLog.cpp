#include "update/FailureLog.h"

#include "engine/Log.h"

namespace shell {

void FailureLog::Failure(const std::string& text) {
    if (repeats_ > 0 && text == last_) {
        if (++repeats_ == nextReport_) {
            engine::Log::Error(text + " (" + std::to_string(repeats_) + " times so far)");
            nextReport_ *= 10;
        }
        return;
    }
    CloseRun();
    last_ = text;
    repeats_ = 1;
    nextReport_ = 10;
    engine::Log::Error(text);
}

void FailureLog::CloseRun() {
    if (repeats_ > 1) engine::Log::Warning(last_ + " (" + std::to_string(repeats_) + " times in all)");
    repeats_ = 0;
    last_.clear();
}

void FailureLog::Success() { CloseRun(); }

}  // namespace shell
