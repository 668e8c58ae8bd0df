/*
 * Runs HTTP transfers without blocking, on one libcurl multi handle shared by whole-body requests
 * and streamed downloads. Starting either attaches an easy handle; Pump then lets libcurl move the
 * data, which arrives through the OnBody and OnHeader callbacks, and hands each finished
 * transfer's result to its request or stream. Requests are shared with the caller and kept in a
 * list until they end, while streams belong to the caller and are listed by raw pointer, so a
 * stream takes itself off the list when destroyed. Nothing moves unless something calls Poll, Pump
 * or a stream's own reading methods.
 */
#include "engine/http/Http.h"

#include <curl/curl.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/Runtime.h"

namespace vandra::engine::http {
namespace {

void GlobalInit() {
    // libcurl wants its global setup done before other use; the once flag covers several Http
    // objects and threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 can be.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(std::string s) {
    auto sp = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && sp(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && sp(s[i])) ++i;
    return s.substr(i);
}

void CommonOptions(CURL* e, const HttpOptions& opt) {
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connectTimeout * 1000));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Holds even when allowLocal lets the first address be a file: a server cannot redirect a
    // request to a local path.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "vandra-shell");
}

}  // namespace

// ---------------------------------------------------------------- asynchronous requests

size_t HttpRequest::OnBody(char* p, size_t size, size_t n, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    size_t len = size * n;
    // Taking fewer bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR, which
    // Pump words as an answer too large. With a limit of 10 and 8 bytes held, a piece of 2 fits
    // and a piece of 3 fails.
    if (static_cast<int64_t>(r->body_.size() + len) > r->maxBody_) return 0;  // fails the transfer
    r->body_.append(p, len);
    return len;
}

Http& Http::Of(Runtime& runtime) {
    bool created = false;
    Http& http = runtime.Singleton<Http>(&created);
    if (created) {
        // With the default of 0, Poll never waits for the network.
        http.SetPollWait(static_cast<int>(runtime.GetSettings().GetInt("http.poll_wait_ms", 0)));
        runtime.AddPoller([&http] { http.Poll(); });
    }
    return http;
}

Http::Http() {
    GlobalInit();
    multi_ = curl_multi_init();
}

Http::~Http() {
    // Streams belong to their callers and may outlive this object. Clearing http_ stops them from
    // touching the multi handle later; their easy handles are left for their own destructors.
    for (HttpStream* st : streams_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(st->easy_));
        st->http_ = nullptr;
        st->Finish("cancelled");
    }
    streams_.clear();
    // Callers may still hold these requests, so they are marked done with an error rather than
    // left pending forever. Every easy handle must come off before the multi handle is cleaned up.
    for (auto& r : active_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(r->easy_));
        curl_easy_cleanup(static_cast<CURL*>(r->easy_));
        r->easy_ = nullptr;
        r->done_ = true;
        r->error_ = "cancelled";
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string Http::ReadJar(const std::string& url) {
    // jar:file://PACKAGE!/PATH
    const std::string prefix = "jar:file://";
    size_t bang = url.find("!/");
    if (!StartsWith(url, prefix.c_str()) || bang == std::string::npos) throw HttpError("not a jar address: " + url);
    std::string package = url.substr(prefix.size(), bang - prefix.size());
    std::string entry = url.substr(bang + 2);
    int err = 0;
    zip_t* z = zip_open(package.c_str(), ZIP_RDONLY, &err);
    if (!z) throw HttpError("cannot open package " + package);
    std::string out;
    zip_stat_t st;
    zip_file_t* f = nullptr;
    if (zip_stat(z, entry.c_str(), 0, &st) == 0 && (f = zip_fopen(z, entry.c_str(), 0))) {
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        zip_fclose(f);
        zip_close(z);
        // Checked only after both handles are closed, so the throw leaks neither. A negative count
        // is a read error, zero the normal end.
        if (n < 0) throw HttpError("cannot read " + entry + " in " + package);
        return out;
    }
    zip_close(z);
    throw HttpError("no entry " + entry + " in " + package);
}

std::shared_ptr<HttpRequest> Http::Get(const std::string& url, const HttpOptions& opt) {
    auto r = std::make_shared<HttpRequest>();
    r->url_ = url;
    return Start(std::move(r), opt, false);
}

