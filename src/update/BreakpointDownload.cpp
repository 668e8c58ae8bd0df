/*
 * Appends an HTTP body to a local file, using the file's current length as the offset to request.
 * BeginDownload opens the file and sends the request, PollOpen fits the file to the answer, and
 * then Progress or Drain moves bytes through Take and lets Settle judge the end. fileLength
 * follows the bytes on disk and maxFileLength the expected whole, so their ratio is the progress.
 * Errors end in Fail, whose flag and text outlast Close until the next BeginDownload.
 */
#include "update/BreakpointDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/Log.h"

namespace vandra::update {
namespace {

// "bytes START-END/TOTAL" or "bytes */TOTAL": the START (or -1) and TOTAL (or -1).
void ParseContentRange(const std::string& v, int64_t& start, int64_t& total) {
    start = total = -1;
    if (v.rfind("bytes ", 0) != 0) return;
    std::string rest = v.substr(6);
    auto slash = rest.find('/');
    if (slash == std::string::npos) return;
    try {
        if (rest[0] != '*') start = std::stoll(rest.substr(0, rest.find('-')));
        if (rest.substr(slash + 1) != "*") total = std::stoll(rest.substr(slash + 1));
    } catch (const std::exception&) {
        // The start may have been read before the total threw, so both are reset and no
        // half-parsed pair gets out.
        start = total = -1;
    }
}

}  // namespace

bool BreakpointDownload::Fail(std::string why) {
    failed_ = true;
    error_ = std::move(why);
    return false;
}

void BreakpointDownload::Close() {
    stream.reset();
    if (fileStream >= 0) ::close(fileStream);
    fileStream = -1;
}

bool BreakpointDownload::StartOver() {
    // ftruncate does not move the write position; without the seek, new bytes would land at the
    // old offset behind a gap of zeros.
    if (::ftruncate(fileStream, 0) != 0 || ::lseek(fileStream, 0, SEEK_SET) != 0) {
        // The text is taken before Close, whose own system call may change errno.
        std::string why = std::strerror(errno);
        Close();
        return Fail("truncate " + fileName_ + ": " + why);
    }
    fileLength = 0;
    return true;
}

bool BreakpointDownload::Request() {
    opened_ = false;
    try {
        // fileLength is the resume offset, so it must match the file before this call:
        // BeginDownload measures it, StartOver zeroes it.
        stream = http_->StartStream(url_, fileLength, options_);
        if (fast_) stream->SetReadAhead(kFastReadAhead);
    } catch (const std::exception& e) {
        Close();
        return Fail(e.what());
    }
    return true;
}

bool BreakpointDownload::BeginDownload(const std::string& fileName, const std::string& url) {
    Close();
    failed_ = complete_ = opened_ = restarted_ = false;
    error_.clear();
    fileName_ = fileName;
    url_ = url;
    fileStream = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fileStream < 0) return Fail("open " + fileName + ": " + std::strerror(errno));
    // The file is opened without O_TRUNC, so this seek both measures the part already there and
    // places the next write after it.
    off_t end = ::lseek(fileStream, 0, SEEK_END);
    fileLength = end < 0 ? 0 : end;
    if (!http_) {
        Close();
        return Fail("no HTTP service");
    }
    return Request();
}

BreakpointDownload::Open BreakpointDownload::PollOpen() {
    if (failed_) return Open::Failed;
    if (opened_ || complete_) return Open::Ready;
    if (!stream) return Open::Failed;
    switch (stream->Poll()) {
        case engine::http::HttpStream::State::Pending: return Open::Pending;
        case engine::http::HttpStream::State::Failed: {
            // Copied first, because Close destroys the stream.
            std::string why = stream->Error();
            Close();
            Fail(why);
            return Open::Failed;
        }
        case engine::http::HttpStream::State::Ready: break;
    }
    long status = stream->Status();
    int64_t length = stream->ContentLength();
    if (status == 206 && fileLength > 0) {
        int64_t start, total;
        ParseContentRange(stream->Header("Content-Range"), start, total);
        // Appending bytes from another offset would corrupt the file, so a differing start is
        // refused; a start the header does not give (-1) is let through.
        if (start >= 0 && start != fileLength) {
            Close();
            Fail("server sent bytes from " + std::to_string(start) + " for a request from " +
                 std::to_string(fileLength));
            return Open::Failed;
        }
        // The length of a 206 covers just the remainder: with 1000 bytes on disk and 500 to come,
        // the whole is 1500.
        maxFileLength = length >= 0 ? fileLength + length : -1;
        opened_ = true;
        return Open::Ready;
    }
    if (status == 200) {
        if (fileLength > 0) {
            // The range was ignored: this is the whole file, so it replaces the part.
            engine::Log::Warning("download " + url_ + ": range refused, starting " + fileName_ + " again from 0");
            if (!StartOver()) return Open::Failed;
        }
        maxFileLength = length;
        opened_ = true;
        return Open::Ready;
    }
    if (status == 416 && fileLength > 0) {
        int64_t start, total;
        ParseContentRange(stream->Header("Content-Range"), start, total);
        stream.reset();
        if (total == fileLength) {  // already whole: nothing left to fetch
            complete_ = true;
            maxFileLength = fileLength;
            return Open::Ready;
        }
        // The local part is longer than the file on the server: start again, once.
        if (restarted_) {
            Close();
            Fail("no usable answer from " + url_);
            return Open::Failed;
        }
        restarted_ = true;
        // StartOver has to come first, so that Request asks from byte 0; the new answer is picked
        // up by later polls.
        if (!StartOver() || !Request()) return Open::Failed;
        return Open::Pending;
    }
    Close();
    Fail("HTTP " + std::to_string(status) + " from " + url_);
    return Open::Failed;
}

