/*
 * Trims text, vets file names and copies files for the update code. The helpers keep no state; a
 * failed read gives empty text, while a failed copy throws system_error with the errno of the
 * failing call.
 */
#include "update/UpdateText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>
#include <filesystem>
#include <system_error>

#include "engine/Files.h"

namespace vandra::update {

std::string UpdateText::Trim(std::string_view s) {
    // The cast matters because isspace is undefined for negative values, which bytes above 127 can
    // be as plain char.
    auto sp = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string UpdateText::ReadTrimmed(const std::string& path) {
    auto text = engine::Files::ReadAll(path);
    return text ? Trim(*text) : std::string();
}

// Also refuses drive forms such as "C:x", and an embedded NUL, at which a C call would cut the
// name short. "a..b" passes.
bool UpdateText::IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           !(name.size() >= 2 && name[1] == ':');
}

void UpdateText::CopyAtomic(const std::string& from, const std::string& to) {
    // Plain reads and writes so that a failure keeps its own reason (a full disk says so).
    auto fail = [](const std::string& what) { throw std::system_error(errno, std::generic_category(), what); };
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("open " + from);
    std::string tmp = engine::Files::TempPath(to);
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        // Closing may overwrite errno, which fail reads.
        int err = errno;
        ::close(in);
        errno = err;
        fail("create " + tmp);
    }
    try {
        std::vector<char> buf(1 << 20);
        for (;;) {
            ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("read " + from);
            if (n == 0) break;
            // A write may take less than asked, so the loop goes on from done until all n bytes
            // are out.
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) fail("write " + to);
                done += w;
            }
        }
        // Some write errors show up only at close, so it is checked before the rename replaces the
        // target.
        if (::close(out) != 0) {
            // Marks the descriptor as gone, so the handler below does not close it a second time.
            out = -1;
            fail("write " + to);
        }
        out = -1;
        if (::rename(tmp.c_str(), to.c_str()) != 0) fail("replace " + to);
        ::close(in);
    } catch (...) {
        if (out >= 0) ::close(out);
        ::close(in);
        ::unlink(tmp.c_str());
        throw;
    }
}

}  // namespace vandra::update
