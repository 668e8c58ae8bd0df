#include "update/DownloadController.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "engine/Files.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"
#include "update/VersionEvent.h"
#include "update/VersionLibrary.h"

namespace vandra::update {

namespace {

// Records a version so that a kill leaves the old number or the new one.
void WriteVersion(const std::string& path, const std::string& versionNum) {
    engine::Files::WriteAtomic(path, versionNum);
}

}  // namespace

bool DownloadController::FastMode(const engine::Settings& settings, const std::string& key) {
    std::string mode = settings.Get(key, "paced");
    if (mode != "paced" && mode != "fast")
        engine::Log::Warning(key + " must be \"paced\" or \"fast\", not \"" + mode + "\": the paced mode is used");
    return mode == "fast";
}

DownloadController::~DownloadController() = default;

void DownloadController::Awake() {
    mInst = this;
    auto& settings = runtime().GetSettings();
    breakpointDownload.SetHttp(&engine::http::Http::Of(runtime()));
    breakpointDownload.SetReadSize(settings.GetInt("update.download_read_size", BreakpointDownload::ReadSize));
    engine::http::HttpOptions o;
    o.connectTimeout = settings.GetDouble("update.connect_timeout", o.connectTimeout);
    o.stallTimeout = settings.GetDouble("update.stall_timeout", o.stallTimeout);
    breakpointDownload.SetOptions(o);
    signature_.Configure(settings);
    fast_ = FastMode(settings, "update.download_mode");
    breakpointDownload.SetFastMode(fast_);
    frameBudget_ = settings.GetDouble("update.frame_budget_ms", kDefaultFrameBudgetMs) / 1000.0;
    if (FastMode(settings, "update.unpack_mode")) unpack_.SetFrameBudget(frameBudget_);
}

void DownloadController::Start() {
    if (core::Events::msInst && !listening_) {
        listening_ = true;
        core::Events::msInst->AddEventListener(VersionEvent::VERSION_UPDATE,
                                               core::GameEventCallBack(this, &DownloadController::OnVersionUpdate));
    }
}

void DownloadController::OnDisable() { breakpointDownload.Close(); }

void DownloadController::OnDestroy() {
    if (core::Events::msInst && listening_)
        core::Events::msInst->RemoveEventListener(VersionEvent::VERSION_UPDATE,
                                                  core::GameEventCallBack(this, &DownloadController::OnVersionUpdate));
    listening_ = false;
    breakpointDownload.Close();
}

void DownloadController::SendNumber() {
    VersionEvent::Send(VersionEvent::DOWNLOAD_NUMBER,
                       std::vector<int>{static_cast<int>(downloadFileList.size()), maxDownloadNum});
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

// Starts the request and waits, a frame at a time, for the response; a download that cannot
// start is tried again every 0.5 s, the failure logged once with a count of its repeats.
engine::Task DownloadController::OpenDownload(std::string localPath, std::string url) {
    for (;;) {
        if (breakpointDownload.BeginDownload(localPath, url)) {
            BreakpointDownload::Open state;
            while ((state = breakpointDownload.PollOpen()) == BreakpointDownload::Open::Pending)
                co_await engine::NextFrame{};
            if (state == BreakpointDownload::Open::Ready) {
                startFailures_.Success();
                co_return;
            }
        }
        startFailures_.Failure("download of " + url + " could not start: " + breakpointDownload.LastError() +
                               " (retrying every 0.5 s)");
        co_await engine::WaitSeconds{kRetrySeconds};
    }
}

engine::Task DownloadController::DownloadNext() {
    // The entry stays first in the queue until its version is applied: a download or an
    // unpack that fails leaves it there for the next DownloadAssets().
    VersionInfo info = downloadFileList.front();
    std::string localPath = runtime().GetPlatform().persistentDataPath + "/" + info.VersionName();
    co_await OpenDownload(localPath, info.VersionPath());
    co_await YieldDownload(localPath, std::to_string(info.VersionNum()));
}

engine::Task DownloadController::CheckSignature(std::string localPath, std::string url, std::string versionNum,
                                                bool* refused) {
    std::string signature, failure;
    co_await signature_.Fetch(engine::http::Http::Of(runtime()), url + ArchiveSignature::kSuffix, &signature, &failure);
    if (failure.empty()) co_await signature_.Verify(localPath, signature, &failure);
    if (!failure.empty()) {
        failure = "its signature is wrong or missing: " + failure;
    } else if (std::string wrong = ArchiveSignature::CheckVersion(localPath, versionNum); !wrong.empty()) {
        failure = wrong;
    } else {
        co_return;
    }
    *refused = true;
    std::error_code ec;
    std::filesystem::remove(localPath, ec);
    engine::Log::Error("archive " + url + " refused, " + failure +
                       "; nothing of it is applied, and it is downloaded again on the next attempt");
}

engine::Task DownloadController::YieldDownload(std::string localPath, std::string versionNum) {
    VersionEvent::Send(VersionEvent::DOWNLOAD_FILE_SIZE, breakpointDownload.GetMaxFileLength());
    // The fast mode reads every frame and skips the waits after steps that took no time;
    // its progress events keep the half-second pace, and the last comes at once.
    if (!fast_) co_await engine::WaitSeconds{kRetrySeconds};
    double lastEvent = -1e9;
    for (;;) {
        float p = fast_ ? breakpointDownload.Drain(frameBudget_) : breakpointDownload.Progress();
        if (breakpointDownload.Failed()) {
            // Keep what arrived and resume from there.
            std::string url = breakpointDownload.Url();
            engine::Log::Error("download of " + url + " broke off: " + breakpointDownload.LastError() + " (" +
                               std::to_string(breakpointDownload.fileLength) + " bytes kept, resuming)");
            breakpointDownload.Close();
            co_await engine::WaitSeconds{kRetrySeconds};
            co_await OpenDownload(localPath, url);
            continue;
        }
        const double now = runtime().GetTime().time;
        if (!fast_ || p >= 1.0f || now - lastEvent >= kRetrySeconds - 1e-9) {
            VersionEvent::Send(VersionEvent::DOWNLOAD_UPDATE, p);
            lastEvent = now;
        }
        if (p >= 1.0f) break;
        if (fast_) {
            co_await engine::NextFrame{};
        } else {
            co_await engine::WaitSeconds{kRetrySeconds};
        }
    }
    const std::string url = breakpointDownload.Url();
    breakpointDownload.Close();

    if (signature_.Required()) {
        bool refused = false;
        co_await CheckSignature(localPath, url, versionNum, &refused);
        if (refused) {
            downloading_ = false;
            co_return;
        }
    }

    // Unpack. A failure that can go away (a full disk) is retried from the file where it
    // stopped. One that cannot (a malformed archive, a name in the way) ends the queue here
    // with a clear error: the archive is deleted, so the next attempt fetches it again, and
    // nothing is recorded, so that attempt starts with this same version.
    const std::string target = paths::VersionConst::InUnpackDirectory() + "/";
    FailureLog unpackFailures;
    unpack_.SetSigned(signature_.Required());  // checked above, or the queue stopped there
    for (;;) {
        std::string failure;
        try {
            co_await unpack_.UnpackFolder(localPath, target, true);
            break;
        } catch (const std::exception& e) {
            failure = e.what();
            if (!UtilityUnpack::CanGoAway(e)) {
                std::error_code ec;
                std::filesystem::remove(localPath, ec);
                engine::Log::Error("unpack of " + localPath + " failed: " + failure +
                                   "; the archive is deleted and downloaded again on the next attempt");
                downloading_ = false;
                co_return;
            }
        }
        unpackFailures.Failure("unpack of " + localPath + " failed: " + failure + " (retrying every second)");
        co_await engine::WaitSeconds{1.0};
    }
    unpackFailures.Success();

    // The version counts as applied only now that all its files are in place.
    // On a phone this is the resource folder's own file; elsewhere a copy beside the
    // shipped files, which may be read-only: a failure there is logged and passed over.
    try {
        WriteVersion(paths::Utility::LocalDataPath() + paths::VersionConst::VersionNumberFile, versionNum);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("cannot record version ") + versionNum + ": " + e.what());
    }
    if (!downloadFileList.empty()) downloadFileList.pop_front();
    SendNumber();
    if (!fast_) co_await engine::WaitSeconds{kRetrySeconds};
    FailureLog recordFailures;
    for (;;) {
        try {
            WriteVersion(paths::VersionConst::VersionNumberFilePath(), versionNum);
            break;
        } catch (const std::exception& e) {
            recordFailures.Failure(std::string("cannot record version ") + versionNum + ": " + e.what() +
                                   " (retrying every second)");
        }
        co_await engine::WaitSeconds{1.0};
    }
    recordFailures.Success();
    downloading_ = false;
    DownloadAssets();
}

}  // namespace vandra::update