std::shared_ptr<HttpRequest> Http::PostForm(const std::string& url,
                                            const std::vector<std::pair<std::string, std::string>>& fields,
                                            const HttpOptions& opt) {
    auto r = std::make_shared<HttpRequest>();
    r->url_ = url;
    CURL* esc = curl_easy_init();
    // Names and values are percent-encoded one by one, so a '&' or '=' inside them cannot split a
    // field: ("a b", "1&2") becomes a%20b=1%262.
    for (const auto& [k, v] : fields) {
        char* ek = curl_easy_escape(esc, k.data(), static_cast<int>(k.size()));
        char* ev = curl_easy_escape(esc, v.data(), static_cast<int>(v.size()));
        if (!r->postData_.empty()) r->postData_ += '&';
        r->postData_ += std::string(ek) + "=" + ev;
        curl_free(ek);
        curl_free(ev);
    }
    curl_easy_cleanup(esc);
    return Start(std::move(r), opt, true);
}

// Never completes a request on the spot. Refused addresses and package reads go to local_ and are
// marked done by the next Poll, so callers handle them just like network answers, errors included.
std::shared_ptr<HttpRequest> Http::Start(std::shared_ptr<HttpRequest> r, const HttpOptions& opt, bool post) {
    const std::string& url = r->url_;
    if (!opt.allowLocal && !StartsWith(Lower(url), "http://") && !StartsWith(Lower(url), "https://")) {
        r->error_ = "not an http address: " + url;
        local_.push_back(r);
        return r;
    }
    if (StartsWith(url, "jar:")) {
        try {
            r->body_ = ReadJar(url);
        } catch (const std::exception& e) {
            r->error_ = e.what();
        }
        local_.push_back(r);
        return r;
    }
    // A plain absolute path is a local file.
    std::string target = StartsWith(url, "/") ? "file://" + url : url;
    CURL* e = curl_easy_init();
    r->easy_ = e;
    // Must be set before the transfer starts, since OnBody measures against it.
    r->maxBody_ = opt.maxBody;
    CommonOptions(e, opt);
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, opt.allowLocal ? "http,https,file" : "http,https");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(opt.timeout * 1000));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->errbuf_);
    // libcurl keeps raw pointers to the request and its error buffer. The entry in active_ keeps
    // the request alive until the handle is removed, even if the caller lets go of it.
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, HttpRequest::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    if (post) {
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->postData_.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r->postData_.c_str());
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
    active_.push_back(r);
    // Start connecting now; the body comes in over the next frames.
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    return r;
}

bool Http::Waiting() const {
    if (!active_.empty()) return true;
    for (const HttpStream* st : streams_)
        if (st->Waiting()) return true;
    return false;
}

void Http::WaitForActivity(int ms) {
    // With local results waiting there is no point in sleeping: the next Poll can complete them
    // right away.
    if (!local_.empty() || !Waiting()) return;
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, ms, nullptr);
}

void Http::Pump() {
    if (active_.empty() && streams_.empty()) return;
    auto* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* e = msg->easy_handle;
        // Copied out now because msg is no longer valid once its handle is removed from the multi
        // handle.
        CURLcode rc = msg->data.result;
        void* raw = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, &raw);
        // The private pointer is only compared with the listed addresses here; it is used as a
        // stream or a request after a match.
        if (auto st = std::find(streams_.begin(), streams_.end(), raw); st != streams_.end()) {
            HttpStream* s = *st;
            // Prefers the detailed text in the error buffer over the general one for the code. The
            // easy handle stays with the stream, whose Poll still reads the status and length from
            // it.
            s->Finish(rc == CURLE_OK  ? std::string()
                      : s->errbuf_[0] ? std::string(s->errbuf_)
                                      : curl_easy_strerror(rc));
            continue;
        }
        auto it = std::find_if(active_.begin(), active_.end(), [&](auto& p) { return p.get() == raw; });
        if (it == active_.end()) continue;
        // Takes a share before the erase, which might otherwise destroy the request while it is
        // being filled in.
        auto r = *it;
        active_.erase(it);
        // Stays 0 for file addresses, so they never count as an HTTP error. For a status of 400 or
        // more the body received is kept next to the error.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r->status_);
        if (rc != CURLE_OK) {
            r->error_ = r->errbuf_[0] ? std::string(r->errbuf_) : curl_easy_strerror(rc);
            if (rc == CURLE_WRITE_ERROR) r->error_ = "answer larger than " + std::to_string(r->maxBody_) + " bytes";
        } else if (r->status_ >= 400) {
            r->error_ = "HTTP " + std::to_string(r->status_);
        }
        curl_multi_remove_handle(m, e);
        curl_easy_cleanup(e);
        r->easy_ = nullptr;
        // Set last, when the status, the error and the body are final.
        r->done_ = true;
    }
}

