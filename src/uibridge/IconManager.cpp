/*
 * Answers queued icon requests in order from a coroutine that takes one item at a time. An address
 * found in the pool gets the pooled texture; for another the bundle is opened and a texture
 * decoded, and both are then kept under that address. Use counts tie this to the loaders: a
 * delivery counts one use, the loader's release takes it back, and ReleaseIdle and UnloadIcon free
 * only icons at 0. Unloading goes through Free, which clears the texture from its viewers before
 * disposing of it.
 */
#include "uibridge/IconManager.h"

#include <algorithm>

#include "engine/archive/Bundles.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "ui/GLoader.h"
#include "render/Image.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

namespace vandra::uibridge {

IconManager::~IconManager() = default;

void IconManager::Awake() {
    // Start schedules the check by this string, so the two names have to match.
    RegisterInvoke("ReleaseIdle", [this] { ReleaseIdle(); });
}

void IconManager::Start() {
    mInst = this;
    InvokeRepeating("ReleaseIdle", POOL_CHECK_TIME, POOL_CHECK_TIME);
}

void IconManager::LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail) {
    // With a null owner the request cannot be withdrawn through CancelLoads; it leaves the queue
    // by being served or by an unload call.
    LoadIcon(url, std::move(onSuccess), std::move(onFail), nullptr, nullptr);
}

void IconManager::LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail,
                           const void* owner, std::function<bool()> wanted) {
    items.push_back({url, std::move(onSuccess), std::move(onFail), owner, std::move(wanted)});
    if (!started) task_ = StartCoroutine(LoadTask());
}

// Reaches only requests still in the queue. One that LoadTask has already taken off is held back
// by its `wanted` test instead.
void IconManager::CancelLoads(const void* owner) {
    // Requests made without an owner all carry null, so a null here would otherwise match every
    // one of them.
    if (!owner) return;
    std::erase_if(items, [owner](const LoadItem& i) { return i.owner == owner; });
}

void IconManager::AddViewer(const ui::NTexturePtr& texture, const std::shared_ptr<ui::GLoader>& loader) {
    if (!texture || !loader) return;
    // The sweep below runs when the size is a power of two from 8 up: 8 & 7 is 0 and sweeps, 9 & 8
    // is 8 and does not, 16 sweeps again. The cost of clearing thus stays small against the number
    // of loaders added.
    auto& list = viewers_[texture.get()];
    // Loaders that went or moved on leave stale entries: drop them as the list grows.
    if (list.size() >= 8 && (list.size() & (list.size() - 1)) == 0)
        std::erase_if(list, [&](const std::weak_ptr<ui::GLoader>& w) {
            auto l = w.lock();
            return !l || l->texture() != texture;
        });
    list.push_back(loader);
}

// Does nothing when Free has already taken the list out. An emptied entry is erased, so the map
// keeps no key for a texture nobody shows.
void IconManager::RemoveViewer(const ui::NTexture* texture, const ui::GLoader* loader) {
    auto it = viewers_.find(texture);
    if (it == viewers_.end()) return;
    std::erase_if(it->second, [loader](const std::weak_ptr<ui::GLoader>& w) {
        // A loader inside its own destructor can no longer be locked, so it is dropped here as
        // expired rather than by the address comparison.
        auto l = w.lock();
        return !l || l.get() == loader;
    });
    if (it->second.empty()) viewers_.erase(it);
}

template <class F>
bool IconManager::Deliver(const LoadItem& item, F&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        engine::Log::Error("IconManager: a load callback for " + item.url + " failed: " + e.what());
        return false;
    }
}

// The flag is set before the file is read, so a missing file is not tried again. The list then
// stays empty and BundleLocations offers the local folder alone.
void IconManager::ReadNameList() {
    isInitList = true;
    const auto& platform = runtime().GetPlatform();
    std::string file = platform.kind == engine::PlatformKind::Editor
                           ? platform.dataPath + "/StreamingGameAssets/AssestBundleNameFile.txt"
                           : paths::VersionConst::AssestBundleNameFilePath();
    streamAssestABNameList.clear();
    auto text = engine::Files::ReadAll(file);
    if (!text) return;
    // Names are separated by '#': "a#b" pushes "a" in the loop and "b" after it. The last part is
    // pushed even when it is empty.
    size_t start = 0;
    for (size_t at; (at = text->find('#', start)) != std::string::npos; start = at + 1)
        streamAssestABNameList.push_back(text->substr(start, at - start));
    streamAssestABNameList.push_back(text->substr(start));
}

