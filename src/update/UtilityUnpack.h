#pragma once
// Unpacks a ".upk" archive into the resource folder over several frames, reporting
// progress on the event bus, and deletes the archive when every file is in place.
//
// Every entry is checked before anything is written (see engine::archive::UpkArchive), and so is
// the target folder: an entry whose file would land on a folder, or whose folder is a file,
// ends the unpack before it starts. Each file is replaced atomically, so a kill leaves the
// old or the new file, never a torn one. The archive's own "VersionNumber.txt" (the file
// that tells the next start which version the device holds) is written last, once every
// other file is in place and flushed, whatever its place in the archive: a stop at any
// moment leaves the old version number with the new files partly written, which the next
// start unpacks again, never the new number with files missing.
//
// A failed unpack (a malformed archive: engine::archive::UpkError; a read or write failure, a full
// disk, a name in the way: std::system_error) ends the task with that error, keeps the
// archive and the files already written, and sends no "UNPACC_COMPLETION". Running the
// same unpack again with the same object goes on from the file that failed.
// CanGoAway tells the callers which failures are worth another attempt.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/Task.h"
#include "engine/archive/UpkArchive.h"

namespace vandra::update {

using OneFileInfo = engine::archive::UpkEntry;

class UtilityUnpack {
public:
    // outFilePath ends in "/". isDownload: wait a frame after every file (a downloaded
    // version archive); otherwise after about every ten (the first-install archive).
    engine::Task UnpackFolder(std::string upkFilePath, std::string outFilePath, bool isDownload);

    // Index of the archive being unpacked, in index order.
    const std::vector<OneFileInfo>& allFileInfoDic() const { return entries_; }
    // Flush the written files and their folders to the device before the version file is
    // written and the archive goes (the default), so a power cut afterwards still finds
    // them. Off only where nothing must survive one.
    void SetDurable(bool on) { durable_ = on; }

    // The fast mode (off by default): instead of a frame after every file (downloads) or
    // after about every ten (the first install), pause once the frame has used `seconds`
    // of unpacking, and write a large file over several frames, kSlice bytes at a time,
    // so that no frame stalls on it. The events stay the same: "UNPACC_PROGRESS" after
    // each file. Negative: the pacing above (the default). 0: a frame after every slice.
    void SetFrameBudget(double seconds) { frameBudget_ = seconds; }
    static constexpr double kFastFrameBudget = 0.008;
    static constexpr int64_t kSlice = 1 << 20;

    // The archive's signature was verified: record every file it writes, with its SHA-256,
    // in SignedFiles (before its version file is written), so its bytecode modules may run.
    void SetSigned(bool on) { signed_ = on; }

    // True for a failure that another attempt may not meet again (a full disk, an I/O
    // error); false for a malformed archive or a name in the way, which stay as they are.
    static bool CanGoAway(const std::exception& e);

private:
    std::vector<OneFileInfo> entries_;
    bool durable_ = true;
    bool signed_ = false;
    std::vector<std::pair<std::string, std::string>> written_;  // {path in the resource folder, sha256}
    double frameBudget_ = -1;
    // Where a failed unpack stood, so the next attempt on the same archive goes on from there.
    std::string resumePath_;
    int64_t resumeArchiveSize_ = -1;
    size_t resumeIndex_ = 0;
    int64_t resumeBytes_ = 0;
};

}  // namespace vandra::update
