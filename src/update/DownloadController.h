#pragma once
// Downloads the versions the version check found, oldest first: each archive is fetched
// (resuming a partial file from an earlier run), unpacked into the resource folder, and
// only then recorded as the device's version. "DOWNLOAD_COMPLETION" ends the queue.
//
// A download that cannot start, or that breaks off, is tried again every 0.5 s from where
// it stood, as every update-server request is; a repeated failure is logged once, then
// counted. Nothing waits for the network within a frame. An archive that fails its checks,
// or cannot be written for a reason that will not go away, ends the queue with a clear
// error and is deleted; its version stays first in the queue, so the next DownloadAssets()
// (the loading screen's confirm) or the next start fetches it again.
#include <any>
#include <deque>
#include <string>

#include "engine/Instance.h"
#include "engine/Settings.h"

#include "engine/Component.h"
#include "engine/Task.h"
#include "update/ArchiveSignature.h"
#include "update/BreakpointDownload.h"
#include "update/FailureLog.h"
#include "update/UtilityUnpack.h"
#include "update/VersionInfo.h"

namespace vandra::update {

class DownloadController : public engine::Component {
public:
    static inline engine::Instance<DownloadController> mInst;
    static constexpr double kRetrySeconds = 0.5;
    static constexpr double kDefaultFrameBudgetMs = 8;
    // Whether the setting key ("update.download_mode", "update.unpack_mode") says "fast";
    // anything but "paced" or "fast" is said in the log and taken as "paced".
    static bool FastMode(const engine::Settings& settings, const std::string& key);

    ~DownloadController() override;
    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Listener of "VERSION_UPDATE" (payload: std::shared_ptr<VersionLibrary>).
    void OnVersionUpdate(const std::any& payload);
    // Starts the next download, or sends "DOWNLOAD_COMPLETION" when there is none.
    void DownloadAssets();
    engine::Task YieldDownload(std::string localPath, std::string versionNum);

    bool Downloading() const { return downloading_; }

    std::deque<VersionInfo> downloadFileList;
    int maxDownloadNum = 0;
    int maxDownloadSize = 0;
    BreakpointDownload breakpointDownload;

private:
    engine::Task DownloadNext();
    engine::Task OpenDownload(std::string localPath, std::string url);
    // With signatures required: refuses (deletes) an archive whose signature is missing or wrong.
    engine::Task CheckSignature(std::string localPath, std::string url, std::string versionNum, bool* refused);
    void SendNumber();

    FailureLog startFailures_;
    bool fast_ = false;           // update.download_mode = "fast"
    double frameBudget_ = 0.008;  // seconds of a frame the fast modes may use
    ArchiveSignature signature_;

    UtilityUnpack unpack_;
    bool downloading_ = false;
    bool listening_ = false;
};

}  // namespace vandra::update
