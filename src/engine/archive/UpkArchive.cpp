/*
 * Reads a resource archive and unpacks it into a folder, refusing malformed input before data is
 * copied. The constructor parses the index through a buffered cursor, then tests names and byte
 * ranges across the finished entry list. Extraction runs through FileWriter, which copies an
 * entry's bytes with CopyRange into an unnamed or temporary file and gives it the target name in
 * Finish. The const methods share one descriptor, a cache of resolved folders and a copy buffer,
 * so extractions from one archive object must not run at the same time. FindConflict only inspects
 * the disk, and is useful only when called before extraction starts.
 */
#include "engine/archive/UpkArchive.h"

#include "engine/FileSync.h"
#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <algorithm>
#include <vector>

namespace vandra::engine::archive {
namespace {

// Takes the error code from errno, so it must be called straight after the failing system call,
// before anything else can overwrite errno.
std::system_error IoError(const std::string& what) { return std::system_error(errno, std::generic_category(), what); }

// Sequential reads over the index through a window, so a large index costs few syscalls.
class IndexCursor {
public:
    IndexCursor(int fd, int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

    // File position of the next unread byte, not of the end of the window. Once the last entry is
    // read, this is where the index ends.
    int64_t Offset() const { return offset_; }
    int64_t Remaining() const { return fileSize_ - offset_; }

    void Read(void* out, size_t n) {
        auto* dst = static_cast<char*>(out);
        while (n > 0) {
            // Refills only when the window is used up, so a value that straddles two windows is
            // put together by two passes of this loop.
            if (pos_ == buf_.size()) Fill();
            size_t take = std::min(n, buf_.size() - pos_);
            std::memcpy(dst, buf_.data() + pos_, take);
            pos_ += take;
            dst += take;
            n -= take;
            offset_ += static_cast<int64_t>(take);
        }
    }

    int32_t ReadInt() {
        unsigned char b[4];
        Read(b, 4);
        // Joins the bytes as unsigned, so the host's byte order does not matter and no shift
        // touches a sign bit: 01 02 00 00 gives 513 and ff ff ff ff gives -1.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }

private:
    void Fill() {
        buf_.resize(64 * 1024);
        ssize_t got;
        do {
            // Reads at offset_, which is right only because Fill runs when every buffered byte has
            // been consumed. The descriptor's own position is not used.
            got = ::pread(fd_, buf_.data(), buf_.size(), offset_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw IoError("read archive index");
        if (got == 0) throw UpkError("archive ends inside its index");
        // Shrinks the window to what arrived, since a short read is normal and Read takes
        // buf_.size() as the end of valid bytes.
        buf_.resize(static_cast<size_t>(got));
        pos_ = 0;
    }

    int fd_;
    int64_t fileSize_;
    int64_t offset_ = 0;
    std::vector<char> buf_;
    size_t pos_ = 0;
};

std::string EntryName(size_t index, const std::string& path) {
    std::string s = "entry " + std::to_string(index);
    // The path is left out when it is empty, as it is for errors found before the path has been
    // read. It is escaped because it comes straight from the archive.
    if (!path.empty()) s += " (" + UpkArchive::Printable(path) + ")";
    return s;
}

}  // namespace

std::string UpkArchive::CheckEntryPath(std::string_view path) {
    if (path.empty()) return "empty path";
    // A NUL would cut the name short in the C calls that later open or link it, so the name
    // checked and the name used would differ.
    if (path.find('\0') != std::string_view::npos) return "NUL byte in path";
    if (path.front() == '/') return "absolute path";
    if (path.find('\\') != std::string_view::npos) return "backslash in path";
    // Only a single letter before the colon counts: "c:x" is refused, while "ab:c" passes.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return "drive letter in path";
    // ".." climbs out of the folder only as a whole segment: "icon..png" is a plain name.
    size_t start = 0;
    bool named = false;
    // The bound includes path.size() so that the empty segment after a trailing slash is visited
    // too: for "a/" the second pass starts at 2, the length, and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (seg == "..") return "\"..\" in path";
        if (!seg.empty() && seg != ".") named = true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Paths such as "./" have no real segment. NormalPath would turn them into an empty string,
    // and the target would then be the target folder itself.
    if (!named) return "path names nothing";
    return {};
}

// Does not resolve "..": such a segment is copied through, so CheckEntryPath has to refuse it
// before the result is joined to a folder.
std::string UpkArchive::NormalPath(std::string_view path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!seg.empty() && seg != ".") {
            if (!out.empty()) out += '/';
            out += seg;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Looks at the raw path, because NormalPath drops the trailing slash that marks a folder. "dir/"
// is a folder entry, but "dir/." counts as a file named "dir".
bool UpkArchive::IsFolderEntry(const UpkEntry& e) { return !e.filePath.empty() && e.filePath.back() == '/'; }

std::string UpkArchive::Printable(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 text passes
    // unchanged, and keeps the hex index within 0 to 15. Byte 0x1b becomes "\x1b".
    for (unsigned char c : text) {
        if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

UpkArchive::UpkArchive(const std::filesystem::path& file) : path_(file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw IoError("open " + file.string());
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw IoError("stat " + file.string());
        fileSize_ = st.st_size;
        if (fileSize_ < 4) throw UpkError("archive too short (" + std::to_string(fileSize_) + " bytes)");

        IndexCursor in(fd_, fileSize_);
        int32_t count = in.ReadInt();
        if (count < 0) throw UpkError("negative entry count " + std::to_string(count));
        // Each entry takes at least its 16 header bytes.
        if (count > (fileSize_ - 4) / 16)
            throw UpkError("entry count " + std::to_string(count) + " is larger than the archive can hold");

        entries_.reserve(static_cast<size_t>(count));
        std::unordered_set<int32_t> ids;
        ids.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            size_t idx = static_cast<size_t>(i);
            // Variable path lengths can use up the file before the count is reached, so the room
            // for a header is tested again for each entry.
            if (in.Remaining() < 16) throw UpkError(EntryName(idx, {}) + " runs past the end of the archive");
            UpkEntry e;
            e.id = in.ReadInt();
            e.startPos = in.ReadInt();
            e.size = in.ReadInt();
            e.pathLength = in.ReadInt();
            if (e.startPos < 0) throw UpkError(EntryName(idx, {}) + ": negative offset");
            if (e.size < 0) throw UpkError(EntryName(idx, {}) + ": negative size");
            if (e.pathLength < 0) throw UpkError(EntryName(idx, {}) + ": negative path length");
            // Must come before the resize below, or a tiny archive could ask for a string of
            // nearly 2 GiB.
            if (e.pathLength > in.Remaining())
                throw UpkError(EntryName(idx, {}) + ": path length " + std::to_string(e.pathLength) +
                               " is larger than the archive");
            e.filePath.resize(static_cast<size_t>(e.pathLength));
            in.Read(e.filePath.data(), e.filePath.size());
            if (std::string why = CheckEntryPath(e.filePath); !why.empty())
                throw UpkError(EntryName(idx, e.filePath) + ": " + why);
            // The sum is made in 64 bits, as two valid int32 values can exceed the int32 range:
            // 2147483000 + 1000 would overflow.
            if (int64_t(e.startPos) + int64_t(e.size) > fileSize_)
                throw UpkError(EntryName(idx, e.filePath) + ": data runs past the end of the archive");
            if (!ids.insert(e.id).second)
                throw UpkError(EntryName(idx, e.filePath) + ": duplicate id " + std::to_string(e.id));
            // FileWriter opens no output for a folder entry, so data attached to one would have
            // nowhere to go.
            if (IsFolderEntry(e) && e.size != 0)
                throw UpkError(EntryName(idx, e.filePath) + ": a folder entry with data");
            totalSize_ += e.size;
            entries_.push_back(std::move(e));
        }
        // Both checks compare entries with each other and need the complete list. CheckRanges also
        // needs the end of the index, known only after the last path is read.
        CheckNames();
        CheckRanges(in.Offset());
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // has to be closed here.
        Close();
        throw;
    }
}

// A name cannot be a file and a folder at once: "x" and "x/y" in one archive can never both
// be written, so the archive is refused before anything is.
void UpkArchive::CheckNames() const {
    // Maps each normalised file path to its entry index, so "a//b" and "a/b" meet under one key.
    // When two file entries share a key, emplace keeps the first index.
    std::unordered_map<std::string, size_t> files;
    files.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!IsFolderEntry(entries_[i])) files.emplace(NormalPath(entries_[i].filePath), i);
    std::unordered_set<std::string> folders;
    for (size_t i = 0; i < entries_.size(); ++i) {
        std::string p = NormalPath(entries_[i].filePath);
        if (IsFolderEntry(entries_[i])) {
            // Catches a folder entry with the same name as a file, such as "x/" beside "x". The
            // loop below cannot see this, as it visits only the parents of p.
            if (auto it = files.find(p); it != files.end())
                throw UpkError(EntryName(i, entries_[i].filePath) + ": " + Printable(p) +
                               " is also a file of this archive (" +
                               EntryName(it->second, entries_[it->second].filePath) + ")");
        }
        // Visits each parent in turn: "a/b/c" gives "a", then "a/b". Collecting all files first
        // makes the result independent of entry order.
        for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
            std::string folder = p.substr(0, slash);
            if (!folders.insert(folder).second) continue;
            if (auto it = files.find(folder); it != files.end())
                throw UpkError(EntryName(i, entries_[i].filePath) + ": " + Printable(folder) +
                               " is also a file of this archive (" +
                               EntryName(it->second, entries_[it->second].filePath) + ")");
        }
    }
}

// Every file's bytes lie in the data area after the index and belong to that file alone: a
// small archive whose entries all point at the same bytes would unpack to many times its size.
void UpkArchive::CheckRanges(int64_t indexEnd) const {
    std::vector<size_t> order;
    order.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const UpkEntry& e = entries_[i];
        if (e.size == 0) continue;  // no bytes: nothing to share
        if (e.startPos < indexEnd)
            throw UpkError(EntryName(i, e.filePath) + ": data at offset " + std::to_string(e.startPos) +
                           " lies inside the index (which ends at " + std::to_string(indexEnd) + ")");
        order.push_back(i);
    }
    // After sorting by start, comparing neighbours is enough: if any two non-empty ranges overlap,
    // some adjacent pair does too. Ranges 100 to 200 and 150 to 160 are caught at the second one,
    // since 200 > 150.
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return entries_[a].startPos < entries_[b].startPos; });
    for (size_t k = 1; k < order.size(); ++k) {
        const UpkEntry& prev = entries_[order[k - 1]];
        const UpkEntry& cur = entries_[order[k]];
        if (int64_t(prev.startPos) + prev.size > cur.startPos)
            throw UpkError(EntryName(order[k], cur.filePath) + ": data overlaps that of " +
                           EntryName(order[k - 1], prev.filePath));
    }
}

std::string UpkArchive::FindConflict(const std::filesystem::path& targetFolder) const {
    namespace fs = std::filesystem;
    std::unordered_set<std::string> checked;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const UpkEntry& e = entries_[i];
        std::string p = NormalPath(e.filePath);
        // Every folder on the way must be a folder (or not there yet).
        for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
            std::string folder = p.substr(0, slash);
            // Many entries share parents, so each folder is looked up on disk once per call.
            if (!checked.insert(folder).second) continue;
            std::error_code ec;
            auto st = fs::status(targetFolder / folder, ec);
            if (!ec && fs::exists(st) && !fs::is_directory(st))
                return EntryName(i, e.filePath) + ": " + (targetFolder / Printable(folder)).string() +
                       " is a file, not a folder";
        }
        std::error_code ec;
        // Does not follow a link at the final name, so a link standing where a file goes is not
        // reported as a folder, even if it points to one. The parents above are followed, because
        // a link to a folder can serve as a folder.
        auto st = fs::symlink_status(targetFolder / p, ec);
        if (ec || !fs::exists(st)) continue;
        if (IsFolderEntry(e)) {
            if (!fs::is_directory(fs::status(targetFolder / p, ec)))
                return EntryName(i, e.filePath) + ": " + (targetFolder / Printable(p)).string() +
                       " is a file, not a folder";
        } else if (fs::is_directory(st)) {
            return EntryName(i, e.filePath) + ": " + (targetFolder / Printable(p)).string() + " is a folder";
        }
    }
    return {};
}

