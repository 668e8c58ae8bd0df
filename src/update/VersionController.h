#pragma once
// Decides at every start what must happen to the local resources before the scripts run:
// nothing, unpack the archive shipped in the package, download newer versions, or some of
// these in turn. It asks the update server through four small scripts, reports through the
// event bus (names in VersionEvent), and always ends with "DOWNLOAD_COMPLETION" (sent here,
// or by the download queue once "VERSION_UPDATE" has handed it the versions to fetch).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VersionFacts.h"
#include "engine/Instance.h"
#include "engine/Component.h"
#include "engine/Task.h"
#include "update/ArchiveSignature.h"
#include "update/UtilityUnpack.h"
#include "update/VersionLibrary.h"

namespace vandra::update {

class VersionController : public engine::Component, public core::VersionFacts {
public:
    static inline engine::Instance<VersionController> mInst;
    // A request still unanswered after this long (real seconds) is said once in the log.
    static constexpr double kWaitingNoticeSeconds = 5;

    ~VersionController() override;
    void Awake() override;
    void OnDestroy() override;

    bool HasSDK() const override { return hasSDK; }
    bool IsUpdate() const override { return isUpdate; }
    std::string NetworkPath() const { return networkPath + "/"; }

    // Starts the check; the loading screen calls it once per app start.
    void CheckUpdateResource();

    // 0 when the file is missing or its trimmed text is not a decimal int.
    static int GetFileNumber(const std::string& path);
    // Desktop editor: always "9999"; else the trimmed text, "" when missing.
    std::string GetFileNumber_String(const std::string& path) const;
    int GetVersionNumber() const;

    using TextCallback = std::function<void(const std::string&)>;
    // Server requests, repeated every 0.5 s until they succeed; the callback gets the trimmed body.
    engine::Task LoadWWW(std::string url, TextCallback callback);
    engine::Task LoadWWW(std::string url, std::string fieldName, std::string fieldValue, TextCallback callback);
    // Copies one shipped file (an address inside the package on Android) to the device.
    engine::Task LoadFile(std::string inFile, std::string outFile);
    // Copies a shipped folder to the device (iOS with hot update off).
    engine::Task LoadDirectory(std::string inFile, std::string outFile);
    // Every file under dir, depth first (each folder's subfolders before its own files);
    // an empty pattern lists all, another only names ending in "." + pattern.
    static std::vector<std::string> GetDirectoryAllFile(const std::string& dir, const std::string& pattern);

    // Parses the server's version list into versionLib and sends "VERSION_UPDATE".
    void ParseVersionList(const std::string& text);

    bool isUpdate = false;
    std::string networkPath;
    std::shared_ptr<VersionLibrary> versionLib = std::make_shared<VersionLibrary>();
    bool hasSDK = true;
    bool sorn_isTishen = false;
    std::string timeStampString;
    bool isOldPackage = false;

private:
    engine::Task CheckTask();
    engine::Task SdkCheck();
    engine::Task UpdateSwitch();
    engine::Task VersionBase();
    engine::Task UnpackAndList();
    engine::Task CopyShippedFolder();
    engine::Task Request(std::string url, bool post, std::string fieldName, std::string fieldValue,
                         TextCallback callback);
    engine::Task FetchText(std::string url, std::string* out);
    engine::Task CopyShippedFile(std::string inFile, std::string outFile);

    UtilityUnpack unpack_;
    ArchiveSignature signature_;
    bool started_ = false;
};

}  // namespace vandra::update
