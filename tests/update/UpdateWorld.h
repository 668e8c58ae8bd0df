#pragma once
// One start of the app for the hot-update tests: a runtime with the device's folders, the
// event bus, the version controller and the download queue, talking to a real devserver on
// loopback. Frames are ticked by hand; while an answer travels the loop waits on the
// sockets, never on a clock.
#include <zip.h>

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevServer.h"
#include "UpdateTestSupport.h"
#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "engine/http/Http.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/archive/UpkWriter.h"
#include "update/DownloadController.h"
#include "update/VersionController.h"
#include "update/VersionEvent.h"

namespace updatetest {

namespace fs = std::filesystem;

// Packs the files {path, contents} into an archive.
inline void PackFiles(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    TempDir src;
    for (const auto& [p, c] : files) WriteFile(src / p, c);
    if (archive.has_parent_path()) fs::create_directories(archive.parent_path());
    vandra::engine::archive::UpkWriter::Pack(src.Path(), archive);
}

// Packs a version archive into folder under the name the server lists: VERSION_SIZE_LABEL.upk.
inline std::string PackVersion(const fs::path& folder, int version,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               const std::string& label = "res") {
    TempDir src;
    for (const auto& [p, c] : files) WriteFile(src / p, c);
    auto sources = vandra::engine::archive::UpkWriter::ListFolder(src.Path());
    std::string name = std::to_string(version) + "_" +
                       std::to_string(vandra::engine::archive::UpkWriter::ArchiveSize(sources)) + "_" + label + ".upk";
    fs::create_directories(folder);
    vandra::engine::archive::UpkWriter::Write(sources, folder / name);
    return name;
}

// The shipped files of a package, laid out as each platform kind ships them.
struct Device {
    vandra::engine::PlatformKind kind = vandra::engine::PlatformKind::Other;
    fs::path root;  // everything of this device lives below

    fs::path Persistent() const { return root / "persistent"; }
    std::string P(const std::string& name) const { return (Persistent() / name).string(); }

    // Writes the shipped files: {name, contents} in the package content folder.
    void Ship(const std::vector<std::pair<std::string, std::string>>& files) const {
        switch (kind) {
            case vandra::engine::PlatformKind::IPhone:
                for (const auto& [n, c] : files) WriteFile(root / "app/Raw" / n, c);
                break;
            case vandra::engine::PlatformKind::Android: {
                std::string apk = (root / "base.apk").string();
                int err = 0;
                zip_t* z = zip_open(apk.c_str(), ZIP_CREATE, &err);
                for (const auto& [n, c] : files) {
                    // libzip reads the buffer when it writes the archive: keep a copy alive.
                    auto* copy = new std::string(c);
                    zip_source_t* src = zip_source_buffer(z, copy->data(), copy->size(), 0);
                    zip_file_add(z, ("assets/" + n).c_str(), src, ZIP_FL_OVERWRITE);
                    keep_.emplace_back(copy);
                }
                zip_close(z);
                keep_.clear();
                break;
            }
            default:
                for (const auto& [n, c] : files) WriteFile(root / "streaming" / n, c);
        }
    }