// Setting the source's descriptor to -1 stops its destructor from closing the file now owned here.
// The folder cache and copy buffer start empty and are refilled on demand.
UpkArchive::UpkArchive(UpkArchive&& o) noexcept
    : path_(std::move(o.path_)),
      fd_(std::exchange(o.fd_, -1)),
      fileSize_(o.fileSize_),
      totalSize_(o.totalSize_),
      entries_(std::move(o.entries_)) {}

UpkArchive::~UpkArchive() { Close(); }

void UpkArchive::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void UpkArchive::Read(const UpkEntry& e, int64_t offset, void* buffer, size_t n) const {
    // The limit is the entry, not the archive, so a wrong offset cannot return bytes of a
    // neighbouring file.
    if (offset < 0 || offset + int64_t(n) > e.size) throw std::out_of_range("read outside entry " + e.filePath);
    auto* dst = static_cast<char*>(buffer);
    int64_t at = int64_t(e.startPos) + offset;
    while (n > 0) {
        ssize_t got = ::pread(fd_, dst, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError("read " + path_.string());
        if (got == 0) {
            // End of file is not an error to pread and leaves errno unset, so a code is supplied
            // for IoError to pick up.
            errno = EIO;
            throw IoError("archive " + path_.string() + " shrank while reading");
        }
        dst += got;
        at += got;
        n -= static_cast<size_t>(got);
    }
}

void UpkArchive::CopyTo(const UpkEntry& e, int outFd) const { CopyRange(e, 0, e.size, outFd); }

void UpkArchive::CopyRange(const UpkEntry& e, int64_t from, int64_t n, int outFd) const {
    if (from < 0 || n < 0 || from + n > e.size) throw std::out_of_range("copy outside entry " + e.filePath);
    loff_t in = int64_t(e.startPos) + from;
    int64_t left = n;
    // In-kernel copy for page-aligned data (large files); plain reads and writes for the
    // rest, which the kernel copy handles slower, and where the file systems refuse it.
    while (left > 0 && in % 4096 == 0) {
        // Advances in by the amount copied and writes at outFd's own position, so the fallback
        // loop can carry on from there. If a short copy leaves in off a page boundary, the loop
        // ends and plain reads do the rest.
        ssize_t got = ::copy_file_range(fd_, &in, outFd, nullptr, static_cast<size_t>(left), 0);
        if (got > 0) {
            left -= got;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
                        errno == EPERM))
            break;
        if (got == 0) {
            errno = EIO;
            throw IoError("archive " + path_.string() + " shrank while reading");
        }
        throw IoError("write " + e.filePath);
    }
    if (left == 0) return;
    std::vector<char>& buf = copyBuffer_;
    // The buffer only grows, to at most 1 MiB, and is kept between calls so that many small files
    // do not each allocate one.
    if (buf.size() < static_cast<size_t>(std::min<int64_t>(left, 1 << 20)))
        buf.resize(static_cast<size_t>(std::min<int64_t>(left, 1 << 20)));
    // Resumes after what the kernel already copied: with from 0, n 10000 and left 5000, reading
    // goes on at offset 5000 of the entry.
    int64_t done = from + (n - left);
    while (left > 0) {
        size_t take = static_cast<size_t>(std::min<int64_t>(left, int64_t(buf.size())));
        Read(e, done, buf.data(), take);
        const char* p = buf.data();
        size_t rest = take;
        while (rest > 0) {
            ssize_t w = ::write(outFd, p, rest);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) throw IoError("write " + e.filePath);
            p += w;
            rest -= static_cast<size_t>(w);
        }
        done += int64_t(take);
        left -= int64_t(take);
    }
}

}  // namespace vandra::engine::archive

