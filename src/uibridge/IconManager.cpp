#include "uibridge/IconManager.h"

#include <algorithm>

#include "engine/archive/Bundles.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Image.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

namespace vandra::uibridge {

IconManager* IconManager::mInst = nullptr;

IconManager::~IconManager() {
    if (mInst == this) mInst = nullptr;
}

void IconManager::Awake() {
    RegisterInvoke("ReleaseIdle", [this] { ReleaseIdle(); });
}

void IconManager::Start() {
    mInst = this;
    InvokeRepeating("ReleaseIdle", POOL_CHECK_TIME, POOL_CHECK_TIME);
}

void IconManager::OnDestroy() {
    if (mInst == this) mInst = nullptr;
}

void IconManager::LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail) {
    items.push_back({url, std::move(onSuccess), std::move(onFail)});
    if (!started) task_ = StartCoroutine(LoadTask());
}

void IconManager::ReadNameList() {
    isInitList = true;
    const auto& platform = runtime().GetPlatform();
    std::string file = platform.kind == engine::PlatformKind::Editor
                           ? platform.dataPath + "/StreamingGameAssets/AssestBundleNameFile.txt"
                           : paths::VersionConst::AssestBundleNameFilePath();
    streamAssestABNameList.clear();
    auto text = engine::Files::ReadAll(file);
    if (!text) return;
    size_t start = 0;
    for (size_t at; (at = text->find('#', start)) != std::string::npos; start = at + 1)
        streamAssestABNameList.push_back(text->substr(start, at - start));
    streamAssestABNameList.push_back(text->substr(start));
}

std::vector<std::string> IconManager::BundleLocations(const std::string& url) const {
    const std::string file = url + ".assetbundles";
    std::vector<std::string> out{paths::Utility::GetLocalFilePath() + file};
    if (std::find(streamAssestABNameList.begin(), streamAssestABNameList.end(), url) != streamAssestABNameList.end()) {
        const auto& platform = engine::Runtime::Current()->GetPlatform();
        if (platform.kind == engine::PlatformKind::Android)
            out.push_back("jar:file://" + platform.dataPath + "!/assets/assetbundles/" + file);
        else
            out.push_back(platform.streamingAssetsPath + "/assetbundles/" + file);
    }
    return out;
}

engine::Task IconManager::LoadTask() {
    started = true;
    if (!isInitList) ReadNameList();
    co_await engine::NextFrame{};
    while (!items.empty()) {
        LoadItem item = std::move(items.front());
        items.pop_front();
        if (auto it = pool.find(item.url); it != pool.end() && !it->second) pool.erase(it);
        if (auto it = pool.find(item.url); it != pool.end()) {
            ui::NTexturePtr texture = it->second;
            co_await engine::NextFrame{};
            texture->AddRef();
            if (item.onSuccess) item.onSuccess(texture);
            continue;
        }

        // The local folder first; the installed package's only for addresses it lists.
        std::shared_ptr<engine::archive::Bundle> bundle;
        std::string reason = "no icon bundle " + item.url + ".assetbundles";
        for (const std::string& location : BundleLocations(item.url)) {
            if (location.rfind("jar:", 0) != 0 && !engine::Files::IsFile(location)) continue;
            auto fetch = engine::archive::Bundles::Of(runtime()).FetchUncached(location, item.url + ".assetbundles");
            auto done = [fetch] { return fetch->IsDone(); };
            co_await engine::WaitUntil{done};
            if (fetch->bundle()) {
                bundle = fetch->bundle();
                break;
            }
            reason = fetch->error();
        }
        if (!bundle) co_await engine::NextFrame{};

        ui::NTexturePtr texture;
        if (bundle) {
            try {
                for (const auto& info : bundle->assets()) {
                    if (info.type != engine::archive::AssetType::Texture) continue;
                    auto asset = bundle->LoadAsset(info.name, engine::archive::AssetType::Texture);
                    const std::string& bytes = asset->bytes();
                    std::string error;
                    auto image = render::Image::Decode(
                        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error);
                    if (!image) throw engine::archive::BundleError("texture " + info.name + " cannot be decoded: " + error);
                    texture = std::make_shared<ui::NTexture>(image, image->width(), image->height());
                    break;
                }
                if (!texture) reason = "icon bundle " + item.url + ".assetbundles holds no texture";
            } catch (const std::exception& e) {
                reason = e.what();
            }
            if (!texture) bundle->Unload(true);
        }
        if (!texture) {
            engine::Log::Error("<color=#FF0000>加载资源失败 --> " + item.url + "</color>");
            if (item.onFail) item.onFail(reason);
            continue;
        }
        texture->refCount = 1;
        pool[item.url] = texture;
        assetBundleList[item.url] = bundle;
        try {
            if (item.onSuccess) item.onSuccess(texture);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("IconManager: a load callback failed: ") + e.what());
            started = false;  // the task goes on; the next LoadIcon starts a second one
        }
    }
    started = false;
}

void IconManager::Free(const std::string& url) {
    if (auto t = pool.find(url); t != pool.end() && t->second) t->second->Dispose();
    if (auto b = assetBundleList.find(url); b != assetBundleList.end() && b->second) b->second->Unload(true);
    pool.erase(url);
    assetBundleList.erase(url);
}

void IconManager::UnloadSingleIcon(const std::string& url) {
    if (url.empty()) return;
    auto queued = std::find_if(items.begin(), items.end(), [&](const LoadItem& i) { return i.url == url; });
    if (queued != items.end()) items.erase(queued);
    auto t = pool.find(url);
    if (t == pool.end()) return;
    auto b = assetBundleList.find(url);
    if (!t->second || b == assetBundleList.end() || !b->second) return;
    Free(url);
}

void IconManager::UnloadIcon() {
    items.clear();
    started = false;
    if (task_) StopCoroutine(task_);
    task_ = 0;
    std::vector<std::string> idle;
    for (auto& [url, texture] : pool)
        if (texture && texture->refCount == 0) idle.push_back(url);
    for (const auto& url : idle) Free(url);
}

void IconManager::ReleaseIdle() {
    if (static_cast<int>(pool.size()) <= MAX_POOL_SIZE) return;
    std::vector<std::string> idle;
    for (auto& [url, texture] : pool)
        if (texture && texture->refCount == 0) idle.push_back(url);
    for (const auto& url : idle) {
        if (static_cast<int>(pool.size()) <= MAX_POOL_SIZE) break;
        Free(url);
    }
}

}  // namespace vandra::uibridge