    void Apply(vandra::engine::Platform& p) const {
        p.kind = kind;
        p.persistentDataPath = Persistent().string();
        p.streamingAssetsPath = (root / "streaming").string();
        p.dataPath =
            kind == vandra::engine::PlatformKind::Android ? (root / "base.apk").string() : (root / "app").string();
        fs::create_directories(Persistent());
    }

private:
    mutable std::vector<std::unique_ptr<std::string>> keep_;
};

class UpdateWorld {
public:
    UpdateWorld(const Device& device, const std::string& serverUrl,
                const std::function<void(vandra::engine::Settings&)>& settings = {}) {
        device.Apply(runtime.GetPlatform());
        runtime.GetSettings().Set("build.update_server", serverUrl);
        if (settings) settings(runtime.GetSettings());
        auto& root = runtime.CreateObject("GameManager");
        events = &root.AddComponent<vandra::core::Events>();
        version = &root.AddComponent<vandra::update::VersionController>();
        download = &root.AddComponent<vandra::update::DownloadController>();
        for (const char* name :
             {vandra::update::VersionEvent::VERSION_UPDATE, vandra::update::VersionEvent::UNPACC_SIZE,
              vandra::update::VersionEvent::UNPACC_PROGRESS, vandra::update::VersionEvent::UNPACC_COMPLETION,
              vandra::update::VersionEvent::DOWNLOAD_SIZE, vandra::update::VersionEvent::DOWNLOAD_UPDATE,
              vandra::update::VersionEvent::DOWNLOAD_NUMBER, vandra::update::VersionEvent::DOWNLOAD_FILE_SIZE,
              vandra::update::VersionEvent::DOWNLOAD_COMPLETION}) {
            std::string evt = name;
            events->AddEventListener(name, vandra::core::GameEventCallBack(this, name, [this, evt](const std::any& a) {
                                         seen.push_back({evt, a, runtime.GetTime().frameCount});
                                     }));
        }
    }

    struct Seen {
        std::string name;
        std::any payload;
        int64_t frame;
    };

    // Ticks frames of dt seconds until pred holds; false when maxFrames pass first.
    bool RunUntil(const std::function<bool()>& pred, int maxFrames = 5000, double dt = 0.1) {
        auto& http = vandra::engine::http::Http::Of(runtime);
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            http.WaitForActivity(20);
            // A fast network: the next chunk of a download is there when the step reads.
            if (fastNetwork) download->breakpointDownload.WaitForChunk(500);
            runtime.Tick(dt);
        }
        return pred();
    }
    bool RunUntilEvent(const std::string& name, int maxFrames = 5000) {
        return RunUntil([&] { return Count(name) > 0; }, maxFrames);
    }

    // Starts the check (as the loading screen does) and confirms the download prompt.
    bool RunToCompletion(int maxFrames = 5000) {
        version->CheckUpdateResource();
        return RunUntil(
            [&] {
                if (Count(vandra::update::VersionEvent::DOWNLOAD_SIZE) > confirmed_) {
                    ++confirmed_;
                    download->DownloadAssets();
                }
                return Count(vandra::update::VersionEvent::DOWNLOAD_COMPLETION) > 0;
            },
            maxFrames);
    }

    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const auto& s : seen) n += s.name == name;
        return n;
    }
    template <class T>
    std::vector<T> Payloads(const std::string& name) const {
        std::vector<T> out;
        for (const auto& s : seen)
            if (s.name == name) out.push_back(std::any_cast<T>(s.payload));
        return out;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& s : seen) out.push_back(s.name);
        return out;
    }

    bool fastNetwork = true;
    vandra::engine::LogCapture log;
    vandra::engine::Runtime runtime;
    vandra::core::Events* events = nullptr;
    vandra::update::VersionController* version = nullptr;
    vandra::update::DownloadController* download = nullptr;
    std::vector<Seen> seen;

private:
    size_t confirmed_ = 0;
};

// A devserver on loopback serving root/versions.
struct Server {
    TempDir dir;
    fs::path root;
    std::unique_ptr<devserver::DevServer> server;

    Server() : Server(fs::path()) {}
    // Serving root (its own temporary folder when empty).
    explicit Server(const fs::path& at) : root(at.empty() ? dir.Path() : at) {
        fs::create_directories(root / "versions");
        devserver::Settings s;
        s.root = root;
        server = std::make_unique<devserver::DevServer>(s);
        server->SetLog(nullptr);
        server->Start();
    }
    fs::path Versions() const { return root / "versions"; }
    std::string Url() const { return server->BaseUrl(); }
    devserver::DevServer* operator->() const { return server.get(); }
    std::vector<devserver::RequestRecord> Archives() const {
        std::vector<devserver::RequestRecord> out;
        for (auto& r : server->Requests())
            if (r.path.rfind("/versions/", 0) == 0 && r.path.size() > 4 &&
                r.path.compare(r.path.size() - 4, 4, ".upk") == 0)
                out.push_back(r);
        return out;
    }
};

}  // namespace updatetest
