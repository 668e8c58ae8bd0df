#pragma once
// Downloads one file over HTTP into a local file, resuming a partial file left by an
// earlier run with a Range request. CheckDownload opens the file and the request (it
// blocks until the response headers are in); each Progress takes one chunk.
//
// A server that answers the range with the whole file (200) restarts the file from zero;
// one that says the range is past the end (416) while the file already has the server's
// length counts the file as complete. A failed step (connection lost, body ending early,
// write error such as a full disk) keeps what is on disk and sets Failed(); the caller
// closes and calls CheckDownload again to resume.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Http.h"

namespace shell {

class BreakpointDownload {
public:
    static constexpr int ReadSize = 262144;  // the most bytes one Progress takes by default

    explicit BreakpointDownload(engine::Http* http = nullptr) : http_(http) {}
    ~BreakpointDownload() { Close(); }
    BreakpointDownload(const BreakpointDownload&) = delete;
    BreakpointDownload& operator=(const BreakpointDownload&) = delete;

    void SetHttp(engine::Http* http) { http_ = http; }
    // Bytes one Progress takes; 0 takes the whole rest of the body in one step.
    void SetReadSize(int64_t n) { readSize_ = n < 0 ? ReadSize : n; }
    void SetOptions(const engine::HttpOptions& o) { options_ = o; }

    bool CheckDownload(const std::string& fileName, const std::string& url);
    float Progress();
    int GetMaxFileLength() const { return static_cast<int>(static_cast<uint32_t>(maxFileLength)); }
    void Close();

    bool Failed() const { return failed_; }
    const std::string& LastError() const { return error_; }  // why the last step failed
    const std::string& Url() const { return url_; }            // of the last CheckDownload

    int64_t fileLength = 0;
    int64_t maxFileLength = 0;

private:
    bool Fail(std::string why);
    // Empties the local file so the download begins again at byte 0.
    bool StartOver();

    engine::Http* http_;
    engine::HttpOptions options_;
    int64_t readSize_ = ReadSize;
    std::unique_ptr<engine::HttpStream> stream;
    int fileStream = -1;
    std::string fileName_;
    std::string url_;
    bool complete_ = false;  // the local file already has the server's whole length
    bool failed_ = false;
    std::string error_;
    std::vector<char> buffer_;  // one chunk, kept between steps
};

}  // namespace shell