void Http::Poll() {
    for (auto& r : local_) r->done_ = true;
    local_.clear();
    if (active_.empty() && streams_.empty()) return;
    // Streams whose reader has made room are resumed first, so that the Pump below can already
    // fetch for them.
    for (HttpStream* st : streams_) st->Resume();
    Pump();
    if (pollWaitMs_ > 0 && Waiting()) {
        // Waits for at most pollWaitMs_, then pumps again to take in what arrived meanwhile,
        // rather than leaving it for the next call.
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, pollWaitMs_, nullptr);
        Pump();
    }
}

// ---------------------------------------------------------------- streaming download

size_t HttpStream::OnHeader(char* p, size_t size, size_t n, void* self) {
    auto* s = static_cast<HttpStream*>(self);
    size_t len = size * n;
    std::string line(p, len);
    if (StartsWith(line, "HTTP/")) {
        s->headers_.clear();  // a new response (after a redirect or a 100 Continue)
    } else if (Trim(line).empty()) {
        long code = 0;
        curl_easy_getinfo(static_cast<CURL*>(s->easy_), CURLINFO_RESPONSE_CODE, &code);
        // An empty line ends one block of headers, but not always the last one. A 302 with a
        // Location is followed by another response and a 100 comes before the real one; a 304
        // without a Location is final.
        bool redirect = code >= 300 && code < 400 && !s->Header("Location").empty();
        if (code >= 200 && !redirect) s->headersDone_ = true;
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        s->headers_.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
    }
    // Any other count would make libcurl abort the transfer.
    return len;
}

size_t HttpStream::OnBody(char* p, size_t size, size_t n, void* self) {
    auto* s = static_cast<HttpStream*>(self);
    size_t len = size * n;
    s->headersDone_ = true;
    // Tested before appending, so the unread bytes can pass the limit by one piece. libcurl keeps
    // a refused piece and delivers it again after the resume, so nothing is lost.
    if (s->buf_.size() - s->pos_ >= s->highWater_) {
        s->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // the reader is behind; resume when it takes bytes
    }
    if (s->pos_ > 0 && s->pos_ == s->buf_.size()) {
        s->buf_.clear();
        s->pos_ = 0;
    }
    s->buf_.append(p, len);
    s->lastData_ = std::chrono::steady_clock::now();
    return len;
}

HttpStream::~HttpStream() {
    // Null when the Http object went first; it has then already taken the handle off. Otherwise
    // the stream must leave the list and the multi handle before its easy handle is freed.
    if (http_) {
        auto& list = http_->streams_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (easy_) curl_multi_remove_handle(static_cast<CURLM*>(http_->multi_), static_cast<CURL*>(easy_));
    }
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
}

std::string HttpStream::Header(const std::string& name) const {
    std::string key = Lower(name);
    for (const auto& [k, v] : headers_)
        if (k == key) return v;
    return {};
}

// Also true for a failed transfer once its buffer is used up; the error then comes from Read.
bool HttpStream::AtEnd() const { return finished_ && pos_ == buf_.size(); }

void HttpStream::Finish(const std::string& error) {
    // The first outcome wins: a timeout recorded here is not replaced by a later result from
    // libcurl.
    if (finished_) return;
    finished_ = true;
    error_ = error;
}

// Lets a paused transfer go on once the reader has made room.
void HttpStream::Resume() {
    if (paused_ && !finished_ && easy_ && buf_.size() - pos_ < highWater_) {
        // Cleared before the call because curl_easy_pause may deliver the held piece at once, and
        // OnBody may then pause again.
        paused_ = false;
        lastData_ = std::chrono::steady_clock::now();  // the pause was ours, not the server's
        curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
    }
}

void HttpStream::Pump() {
    if (finished_) return;
    Resume();
    // Moves every transfer on the shared handle, not just this one.
    if (http_) http_->Pump();
    // A paused stream is waiting for its own reader, so no timeout applies to it.
    if (finished_ || paused_) return;
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    // Until the headers are in, the limit counts from the start of the request. After that only a
    // gap in the data counts, and only with an empty buffer, so a slow reader does not cause a
    // timeout.
    if (!headersDone_) {
        if (std::chrono::duration<double>(now - started_).count() > answerTimeout_)
            Finish("no answer from " + url_ + " within " + std::to_string(static_cast<int>(answerTimeout_)) + " s");
    } else if (buf_.size() == pos_ && std::chrono::duration<double>(now - lastData_).count() > stallTimeout_) {
        Finish("no data for " + std::to_string(static_cast<int>(stallTimeout_)) + " s");
    }
}