namespace vandra::engine::archive {

int64_t UpkArchive::Extract(const UpkEntry& e, const std::filesystem::path& targetFolder, FileSync* sync) const {
    FileWriter w(*this, e, targetFolder, sync);
    w.Step(e.size);
    return w.Finish();
}

// Keeps references to the archive and the entry, so both must outlive the writer.
UpkArchive::FileWriter::FileWriter(const UpkArchive& archive, const UpkEntry& e,
                                   const std::filesystem::path& targetFolder, FileSync* sync)
    : archive_(archive), entry_(e), sync_(sync) {
    namespace fs = std::filesystem;
    // Checked when the index was read; checked again since entries can be built by hand.
    if (std::string why = CheckEntryPath(e.filePath); !why.empty()) throw UpkError(Printable(e.filePath) + ": " + why);
    target_ = targetFolder / NormalPath(e.filePath);
    fs::path folder = IsFolderEntry(e) ? target_ : target_.parent_path();
    std::string key = folder.string();
    // Creating and resolving a folder is done once per folder path; later files in the same folder
    // skip this block.
    if (!archive.safeFolders_.count(key)) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw std::system_error(ec, "create folder " + folder.string());
        fs::path root = fs::weakly_canonical(targetFolder, ec);
        fs::path real = ec ? fs::path() : fs::weakly_canonical(folder, ec);
        if (ec) throw std::system_error(ec, "resolve folder " + folder.string());
        // Compares whole path components, so "/data/out2" is not taken to lie inside "/data/out"
        // as a plain string prefix test would have it.
        auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
        if (r != root.end()) throw UpkError(Printable(e.filePath) + ": folder resolves outside the target folder");
        archive.safeFolders_.insert(key);
        if (sync) {
            // The new folders' own entries must last too: every folder from this one up to
            // the target folder's parent is flushed once the files are.
            fs::path top = targetFolder.has_filename() ? targetFolder : targetFolder.parent_path();
            // Parents get shorter at each step, so the length test stops at the target folder: for
            // "out/a/b" under "out" this adds "out/a/b" and "out/a", and the lines below add the
            // rest.
            for (fs::path f = folder; f.string().size() > top.string().size(); f = f.parent_path())
                sync->AddFolder(f.string());
            sync->AddFolder(top.string());
            if (top.has_parent_path()) sync->AddFolder(top.parent_path().string());
        }
    }
    if (IsFolderEntry(e)) return;
    tmp_ = Files::TempPath(target_.string());
    // An unnamed file in the folder, given its name only once it is whole: a kill leaves
    // nothing behind, and a new file costs one directory update. Where the file system
    // has no unnamed files, or the target exists, the fixed temporary name is renamed over
    // it (a leftover of a kill there is replaced next time, and cleared at start-up).
    out_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    unnamed_ = out_ >= 0;
    // O_TRUNC reuses a leftover temporary file, and O_NOFOLLOW makes the open fail if a symlink
    // sits at that name instead of writing through it.
    if (!unnamed_) out_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out_ < 0) throw IoError("create " + tmp_.string());
    // Set only after a successful open, because the destructor deletes tmp_ whenever this flag is
    // true.
    named_ = !unnamed_;
}

