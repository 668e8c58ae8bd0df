/*
 * Packs a folder's files into one archive that UpkArchive can read. ListFolder collects and sorts
 * the sources, and Layout alone decides where each file's data begins, so the size forecast and
 * the written file agree. Write builds the whole index in memory from those positions, then
 * streams the files after it into a temporary file that is renamed at the end. The sizes recorded
 * while listing are binding: the positions are computed from them, so the files must not shrink
 * before they are copied.
 */
#include "engine/archive/UpkWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "engine/Files.h"
#include "engine/archive/UpkArchive.h"

namespace vandra::engine::archive {
namespace fs = std::filesystem;
namespace {

void PutInt(std::string& out, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    out.push_back(char(u & 0xff));
    out.push_back(char((u >> 8) & 0xff));
    out.push_back(char((u >> 16) & 0xff));
    out.push_back(char((u >> 24) & 0xff));
}

// write may accept only part of the data, so this repeats until all n bytes are taken.
void WriteAll(int fd, const char* p, size_t n, const std::string& what) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw std::system_error(errno, std::generic_category(), what);
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Offsets and sizes are stored as signed 32-bit values, which limits each file and the whole
// archive to 2147483647 bytes.
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
// Large files start on a page boundary: the format lets data sit anywhere after the index,
// and aligned data is copied by the kernel without touching every byte twice.
constexpr int64_t kAlignFrom = 1 << 20;
// UpkArchive::CopyRange tries the kernel copy only at offsets divisible by 4096, so this value has
// to stay a multiple of that.
constexpr int64_t kAlign = 4096;

// Rounds up for files of 1 MiB or more: position 5000 becomes 8192, while a smaller file stays at
// 5000.
int64_t Aligned(int64_t pos, int64_t size) { return size >= kAlignFrom ? (pos + kAlign - 1) / kAlign * kAlign : pos; }

// The archive's size; starts, when given, gets where each file's data begins.
int64_t Layout(const std::vector<UpkWriter::Source>& sources, std::vector<int64_t>* starts) {
    // Starts after the 4-byte count and adds 16 header bytes plus the path for each entry. One
    // 10-byte file named "a.txt" has its data at 25 and an archive size of 35.
    int64_t pos = 4;
    for (const auto& s : sources) pos += 16 + int64_t(s.path.size());
    for (const auto& s : sources) {
        pos = Aligned(pos, s.size);
        if (starts) starts->push_back(pos);
        pos += s.size;
    }
    return pos;
}

}  // namespace

std::vector<UpkWriter::Source> UpkWriter::ListFolder(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw std::runtime_error("not a folder: " + folder.string());
    std::vector<Source> out;
    for (const auto& de : fs::recursive_directory_iterator(folder)) {
        // Folders are not recorded themselves, so an empty one leaves no trace in the archive.
        if (!de.is_regular_file()) continue;
        Source s;
        s.file = de.path();
        s.path = fs::relative(de.path(), folder).generic_string();
        if (std::string why = UpkArchive::CheckEntryPath(s.path); !why.empty())
            throw std::runtime_error("cannot pack " + s.path + ": " + why);
        s.size = static_cast<int64_t>(de.file_size());
        if (s.size > kMax) throw std::runtime_error("cannot pack " + s.path + ": 2 GiB or larger");
        out.push_back(std::move(s));
    }
    // Directory iteration has no defined order; sorting by path fixes both the ids and the data
    // positions.
    std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
    return out;
}

int64_t UpkWriter::ArchiveSize(const std::vector<Source>& sources) { return Layout(sources, nullptr); }

void UpkWriter::Write(const std::vector<Source>& sources, const fs::path& out,
                      const std::function<void(size_t, int64_t)>& progress) {
    std::vector<int64_t> starts;
    // Testing the total covers the casts below, since no start or size can be larger than the
    // total.
    if (Layout(sources, &starts) > kMax) throw std::runtime_error("archive would be 2 GiB or larger: " + out.string());
    std::string index;
    PutInt(index, static_cast<int32_t>(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        const auto& s = sources[i];
        // The position in the list serves as the id, which makes ids unique, as the reader
        // demands.
        PutInt(index, static_cast<int32_t>(i));
        PutInt(index, static_cast<int32_t>(starts[i]));
        PutInt(index, static_cast<int32_t>(s.size));
        PutInt(index, static_cast<int32_t>(s.path.size()));
        index += s.path;
    }

    // The temporary name is in the same folder as the output, so the rename stays within one file
    // system.
    fs::path tmp = out;
    tmp += Files::kTempSuffix;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create " + tmp.string());
    try {
        WriteAll(fd, index.data(), index.size(), "write " + tmp.string());
        std::vector<char> buf(1 << 20);
        int64_t bytes = 0;
        int64_t at = static_cast<int64_t>(index.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            const auto& s = sources[i];
            // Fills the gap in front of an aligned file with zeros, fewer than 4096 bytes, so the
            // data lands exactly at the offset already written in the index.
            if (starts[i] > at) {
                std::string pad(static_cast<size_t>(starts[i] - at), '\0');
                WriteAll(fd, pad.data(), pad.size(), "write " + tmp.string());
                at = starts[i];
            }
            at += s.size;
            std::ifstream in(s.file, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + s.file.string());
            int64_t left = s.size;
            while (left > 0) {
                // Asks for no more than the recorded size, so a file that has grown cannot push
                // later files off their offsets.
                in.read(buf.data(), std::streamsize(std::min<int64_t>(left, int64_t(buf.size()))));
                std::streamsize got = in.gcount();
                if (got <= 0) throw std::runtime_error(s.file.string() + " changed while packing");
                WriteAll(fd, buf.data(), size_t(got), "write " + tmp.string());
                left -= got;
            }
            bytes += s.size;
            if (progress) progress(i + 1, bytes);
        }
        // The data must reach the device before the rename, or a crash could leave the final name
        // on an incomplete file.
        if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "sync " + tmp.string());
        if (::close(fd) != 0) {
            // Linux releases the descriptor even when close reports an error, so the handler below
            // must not close it again.
            fd = -1;
            throw std::system_error(errno, std::generic_category(), "close " + tmp.string());
        }
        fd = -1;
        fs::rename(tmp, out);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        // The error code is ignored so that a failed removal does not hide the exception being
        // rethrown.
        fs::remove(tmp, ec);
        throw;
    }
}

}  // namespace vandra::engine::archive