HttpStream::State HttpStream::Poll() {
    // Ready is final; later errors in the body come out of Read.
    if (ready_) return State::Ready;
    Pump();
    if (!headersDone_) {
        if (!finished_) return State::Pending;
        if (error_.empty()) error_ = "no answer from " + url_;
        return State::Failed;
    }
    // The headers are in: the status and the length come from them.
    auto* e = static_cast<CURL*>(easy_);
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status_);
    curl_off_t cl = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    // Stays -1 when the server gives no length.
    contentLength_ = cl;
    if (status_ == 0) {
        if (error_.empty()) error_ = "no answer from " + url_;
        return State::Failed;
    }
    // An error status such as 404 ends up here too, so callers have to check the status
    // themselves.
    ready_ = true;
    lastData_ = std::chrono::steady_clock::now();
    return State::Ready;
}

size_t HttpStream::Read(char* buffer, size_t n) {
    if (n == 0) return 0;
    // Raises the read-ahead limit to the largest read asked for; otherwise a transfer could pause
    // before that many bytes were ever buffered.
    highWater_ = std::max(highWater_, n);
    if (buf_.size() - pos_ < n) Pump();
    size_t take = std::min(n, buf_.size() - pos_);
    // Bytes that came in before a failure are handed out first. A return of 0 without a throw can
    // mean "nothing yet" as well as the end; AtEnd tells them apart.
    if (take == 0 && finished_ && !error_.empty()) throw HttpError(error_);
    std::copy_n(buf_.data() + pos_, take, buffer);
    pos_ += take;
    // With 1000 bytes buffered, reading 600 moves the other 400 to the front, while reading 300
    // moves nothing. Small reads therefore do not shift the whole buffer each time.
    if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ >= buf_.size() / 2) {
        // Drop what was read so the buffer stays near the read-ahead limit, not the body size.
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    Resume();
    return take;
}

void HttpStream::WaitFor(size_t n, int ms) {
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Gives up on a paused stream because nothing more arrives until Read makes room. It may
    // return with fewer than n bytes, and the 10 ms waits mean it can run slightly past the
    // deadline.
    while (!finished_ && !paused_ && buf_.size() - pos_ < n && Clock::now() < until && http_) {
        curl_multi_poll(static_cast<CURLM*>(http_->multi_), nullptr, 0, 10, nullptr);
        Pump();
    }
}

std::unique_ptr<HttpStream> Http::StartStream(const std::string& url, int64_t rangeFrom, const HttpOptions& opt) {
    std::unique_ptr<HttpStream> s(new HttpStream());
    CURL* e = curl_easy_init();
    s->http_ = this;
    s->easy_ = e;
    s->url_ = url;
    s->stallTimeout_ = opt.stallTimeout;
    // With a connect limit of 10 s and a stall limit of 30 s, the headers have 40 s to arrive. No
    // limit is set on the whole transfer, so a long download may run as long as data keeps coming.
    s->answerTimeout_ = opt.connectTimeout + opt.stallTimeout;
    s->started_ = s->lastData_ = std::chrono::steady_clock::now();
    CommonOptions(e, opt);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errbuf_);
    curl_easy_setopt(e, CURLOPT_PRIVATE, s.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, HttpStream::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HttpStream::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);  // fewer, larger pieces for big bodies
    if (rangeFrom > 0) {
        // An offset of 500 asks for "500-", everything from byte 500 on. A server may ignore the
        // range and send the whole body with status 200 instead of 206, so the caller must check
        // before appending.
        std::string range = std::to_string(rangeFrom) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // copied by libcurl
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
    // Has to be listed before the Pump, which returns early when both lists are empty and finds
    // finished streams through this one.
    streams_.push_back(s.get());
    Pump();  // start connecting now
    return s;
}

std::unique_ptr<HttpStream> Http::OpenStream(const std::string& url, int64_t rangeFrom, const HttpOptions& opt) {
    auto s = StartStream(url, rangeFrom, opt);
    // Blocks until the headers are in, waking on network activity or after 100 ms. The stream's
    // answer timeout ends the loop if the server stays silent, and a throw destroys the stream,
    // which detaches it.
    for (;;) {
        switch (s->Poll()) {
            case HttpStream::State::Ready: return s;
            case HttpStream::State::Failed: throw HttpError(s->Error());
            case HttpStream::State::Pending: curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 100, nullptr);
        }
    }
}

}  // namespace vandra::engine::http
