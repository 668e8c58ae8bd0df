#include "update/UtilityUnpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "update/VersionEvent.h"

namespace shell {
namespace {

// Flushes everything written under the folder to the device, once per unpack, before the
// archive goes: a power cut afterwards still finds every file.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

}  // namespace

engine::Task UtilityUnpack::UnpackFolder(std::string _upkFilePath, std::string _outFilePath, bool _isDownload) {
    entries_.clear();
    engine::UpkArchive archive(_upkFilePath);  // reads and checks the whole index
    entries_ = archive.Entries();
    const int64_t total = archive.TotalSize();
    VersionEvent::Send(VersionEvent::UNPACC_SIZE, static_cast<float>(total));

    size_t first = 0;
    int64_t written = 0;
    if (resumePath_ == _upkFilePath && resumeArchiveSize_ == archive.FileSize() &&
        resumeIndex_ <= entries_.size()) {
        first = resumeIndex_;
        written = resumeBytes_;
    }
    resumePath_ = _upkFilePath;
    resumeArchiveSize_ = archive.FileSize();

    std::filesystem::path out(_outFilePath);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    int frameCounter = 0;
    for (size_t i = first; i < entries_.size(); ++i) {
        resumeIndex_ = i;
        resumeBytes_ = written;
        written += archive.Extract(entries_[i], out);
        if (_isDownload) {
            co_await engine::NextFrame{};
        } else if (frameCounter >= 10) {
            frameCounter = 0;
            co_await engine::NextFrame{};
        }
        ++frameCounter;
        VersionEvent::Send(VersionEvent::UNPACC_PROGRESS, total > 0 ? static_cast<float>(double(written) / double(total)) : 1.0f);
    }
    resumeIndex_ = entries_.size();
    resumeBytes_ = written;

    if (durable_) SyncFolder(_outFilePath);
    // The name goes now; freeing a large archive's blocks happens when its last descriptor
    // closes, which is left to a short-lived thread so the frame does not wait for it.
    if (::unlink(_upkFilePath.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "delete " + _upkFilePath);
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

}  // namespace shell
