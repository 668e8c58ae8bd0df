#pragma once
// Downloads one file over HTTP into a local file, resuming a partial file left by an
// earlier run with a Range request.
//
// Nothing here waits for the network: BeginDownload opens the file and starts the request,
// PollOpen says when the response is there (the stepwise download polls it once a frame),
// and each Progress takes at most one chunk of what has arrived, possibly nothing.
// CheckDownload is the blocking form (begin, then wait for the response), for tools.
//
// A server that answers the range with the whole file (200) restarts the file from zero;
// one that says the range is past the end (416) while the file already has the server's
// length counts the file as complete. A failed step (connection lost, body ending early,
// stall time-out, write error such as a full disk) keeps what is on disk and sets Failed();
// the caller closes and begins again to resume.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/http/Http.h"

namespace vandra::update {

class BreakpointDownload {
public:
    static constexpr int ReadSize = 262144;  // the most bytes one Progress takes by default

    explicit BreakpointDownload(engine::http::Http* http = nullptr) : http_(http) {}
    ~BreakpointDownload() { Close(); }
    BreakpointDownload(const BreakpointDownload&) = delete;
    BreakpointDownload& operator=(const BreakpointDownload&) = delete;

    void SetHttp(engine::http::Http* http) { http_ = http; }
    // Bytes one Progress takes; 0 takes all that has arrived.
    void SetReadSize(int64_t n) { readSize_ = n < 0 ? ReadSize : n; }
    void SetOptions(const engine::http::HttpOptions& o) { options_ = o; }

    // Opens the local file and starts the request; false (LastError says why) when either fails.
    bool BeginDownload(const std::string& fileName, const std::string& url);
    enum class Open { Pending, Ready, Failed };
    // Ready once the response is there and the file is positioned for it.
    Open PollOpen();
    // BeginDownload, then blocks until the response is there; true when it is.
    bool CheckDownload(const std::string& fileName, const std::string& url);

    // Takes at most one chunk of what has arrived (all of it with read size 0) into the
    // file and returns the fraction done. Never waits.
    float Progress();
    // Takes what has arrived, chunk after chunk, until nothing is left or `seconds` of the
    // frame are used up; returns the fraction done. (The fast download mode, once a frame.)
    float Drain(double seconds);
    // For the fast mode: a larger read-ahead (kFastReadAhead), so the transfer runs at the
    // network's pace between frames, and larger chunks per read.
    void SetFastMode(bool on) { fast_ = on; }
    static constexpr double kFastFrameBudget = 0.008;
    static constexpr size_t kFastReadAhead = 4 << 20;
    // For loops that tick frames while bytes travel (tests, tools): blocks until one chunk
    // has arrived, the body has ended, or ms milliseconds have passed.
    void WaitForChunk(int ms);

    int GetMaxFileLength() const { return static_cast<int>(static_cast<uint32_t>(maxFileLength)); }
    void Close();

    bool Failed() const { return failed_; }
    const std::string& LastError() const { return error_; }  // why the last step failed
    const std::string& Url() const { return url_; }          // of the last BeginDownload

    int64_t fileLength = 0;
    int64_t maxFileLength = 0;

private:
    bool Fail(std::string why);
    // Empties the local file so the download begins again at byte 0.
    bool StartOver();
    bool Request();
    // Takes up to n bytes of what has arrived; false once nothing more can come now.
    bool Take(size_t n, bool* ended);
    float Fraction() const;
    float Settle(bool ended);  // after the reads of a step: a body that ended short fails

    engine::http::Http* http_;
    engine::http::HttpOptions options_;
    int64_t readSize_ = ReadSize;
    std::unique_ptr<engine::http::HttpStream> stream;
    int fileStream = -1;
    std::string fileName_;
    std::string url_;
    bool fast_ = false;
    bool opened_ = false;     // the response of the current request has been taken in
    bool restarted_ = false;  // the file was started over once for this request
    bool complete_ = false;   // the local file already has the server's whole length
    bool failed_ = false;
    std::string error_;
    std::vector<char> buffer_;  // one chunk, kept between steps
};

}  // namespace vandra::update
