#pragma once
// What a run did, told in one summary line at its end (frames, whether the game started,
// script errors, error lines), and under `--strict` the reasons it failed.
//
// A strict run fails when the update never completed (the scripts were never started), the
// scripts did not start ("logic/game" missing or failing), `Game.OnInitOK` is missing or
// failed, any script error reached the shell, or an output file (screenshot, audio mix,
// comparison picture) could not be written or a compared frame differed.
#include <atomic>
#include <string>
#include <vector>

namespace vandra::app {

class RunReport {
public:
    // Exit status of a strict run that failed.
    static constexpr int kStrictFailure = 3;

    // Starts counting error lines and script errors.
    RunReport();
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // After the frames, before the scene goes: how far the start got.
    void NoteRun(long long frames);
    // A failed output ("screenshot", "audio mix", "frame 30 differs from ref.png").
    void NoteOutputFailure(const std::string& what) { outputs_.push_back(what); }

    // "vandra: run summary: 120 frames, game started, 0 script errors, 2 error lines"
    std::string Summary() const;
    // Why a strict run fails; empty when it passes.
    std::vector<std::string> Failures() const;
    // "vandra: --strict: failed: Game.OnInitOK failed; 3 error lines"
    std::string FailureLine() const;

    long errorLines() const { return errorLines_.load(); }
    long scriptErrors() const;

private:
    int sink_ = 0;
    std::atomic<long> errorLines_{0};
    long scriptErrorsAtStart_ = 0;
    long long frames_ = 0;
    std::string start_;  // empty: the game started; else why not
    std::vector<std::string> outputs_;
};

}  // namespace vandra::app
