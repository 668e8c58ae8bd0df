#include "update/BreakpointDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/Log.h"

namespace shell {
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
    if (::ftruncate(fileStream, 0) != 0 || ::lseek(fileStream, 0, SEEK_SET) != 0) {
        std::string why = std::strerror(errno);
        Close();
        return Fail("truncate " + fileName_ + ": " + why);
    }
    fileLength = 0;
    return true;
}

bool BreakpointDownload::CheckDownload(const std::string& fileName, const std::string& url) {
    Close();
    failed_ = complete_ = false;
    error_.clear();
    fileName_ = fileName;
    url_ = url;
    fileStream = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fileStream < 0) return Fail("open " + fileName + ": " + std::strerror(errno));
    off_t end = ::lseek(fileStream, 0, SEEK_END);
    fileLength = end < 0 ? 0 : end;
    if (!http_) {
        Close();
        return Fail("no HTTP service");
    }
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            stream = http_->OpenStream(url, fileLength, options_);
            long status = stream->Status();
            int64_t length = stream->ContentLength();
            if (status == 206 && fileLength > 0) {
                int64_t start, total;
                ParseContentRange(stream->Header("Content-Range"), start, total);
                if (start >= 0 && start != fileLength) {
                    Close();
                    return Fail("server sent bytes from " + std::to_string(start) + " for a request from " +
                                std::to_string(fileLength));
                }
                maxFileLength = length >= 0 ? fileLength + length : -1;
                return true;
            }
            if (status == 200) {
                if (fileLength > 0) {
                    // The range was ignored: this is the whole file, so it replaces the part.
                    engine::Log::Warning("download " + url + ": range refused, starting " + fileName +
                                         " again from 0");
                    if (!StartOver()) return false;
                }
                maxFileLength = length;
                return true;
            }
            if (status == 416 && fileLength > 0) {
                int64_t start, total;
                ParseContentRange(stream->Header("Content-Range"), start, total);
                stream.reset();
                if (total == fileLength) {  // already whole: nothing left to fetch
                    complete_ = true;
                    maxFileLength = fileLength;
                    return true;
                }
                // The local part is longer than the file on the server: start again.
                if (!StartOver()) return false;
                continue;
            }
            Close();
            return Fail("HTTP " + std::to_string(status) + " from " + url);
        }
        Close();
        return Fail("no usable answer from " + url);
    } catch (const std::exception& e) {
        Close();
        return Fail(e.what());
    }
}

float BreakpointDownload::Progress() {
    if (!stream) {
        if (complete_) return 1.0f;
        engine::Log::Info("stream value null");
        return 1.0f;
    }
    const size_t chunk = readSize_ > 0 ? static_cast<size_t>(readSize_) : size_t(1) << 20;
    if (buffer_.size() != chunk) buffer_.resize(chunk);
    std::vector<char>& buf = buffer_;
    bool ended = false;
    do {
        size_t n = 0;
        try {
            n = stream->Read(buf.data(), chunk);
        } catch (const std::exception& e) {
            Fail(e.what());
            break;
        }
        if (n == 0) {
            ended = true;
            break;
        }
        const char* p = buf.data();
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fileStream, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                Fail("write " + fileName_ + ": " + std::strerror(errno));
                break;
            }
            p += w;
            left -= static_cast<size_t>(w);
            fileLength += w;
        }
        if (failed_) break;
        if (maxFileLength >= 0 && fileLength >= maxFileLength) break;
    } while (readSize_ == 0);
    if (!failed_ && ended && maxFileLength >= 0 && fileLength < maxFileLength)
        Fail("body of " + fileName_ + " ended at " + std::to_string(fileLength) + " of " +
             std::to_string(maxFileLength) + " bytes");
    if (!failed_ && ended && maxFileLength < 0) maxFileLength = fileLength;  // length was not given
    if (maxFileLength <= 0) return maxFileLength == 0 ? 1.0f : 0.0f;
    return static_cast<float>(double(fileLength) / double(maxFileLength));
}

}  // namespace shell