bool BreakpointDownload::CheckDownload(const std::string& fileName, const std::string& url) {
    if (!BeginDownload(fileName, url)) return false;
    for (;;) {
        switch (PollOpen()) {
            case Open::Ready: return true;
            case Open::Failed: return false;
            case Open::Pending: http_->WaitForActivity(100);
        }
    }
}

// True means another chunk may be read right away. A failure, the end of the body, no data yet or
// reaching the known length all give false.
bool BreakpointDownload::Take(size_t n, bool* ended) {
    if (buffer_.size() < n) buffer_.resize(n);
    size_t got = 0;
    try {
        got = stream->Read(buffer_.data(), n);
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
    const char* p = buffer_.data();
    size_t left = got;
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop continues with the rest; fileLength
        // grows per write and stays right if a later one fails.
        ssize_t w = ::write(fileStream, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            Fail("write " + fileName_ + ": " + std::strerror(errno));
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
        fileLength += w;
    }
    *ended = stream->AtEnd();
    if (*ended || got == 0) return false;
    return !(maxFileLength >= 0 && fileLength >= maxFileLength);
}

float BreakpointDownload::Fraction() const {
    // An empty file counts as done at once, while an unknown length (-1) reads as 0 until Settle
    // fills it in.
    if (maxFileLength <= 0) return maxFileLength == 0 ? 1.0f : 0.0f;
    return static_cast<float>(double(fileLength) / double(maxFileLength));
}

float BreakpointDownload::Progress() {
    if (!stream) {
        if (complete_) return 1.0f;
        engine::Log::Info("stream value null");
        return 1.0f;
    }
    const size_t chunk = readSize_ > 0 ? static_cast<size_t>(readSize_) : size_t(1) << 20;
    bool ended = false;
    // Take runs before readSize_ is tested, so a nonzero size gives exactly one chunk and 0
    // repeats until Take returns false.
    while (Take(chunk, &ended) && readSize_ == 0) {}
    return Settle(ended);
}

float BreakpointDownload::Settle(bool ended) {
    if (!failed_ && ended && maxFileLength >= 0 && fileLength < maxFileLength)
        Fail("body of " + fileName_ + " ended at " + std::to_string(fileLength) + " of " +
             std::to_string(maxFileLength) + " bytes");
    // With no length given, the end of the body defines it: after 700 bytes the fraction jumps
    // from 0 to 700/700 = 1, which the download loop takes as finished.
    if (!failed_ && ended && maxFileLength < 0) maxFileLength = fileLength;  // length was not given
    return Fraction();
}

float BreakpointDownload::Drain(double seconds) {
    if (!stream) return Progress();
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const size_t chunk = fast_ ? size_t(512) << 10 : readSize_ > 0 ? static_cast<size_t>(readSize_) : size_t(1) << 20;
    bool ended = false;
    // The clock is read after each chunk, so at least one is tried even with a budget of 0, and a
    // step may overrun by one chunk.
    while (Take(chunk, &ended) && Clock::now() < until) {}
    return Settle(ended);
}

void BreakpointDownload::WaitForChunk(int ms) {
    if (!stream) return;
    size_t want = readSize_ > 0 ? static_cast<size_t>(readSize_) : size_t(1) << 20;
    // Near the end a full chunk can no longer arrive: with 262144 wanted and 1000 left, it waits
    // for 1000.
    if (maxFileLength >= 0)
        want = static_cast<size_t>(std::min<int64_t>(int64_t(want), std::max<int64_t>(0, maxFileLength - fileLength)));
    stream->WaitFor(std::max<size_t>(want, 1), ms);
}

}  // namespace vandra::update
