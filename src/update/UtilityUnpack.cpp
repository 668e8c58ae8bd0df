#include "update/UtilityUnpack.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include <openssl/evp.h>

#include "engine/FileSync.h"
#include "update/SignedFiles.h"
#include "paths/VersionConst.h"
#include "update/VersionEvent.h"

namespace vandra::update {
namespace {

// Entries written after all others: the device's record of its version.
bool WrittenLast(const OneFileInfo& e) {
    return engine::archive::UpkArchive::NormalPath(e.filePath) == paths::VersionConst::VersionNumberFile;
}

// SHA-256 of an entry's data as it is written, read back from the archive a slice at a time.
class EntryHash {
public:
    EntryHash() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    ~EntryHash() { EVP_MD_CTX_free(ctx_); }
    EntryHash(const EntryHash&) = delete;
    EntryHash& operator=(const EntryHash&) = delete;
    // Adds the next n bytes of the entry (n = 0 up to its end).
    void Add(const engine::archive::UpkArchive& archive, const OneFileInfo& e, int64_t n = 0) {
        int64_t end = n > 0 ? std::min<int64_t>(e.size, done_ + n) : e.size;
        std::vector<char>& buf = buffer();
        while (done_ < end) {
            size_t take = static_cast<size_t>(std::min<int64_t>(end - done_, int64_t(buf.size())));
            archive.Read(e, done_, buf.data(), take);
            EVP_DigestUpdate(ctx_, buf.data(), take);
            done_ += int64_t(take);
        }
    }
    std::string Hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        EVP_DigestFinal_ex(ctx_, md, &n);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned i = 0; i < n; ++i) {
            out += digits[md[i] >> 4];
            out += digits[md[i] & 15];
        }
        return out;
    }

private:
    static std::vector<char>& buffer() {
        static std::vector<char> buf(1 << 20);
        return buf;
    }
    EVP_MD_CTX* ctx_;
    int64_t done_ = 0;
};

// Waits, a few milliseconds per frame, until everything handed to sync is on the device.
engine::Task Flushed(engine::FileSync* sync) {
    while (!sync->WaitFor(4)) co_await engine::NextFrame{};
    // Thrown with EIO, so CanGoAway counts a failed flush among the errors that may pass.
    if (std::string why = sync->TakeError(); !why.empty())
        throw std::system_error(EIO, std::generic_category(), "flush of the unpacked files failed: " + why);
}

}  // namespace

bool UtilityUnpack::CanGoAway(const std::exception& e) {
    auto* se = dynamic_cast<const std::system_error*>(&e);
    if (!se) return false;
    switch (se->code().value()) {
        case ENOSPC:
        case EDQUOT:
        case EIO:
        case EAGAIN:
        case EINTR:
        case ENOMEM:
        case EMFILE:
        case ENFILE:
        case EBUSY:
        case ETXTBSY: return true;
        default: return false;
    }
}

engine::Task UtilityUnpack::UnpackFolder(std::string upkFilePath, std::string outFilePath, bool isDownload) {
    entries_.clear();
    engine::archive::UpkArchive archive(upkFilePath);  // reads and checks the whole index
    entries_ = archive.Entries();
    const int64_t total = archive.TotalSize();
    VersionEvent::Send(VersionEvent::UNPACC_SIZE, static_cast<float>(total));

    // Index order, except that the version record goes last.
    std::vector<size_t> order;
    order.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!WrittenLast(entries_[i])) order.push_back(i);
    const size_t firstLast = order.size();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (WrittenLast(entries_[i])) order.push_back(i);

    size_t first = 0;
    int64_t written = 0;
    if (resumePath_ == upkFilePath && resumeArchiveSize_ == archive.FileSize() && resumeIndex_ <= entries_.size()) {
        first = resumeIndex_;
        written = resumeBytes_;
    }
    if (first == 0) written_.clear();
    resumePath_ = upkFilePath;
    resumeArchiveSize_ = archive.FileSize();

    std::filesystem::path out(outFilePath);
    if (std::string conflict = archive.FindConflict(out); !conflict.empty())
        throw std::system_error(std::make_error_code(std::errc::file_exists), conflict);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    auto sync = durable_ ? std::make_unique<engine::FileSync>() : nullptr;
    const bool fast = frameBudget_ >= 0;
    if (sync && fast) sync->SetDeferred(true);
    using Clock = std::chrono::steady_clock;
    const auto budget =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, frameBudget_)));
    auto frameStart = Clock::now();
    auto spent = [&] { return Clock::now() - frameStart >= budget; };
    int frameCounter = 0;
    // Where each file lands beneath the resource folder, for the record of a signed archive.
    auto recorded = [&](const OneFileInfo& e) {
        if (!signed_ || engine::archive::UpkArchive::IsFolderEntry(e)) return std::string();
        return SignedFiles::InResourceFolder((out / engine::archive::UpkArchive::NormalPath(e.filePath)).string());
    };
    for (size_t k = first; k < order.size(); ++k) {
        if (k == firstLast && sync) {
            co_await Flushed(sync.get());  // everything else is in place
            frameStart = Clock::now();
        }
        if (k == firstLast) SignedFiles::Record(written_);
        const OneFileInfo& entry = entries_[order[k]];
        const std::string inRecord = k < firstLast ? recorded(entry) : std::string();
        std::unique_ptr<EntryHash> hash = inRecord.empty() ? nullptr : std::make_unique<EntryHash>();
        resumeIndex_ = k;
        resumeBytes_ = written;
        if (!fast) {
            written += archive.Extract(entry, out, sync.get());
            if (hash) hash->Add(archive, entry);
            if (isDownload) {
                co_await engine::NextFrame{};
            } else if (frameCounter >= 10) {
                frameCounter = 0;
                co_await engine::NextFrame{};
            }
            ++frameCounter;
        } else {
            // The flushing behind keeps up, or the frame ends here rather than wait for it.
            while (sync && sync->Full()) {
                co_await engine::NextFrame{};
                frameStart = Clock::now();
            }
            engine::archive::UpkArchive::FileWriter file(archive, entry, out, sync.get());
            while (!file.Step(kSlice)) {
                if (hash) hash->Add(archive, entry, kSlice);
                if (spent()) {
                    co_await engine::NextFrame{};
                    frameStart = Clock::now();
                }
            }
            written += file.Finish();
            if (hash) hash->Add(archive, entry);
        }
        if (hash) written_.emplace_back(inRecord, hash->Hex());
        VersionEvent::Send(VersionEvent::UNPACC_PROGRESS,
                           total > 0 ? static_cast<float>(double(written) / double(total)) : 1.0f);
        if (fast && spent()) {
            co_await engine::NextFrame{};
            frameStart = Clock::now();
        }
    }
    if (sync) co_await Flushed(sync.get());
    if (firstLast == order.size()) SignedFiles::Record(written_);  // no version file in it
    resumeIndex_ = order.size();
    resumeBytes_ = written;

    // The name goes now; freeing a large archive's blocks happens when its last descriptor
    // closes, which is left to a short-lived thread so the frame does not wait for it.
    if (::unlink(upkFilePath.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "delete " + upkFilePath);
    if (int fd = archive.ReleaseFile(); fd >= 0) {
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }
    resumePath_.clear();
    VersionEvent::Send(VersionEvent::UNPACC_COMPLETION);
}

}  // namespace vandra::update
