#include "update/FailureLog.h"

#include <cctype>

#include "engine/Log.h"

namespace vandra::update {
namespace {

// The text without the parts that change from one try to the next although the failure is
// the same (libcurl's "after 11 ms"), so that a repeat is known as one.
std::string Key(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 7, " after ") == 0) {
            size_t j = i + 7;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            if (j > i + 7 && text.compare(j, 3, " ms") == 0) {
                i = j + 3;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

void FailureLog::Failure(const std::string& raw) {
    const std::string text = Key(raw);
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
    engine::Log::Error(raw);
}

void FailureLog::CloseRun() {
    if (repeats_ > 1) engine::Log::Warning(last_ + " (" + std::to_string(repeats_) + " times in all)");
    repeats_ = 0;
    last_.clear();
}

void FailureLog::Success() { CloseRun(); }

}  // namespace vandra::update
