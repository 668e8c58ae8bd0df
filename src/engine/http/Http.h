#pragma once
// HTTP for the shell, on libcurl.
//
// Asynchronous GET and form POST: the request is started at once and advanced by Poll(),
// which the runtime runs once per frame; a stepwise task waits with
//     co_await engine::WaitUntil{[r] { return r->IsDone(); }};
// Addresses may be http(s)://, file://, a plain absolute path (read as a file), or
// jar:file://PACKAGE!/PATH for an entry of a zip package (an Android package).
//
// Streaming download (HttpStream), for the resumable download: StartStream returns at once
// and Poll() says when the response headers are in; Read never waits: it takes what has
// arrived (possibly nothing) and AtEnd() tells the end of the body from a pause in it. The
// transfer runs on the service's own connections, so every Poll of the service (once per
// frame) keeps it moving between reads, up to a read-ahead limit. OpenStream is the
// blocking form for tools and benchmarks.
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::http {

class Http;

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpOptions {
    double connectTimeout = 10;  // seconds to connect
    double timeout = 30;         // seconds for a whole asynchronous request
    double stallTimeout = 30;    // seconds a stream may go without a byte before it fails
    int64_t maxBody = 64 << 20;  // bytes an asynchronous answer may carry
    bool allowLocal = true;      // file://, jar: and plain paths; off for addresses a server chose
};

class HttpRequest {
public:
    bool IsDone() const { return done_; }
    // Done without a transport error and with a 2xx status (or a local file read).
    bool Ok() const { return done_ && error_.empty(); }
    long Status() const { return status_; }
    const std::string& Error() const { return error_; }  // empty on success
    const std::string& Body() const { return body_; }
    const std::string& Url() const { return url_; }

private:
    friend class Http;
    std::string url_;
    std::string body_;
    std::string error_;
    long status_ = 0;
    bool done_ = false;
    void* easy_ = nullptr;
    std::string postData_;
    char errbuf_[256] = {};
    int64_t maxBody_ = 0;
    static size_t OnBody(char* p, size_t size, size_t n, void* self);
};

class HttpStream {
public:
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    enum class State { Pending, Ready, Failed };
    // Advances the transfer: Ready once the response headers are in, Failed when no answer
    // came (Error() says why: refused, timed out, no answer within the time-outs).
    State Poll();
    const std::string& Error() const { return error_; }

    long Status() const { return status_; }
    int64_t ContentLength() const { return contentLength_; }  // -1 when not given
    std::string Header(const std::string& name) const;        // "" when absent

    // Takes at most n bytes of what has arrived, without waiting; 0 when nothing has yet
    // (or at the end: see AtEnd). Bytes that arrived before a failure are returned first;
    // the failure (connection dropped, stall time-out) is thrown by the next call.
    size_t Read(char* buffer, size_t n);
    bool AtEnd() const;
    // How far the transfer may run ahead of the reader (1 MiB by default).
    void SetReadAhead(size_t bytes) { highWater_ = bytes; }
    // Bytes that have arrived and not been read.
    size_t Buffered() const { return buf_.size() - pos_; }
    // For loops that tick frames while bytes travel (tests, tools): blocks until at least n
    // bytes are buffered, the body has ended or failed, or ms milliseconds have passed.
    void WaitFor(size_t n, int ms);

private:
    friend class Http;
    HttpStream() = default;
    void Pump();
    void Finish(const std::string& error);
    void Resume();
    bool Waiting() const { return !finished_ && !paused_; }

    Http* http_ = nullptr;
    void* easy_ = nullptr;
    std::string url_;
    std::string buf_;
    size_t pos_ = 0;
    size_t highWater_ = 1 << 20;
    bool paused_ = false;
    bool finished_ = false;
    bool headersDone_ = false;
    bool ready_ = false;
    std::string error_;
    long status_ = 0;
    int64_t contentLength_ = -1;
    std::vector<std::pair<std::string, std::string>> headers_;
    double stallTimeout_ = 30;
    double answerTimeout_ = 40;
    std::chrono::steady_clock::time_point started_{}, lastData_{};
    char errbuf_[256] = {};

    static size_t OnBody(char* p, size_t size, size_t n, void* self);
    static size_t OnHeader(char* p, size_t size, size_t n, void* self);
};

class Http {
public:
    Http();
    ~Http();

    // The runtime's HTTP service, made at first use and polled once per frame from then on.
    // The setting "http.poll_wait_ms" makes each poll wait that long for an answer while
    // requests are in flight: runs on simulated time (frames back to back) then keep pace
    // with the network instead of running out of frames before a server can answer.
    static Http& Of(Runtime& runtime);
    void SetPollWait(int ms) { pollWaitMs_ = ms; }
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    std::shared_ptr<HttpRequest> Get(const std::string& url, const HttpOptions& opt = {});
    std::shared_ptr<HttpRequest> PostForm(const std::string& url,
                                          const std::vector<std::pair<std::string, std::string>>& fields,
                                          const HttpOptions& opt = {});
    // A GET whose body is read piece by piece; rangeFrom > 0 asks for the bytes from there on.
    // Returns at once: the stream's Poll() says when the headers are in. The stream must go
    // before this service does.
    std::unique_ptr<HttpStream> StartStream(const std::string& url, int64_t rangeFrom = 0, const HttpOptions& opt = {});
    // The same, blocking until the response headers are in. Throws HttpError when no
    // response comes.
    std::unique_ptr<HttpStream> OpenStream(const std::string& url, int64_t rangeFrom = 0, const HttpOptions& opt = {});

    // Advances every transfer and completes the finished ones. Run once per frame.
    void Poll();
    // One round of transfer work without waiting (Poll does it; a stream's reads too).
    void Pump();
    // Blocks until a transfer has something to do, at most ms milliseconds; returns at once
    // when nothing is in flight. For loops that tick frames while answers travel (tests, tools).
    void WaitForActivity(int ms);

    // Reads PATH from the zip archive of a "jar:file://PACKAGE!/PATH" address.
    static std::string ReadJar(const std::string& url);

private:
    friend class HttpStream;
    std::shared_ptr<HttpRequest> Start(std::shared_ptr<HttpRequest> r, const HttpOptions& opt, bool post);
    // Transfers that something waits for: requests, and streams neither paused nor ended.
    bool Waiting() const;

    void* multi_ = nullptr;
    int pollWaitMs_ = 0;
    std::vector<std::shared_ptr<HttpRequest>> active_;
    std::vector<std::shared_ptr<HttpRequest>> local_;  // answered at the next Poll
    std::vector<HttpStream*> streams_;
};

}  // namespace vandra::engine::http
