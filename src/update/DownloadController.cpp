#include "update/DownloadController.h"

#include <memory>
#include <vector>

#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "engine/Files.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "update/Utility.h"
#include "update/VersionConst.h"
#include "update/VersionEvent.h"
#include "update/VersionLibrary.h"

namespace shell {

DownloadController* DownloadController::mInst = nullptr;

namespace {

// Records a version so that a kill leaves the old number or the new one.
void WriteVersion(const std::string& path, const std::string& versionNum) {
    engine::Files::WriteAtomic(path, versionNum);
}

}  // namespace

DownloadController::~DownloadController() {
    if (mInst == this) mInst = nullptr;
}

void DownloadController::Awake() {
    mInst = this;
    auto& settings = runtime().GetSettings();
    breakpointDownload.SetHttp(&engine::Http::Of(runtime()));
    breakpointDownload.SetReadSize(settings.GetInt("update.download_read_size", BreakpointDownload::ReadSize));
    engine::HttpOptions o;
    o.connectTimeout = settings.GetDouble("update.connect_timeout", o.connectTimeout);
    o.stallTimeout = settings.GetDouble("update.stall_timeout", o.stallTimeout);
    breakpointDownload.SetOptions(o);
}

void DownloadController::Start() {
    if (Events::msInst && !listening_) {
        listening_ = true;
        Events::msInst->AddEventListener(VersionEvent::VERSION_UPDATE,
                                         GameEventCallBack(this, &DownloadController::OnVersionUpdate));
    }
}

void DownloadController::OnDisable() { breakpointDownload.Close(); }

void DownloadController::OnDestroy() {
    if (Events::msInst && listening_)
        Events::msInst->RemoveEventListener(VersionEvent::VERSION_UPDATE,
                                            GameEventCallBack(this, &DownloadController::OnVersionUpdate));
    listening_ = false;
    breakpointDownload.Close();
    if (mInst == this) mInst = nullptr;
}

void DownloadController::SendNumber() {
    VersionEvent::Send(VersionEvent::DOWNLOAD_NUMBER, std::vector<int>{static_cast<int>(downloadFileList.size()), maxDownloadNum});
}

void DownloadController::OnVersionUpdate(const std::any& payload) {
    std::shared_ptr<VersionLibrary> lib;
    if (auto* p = std::any_cast<std::shared_ptr<VersionLibrary>>(&payload)) lib = *p;
    if (!lib || lib->IsEmptyArray()) {
        VersionEvent::Send(VersionEvent::DOWNLOAD_COMPLETION);
        return;
    }
    for (const auto& info : lib->GetVersionFileArray()) downloadFileList.push_back(info);
    maxDownloadNum = static_cast<int>(downloadFileList.size());
    maxDownloadSize = lib->GetFileSize();
    SendNumber();
    VersionEvent::Send(VersionEvent::DOWNLOAD_SIZE, maxDownloadSize);
}

void DownloadController::DownloadAssets() {
    if (downloading_) return;  // a second confirm while a download runs changes nothing
    if (downloadFileList.empty()) {
        VersionEvent::Send(VersionEvent::DOWNLOAD_COMPLETION);
        return;
    }
    downloading_ = true;
    StartCoroutine(DownloadNext());
}

bool DownloadController::Reopen(const std::string& localPath, const std::string& url, int attempt) {
    if (breakpointDownload.CheckDownload(localPath, url)) return true;
    engine::Log::Error("download of " + url + " could not start: " + breakpointDownload.LastError() +
                       " (attempt " + std::to_string(attempt) + ", retrying in 0.5 s)");
    return false;
}

engine::Task DownloadController::DownloadNext() {
    VersionInfo info = downloadFileList.front();
    downloadFileList.pop_front();
    std::string localPath = runtime().GetPlatform().persistentDataPath + "/" + info.VersionName();
    for (int attempt = 1; !Reopen(localPath, info.VersionPath(), attempt); ++attempt)
        co_await engine::WaitSeconds{kRetrySeconds};
    co_await YieldDownload(localPath, std::to_string(info.VersionNum()));
}

engine::Task DownloadController::YieldDownload(std::string localPath, std::string versionNum) {
    VersionEvent::Send(VersionEvent::DOWNLOAD_FILE_SIZE, breakpointDownload.GetMaxFileLength());
    co_await engine::WaitSeconds{kRetrySeconds};
    for (;;) {
        float p = breakpointDownload.Progress();
        if (breakpointDownload.Failed()) {
            // Keep what arrived and resume from there.
            std::string url = breakpointDownload.Url();
            engine::Log::Error("download of " + url + " broke off: " + breakpointDownload.LastError() +
                               " (" + std::to_string(breakpointDownload.fileLength) + " bytes kept, resuming)");
            breakpointDownload.Close();
            int attempt = 1;
            do {
                co_await engine::WaitSeconds{kRetrySeconds};
            } while (!Reopen(localPath, url, attempt++));
            continue;
        }
        VersionEvent::Send(VersionEvent::DOWNLOAD_UPDATE, p);
        if (p >= 1.0f) break;
        co_await engine::WaitSeconds{kRetrySeconds};
    }
    breakpointDownload.Close();

    // Unpack; a read or write failure (a full disk) is retried from the file where it
    // stopped, a malformed archive stops the queue with the archive kept.
    const std::string target = VersionConst::InUnpackDirectory() + "/";
    for (int attempt = 1;; ++attempt) {
        std::string failure;
        bool retry = false;
        try {
            co_await unpack_.UnpackFolder(localPath, target, true);
            break;
        } catch (const engine::UpkError& e) {
            failure = e.what();
        } catch (const std::exception& e) {
            failure = e.what();
            retry = true;
        }
        if (!retry) {
            engine::Log::Error("unpack of " + localPath + " failed: " + failure);
            downloading_ = false;
            co_return;
        }
        engine::Log::Error("unpack of " + localPath + " failed: " + failure + " (attempt " +
                           std::to_string(attempt) + ", retrying)");
        co_await engine::WaitSeconds{1.0};
    }

    // The version counts as applied only now that all its files are in place.
    // On a phone this is the resource folder's own file; elsewhere a copy beside the
    // shipped files, which may be read-only: a failure there is logged and passed over.
    try {
        WriteVersion(Utility::LocalDataPath() + VersionConst::VersionNumberFile, versionNum);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("cannot record version ") + versionNum + ": " + e.what());
    }
    SendNumber();
    co_await engine::WaitSeconds{kRetrySeconds};
    for (;;) {
        bool ok = true;
        try {
            WriteVersion(VersionConst::VersionNumberFilePath(), versionNum);
        } catch (const std::exception& e) {
            ok = false;
            engine::Log::Error(std::string("cannot record version ") + versionNum + ": " + e.what());
        }
        if (ok) break;
        co_await engine::WaitSeconds{1.0};
    }
    downloading_ = false;
    DownloadAssets();
}

}  // namespace shell