// Undoes an unfinished write. After a successful Finish both conditions are false and nothing
// happens; an unnamed file vanishes with the close alone.
UpkArchive::FileWriter::~FileWriter() {
    if (out_ >= 0) ::close(out_);
    if (named_) ::unlink(tmp_.c_str());
}

bool UpkArchive::FileWriter::Step(int64_t maxBytes) {
    if (out_ < 0) return true;  // a folder entry
    // Clamped to what is left, so a caller may pass a fixed piece size: 1000 against 300 remaining
    // bytes copies 300 and returns true.
    int64_t n = std::min<int64_t>(maxBytes, entry_.size - done_);
    if (n > 0) archive_.CopyRange(entry_, done_, n, out_);
    done_ += n;
    return done_ == entry_.size;
}

int64_t UpkArchive::FileWriter::Finish() {
    if (out_ < 0) return 0;
    if (done_ != entry_.size) Step(entry_.size);
    if (unnamed_) {
        std::string self = "/proc/self/fd/" + std::to_string(out_);
        // Linking through /proc gives the open unnamed file a name. linkat never replaces an
        // existing name, so a target already there shows up as EEXIST.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            unnamed_ = false;
        } else if (errno == EEXIST) {
            ::unlink(tmp_.c_str());
            // An existing target can only be replaced by a rename, which needs a source name, so
            // the file is first linked under the temporary one.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                throw IoError("create " + tmp_.string());
            named_ = true;
        } else {
            throw IoError("create " + target_.string());
        }
    }
    if (named_ && ::rename(tmp_.c_str(), target_.c_str()) != 0) throw IoError("replace " + target_.string());
    // The temporary name is gone after the rename, so the destructor must no longer unlink it.
    named_ = false;
    int fd = std::exchange(out_, -1);
    if (sync_) {
        sync_->AddFile(fd, target_.string());  // flushed and closed there
    } else if (::close(fd) != 0) {
        throw IoError("write " + target_.string());
    }
    return entry_.size;
}

}  // namespace vandra::engine::archive
