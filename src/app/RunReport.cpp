/*
 * Counts what went wrong during a run and turns it into a summary line and a list of reasons for
 * failure. Error lines are counted by a log sink for as long as the object lives; script errors
 * are the growth of a shared counter since construction. NoteRun must come before Summary or
 * Failures, because an empty start_ reads as a started game.
 */
#include "app/RunReport.h"

#include "core/GameManager.h"
#include "engine/Log.h"
#include "script/Error.h"

namespace vandra::app {

// The counter may already hold errors from before this run: 3 at construction and 5 now are
// reported as 2.
RunReport::RunReport() : scriptErrorsAtStart_(script::Error::Raised().load()) {
    sink_ = engine::Log::AddSink([this](const engine::LogLine& line) {
        if (line.level == engine::LogLevel::Error) ++errorLines_;
    });
}

// The sink holds `this`, so it must not outlive the object.
RunReport::~RunReport() { engine::Log::RemoveSink(sink_); }

long RunReport::scriptErrors() const { return script::Error::Raised().load() - scriptErrorsAtStart_; }

void RunReport::NoteRun(long long frames) {
    frames_ = frames;
    using Start = core::GameManager::Start;
    // The state is turned into text here because the manager's value may change once the scene
    // goes.
    switch (core::GameManager::start) {
        case Start::None: start_ = "the update never completed, so the scripts never started"; break;
        case Start::Created:
        case Start::ScriptFailed: start_ = "the scripts did not start (logic/game failed)"; break;
        case Start::NoInitOK: start_ = "logic/game defines no Game.OnInitOK"; break;
        case Start::InitOKFailed: start_ = "Game.OnInitOK failed"; break;
        case Start::Started: start_.clear(); break;
    }
}

std::string RunReport::Summary() const {
    auto count = [](long n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
    return "vandra: run summary: " + std::to_string(frames_) + (frames_ == 1 ? " frame, " : " frames, ") +
           (start_.empty() ? "game started" : "game not started (" + start_ + ")") + ", " +
           count(scriptErrors(), "script error") + ", " + count(errorLines_.load(), "error line");
}

std::vector<std::string> RunReport::Failures() const {
    std::vector<std::string> out;
    if (!start_.empty()) out.push_back(start_);
    if (long n = scriptErrors(); n > 0)
        out.push_back(std::to_string(n) + (n == 1 ? " script error" : " script errors"));
    for (const std::string& o : outputs_) out.push_back(o);
    return out;
}

// Error lines are told for information only; on their own they are not among the reasons in
// Failures.
std::string RunReport::FailureLine() const {
    std::string reasons;
    for (const std::string& f : Failures()) reasons += (reasons.empty() ? "" : "; ") + f;
    return "vandra: --strict: failed: " + reasons + "; " + std::to_string(errorLines_.load()) +
           (errorLines_.load() == 1 ? " error line" : " error lines");
}

}  // namespace vandra::app