std::vector<std::string> IconManager::BundleLocations(const std::string& url) const {
    if (!paths::Utility::IsContainedName(url)) return {};
    const std::string file = url + ".assetbundles";
    // LoadTask stops at the first location that yields a bundle, so a local file takes precedence
    // over the packaged one.
    std::vector<std::string> out{paths::Utility::GetLocalFilePath() + file};
    if (std::find(streamAssestABNameList.begin(), streamAssestABNameList.end(), url) != streamAssestABNameList.end()) {
        // On Android the packaged files sit inside the application archive, hence the "jar:"
        // address with "!/assets" instead of a plain path.
        const auto& platform = runtime().GetPlatform();
        if (platform.kind == engine::PlatformKind::Android)
            out.push_back("jar:file://" + platform.dataPath + "!/assets/assetbundles/" + file);
        else
            out.push_back(platform.streamingAssetsPath + "/assetbundles/" + file);
    }
    return out;
}

engine::Task IconManager::LoadTask() {
    // A copy of the counter as it stood at the start; UnloadIcon changes the member, and the
    // difference tells this task that it is out of date.
    const uint64_t run = run_;
    started = true;
    if (!isInitList) ReadNameList();
    co_await engine::NextFrame{};
    // After every step that may have run a callback or waited: UnloadIcon ends this run.
    auto stopped = [this, run] { return run != run_; };
    while (!items.empty()) {
        // The item is moved into the coroutine before anything else runs, so a callback may add to
        // the queue or clear it without touching the request being served.
        LoadItem item = std::move(items.front());
        items.pop_front();
        // Asked afresh after the waits, since a loader can be disposed while its bundle is being
        // fetched.
        auto wanted = [&item] { return !item.wanted || item.wanted(); };
        if (!wanted()) continue;
        // An entry without a texture counts as a miss; dropping it sends the request on to the
        // bundle.
        if (auto it = pool.find(item.url); it != pool.end() && !it->second) pool.erase(it);
        if (auto it = pool.find(item.url); it != pool.end()) {
            ui::NTexturePtr texture = it->second;
            co_await engine::NextFrame{};
            if (stopped()) co_return;
            if (!wanted()) continue;  // gone meanwhile: nothing is counted for it
            // Counted before the callback, so a loader that releases the texture during the call
            // brings the count back to where it was, not below.
            texture->AddRef();
            if (item.onSuccess) Deliver(item, [&] { item.onSuccess(texture); });
            if (stopped()) co_return;
            continue;
        }

        // The local folder first; the installed package's only for addresses it lists.
        std::shared_ptr<engine::archive::Bundle> bundle;
        const std::vector<std::string> locations = BundleLocations(item.url);
        std::string reason = locations.empty() ? "icon address leaves the bundle folders: " + item.url
                                               : "no icon bundle " + item.url + ".assetbundles";
        for (const std::string& location : locations) {
            // A "jar:" address is no file system path, so IsFile cannot judge it; it goes straight
            // to the fetch, whose error tells if it is missing.
            if (location.rfind("jar:", 0) != 0 && !engine::Files::IsFile(location)) continue;
            auto fetch = engine::archive::Bundles::Of(runtime()).FetchUncached(location, item.url + ".assetbundles");
            auto done = [fetch] { return fetch->IsDone(); };
            // The condition holds its own copy of `fetch`, which keeps the request alive through
            // the wait.
            co_await engine::WaitUntil{done};
            if (stopped()) co_return;
            if (fetch->bundle()) {
                bundle = fetch->bundle();
                break;
            }
            // The error of the last failed fetch is the one reported; locations skipped as missing
            // leave the reason unchanged.
            reason = fetch->error();
        }
        // With no location to fetch from, nothing has waited since this item was taken, so a row
        // of missing icons would otherwise be worked off in a single frame.
        if (!bundle) co_await engine::NextFrame{};
        if (stopped()) co_return;

        ui::NTexturePtr texture;
        if (bundle) {
            try {
                for (const auto& info : bundle->assets()) {
                    // The first texture in the bundle is the icon; the loop ends with it and later
                    // assets are not opened.
                    if (info.type != engine::archive::AssetType::Texture) continue;
                    auto asset = bundle->LoadAsset(info.name, engine::archive::AssetType::Texture);
                    const std::string& bytes = asset->bytes();
                    std::string error;
                    auto image =
                        render::Image::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error);
                    if (!image) {
                        error = "icon bundle " + item.url + ".assetbundles: texture " + info.name +
                                " cannot be decoded: " + error;
                        engine::Log::Error(error);
                        throw engine::archive::BundleError(error);
                    }
                    texture = std::make_shared<ui::NTexture>(image, image->width(), image->height());
                    break;
                }
                if (!texture) reason = "icon bundle " + item.url + ".assetbundles holds no texture";
            } catch (const std::exception& e) {
                reason = e.what();
            }
            // This bundle never gets into assetBundleList, so Free could not find it later and it
            // has to be unloaded here.
            if (!texture) bundle->Unload(true);
        }
        if (!texture) {
            engine::Log::Error("<color=#FF0000>加载资源失败 --> " + item.url + "</color>");
            if (item.onFail && wanted()) Deliver(item, [&] { item.onFail(reason); });
            if (stopped()) co_return;
            continue;
        }
        // Pooled either way; an icon its asker no longer wants starts idle, free to unload.
        const bool deliver = wanted();
        texture->refCount = deliver ? 1 : 0;
        // Texture and bundle are both stored before the callback runs, because UnloadSingleIcon
        // called from there acts only when it finds the two together.
        pool[item.url] = texture;
        assetBundleList[item.url] = bundle;
        if (deliver && item.onSuccess && !Deliver(item, [&] { item.onSuccess(texture); }))
            started = false;  // the task goes on; the next LoadIcon starts a second one
        if (stopped()) co_return;
    }
    started = false;
}

