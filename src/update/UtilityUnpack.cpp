#include "update/UtilityUnpack.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/FileSync.h"
#include "paths/VersionConst.h"
#include "update/VersionEvent.h"

namespace vandra::update {
namespace {

// Entries written after all others: the device's record of its version.
bool WrittenLast(const OneFileInfo& e) {
    return engine::archive::UpkArchive::NormalPath(e.filePath) == paths::VersionConst::VersionNumberFile;
}

// Waits, a few milliseconds per frame, until everything handed to sync is on the device.
engine::Task Flushed(engine::FileSync* sync) {
    while (!sync->WaitFor(4)) co_await engine::NextFrame{};
    if (std::string why = sync->TakeError(); !why.empty())
        throw std::system_error(EIO, std::generic_category(), "flush of the unpacked files failed: " + why);
}

}  // namespace

bool UtilityUnpack::CanGoAway(const std::exception& e) {
    auto* se = dynamic_cast<const std::system_error*>(&e);
    if (!se) return false;
    switch (se->code().value()) {
        case ENOSPC: case EDQUOT: case EIO: case EAGAIN: case EINTR: case ENOMEM:
        case EMFILE: case ENFILE: case EBUSY: case ETXTBSY:
            return true;
        default:
            return false;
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
    if (resumePath_ == upkFilePath && resumeArchiveSize_ == archive.FileSize() &&
        resumeIndex_ <= entries_.size()) {
        first = resumeIndex_;
        written = resumeBytes_;
    }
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
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, frameBudget_)));
    auto frameStart = Clock::now();
    auto spent = [&] { return Clock::now() - frameStart >= budget; };
    int frameCounter = 0;
    for (size_t k = first; k < order.size(); ++k) {
        if (k == firstLast && sync) {
            co_await Flushed(sync.get());  // everything else is in place
            frameStart = Clock::now();
        }
        resumeIndex_ = k;
        resumeBytes_ = written;
        if (!fast) {
            written += archive.Extract(entries_[order[k]], out, sync.get());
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
            engine::archive::UpkArchive::FileWriter file(archive, entries_[order[k]], out, sync.get());
            while (!file.Step(kSlice)) {
                if (spent()) {
                    co_await engine::NextFrame{};
                    frameStart = Clock::now();
                }
            }
            written += file.Finish();
        }
        VersionEvent::Send(VersionEvent::UNPACC_PROGRESS, total > 0 ? static_cast<float>(double(written) / double(total)) : 1.0f);
        if (fast && spent()) {
            co_await engine::NextFrame{};
            frameStart = Clock::now();
        }
    }
    if (sync) co_await Flushed(sync.get());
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