// `url` must not refer to the pool's own key: it is still read after the pool entry is erased. The
// callers below that walk the pool pass copies.
void IconManager::Free(const std::string& url) {
    if (auto t = pool.find(url); t != pool.end() && t->second) {
        ui::NTexturePtr texture = t->second;
        // Off the screens that show it first, so they draw without it from the next frame.
        if (auto v = viewers_.find(texture.get()); v != viewers_.end()) {
            // The list is moved out and its entry erased first, so a RemoveViewer call made while
            // a loader is being cleared finds nothing and cannot change the list being walked.
            std::vector<std::weak_ptr<ui::GLoader>> viewers = std::move(v->second);
            viewers_.erase(v);
            for (const auto& w : viewers)
                if (auto loader = w.lock(); loader && loader->texture() == texture) loader->SetTexture(nullptr);
        }
        texture->Dispose();
    }
    if (auto b = assetBundleList.find(url); b != assetBundleList.end() && b->second) b->second->Unload(true);
    pool.erase(url);
    assetBundleList.erase(url);
}

// The use count is not consulted: an icon still on show is taken from its loaders as well.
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
    ++run_;
    if (task_) StopCoroutine(task_);
    task_ = 0;
    std::vector<std::string> idle;
    // Addresses are gathered first because Free erases from the pool, which would invalidate the
    // iterator of this loop.
    for (auto& [url, texture] : pool)
        if (texture && texture->refCount == 0) idle.push_back(url);
    for (const auto& url : idle) Free(url);
}

void IconManager::ReleaseIdle() {
    if (static_cast<int>(pool.size()) <= MAX_POOL_SIZE) return;
    std::vector<std::string> idle;
    for (auto& [url, texture] : pool)
        if (texture && texture->refCount == 0) idle.push_back(url);
    // Goes in address order and stops at the limit. With 13 icons pooled and 5 idle, three are
    // freed and two idle ones stay; with 13 pooled and 2 idle, 11 remain.
    for (const auto& url : idle) {
        if (static_cast<int>(pool.size()) <= MAX_POOL_SIZE) break;
        Free(url);
    }
}

}  // namespace vandra::uibridge
