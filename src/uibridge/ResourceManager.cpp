/*
 * Resolves a bundle name to a path, brings that bundle and its dependencies into memory, and hands
 * the requested assets to native or script callbacks. LoadAsset queues requests per path in
 * m_LoadRequests, and the presence of an entry there also marks that an OnLoadAsset task is
 * running for the path. That task calls OnLoadAssetBundle, whose outcome shows only as a record in
 * m_LoadedAssetBundles, then serves the queue in order and counts one use per request.
 * UnloadAssetBundle takes one use back and releases the recorded dependencies. The tasks look the
 * shared maps up again after a wait, because other calls may change them meanwhile.
 */
#include "uibridge/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "engine/archive/Bundles.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/Textures.h"
#include "paths/Utility.h"
#include "paths/VersionConst.h"

namespace vandra::uibridge {

using engine::Log;
using engine::archive::AssetType;

// While this is null, OnLoadAsset skips script callbacks, though the assets are still loaded and
// the use is counted.
ResourceManager::ScriptCaller ResourceManager::scriptCaller = nullptr;

void ResourceManager::Awake() {
    mInst = this;
    FindSource();
}

// ---------------------------------------------------------------- where bundles come from

void ResourceManager::FindSource() {
    engine::Runtime& rt = runtime();
    std::string base = rt.GetSettings().Get("resources.bundle_url");
    if (base.empty()) {
        std::string local = paths::Utility::GetLocalFilePath();
        if (engine::Files::IsFile(local + engine::archive::BundleManifest::kBundleName))
            base = local;
        else
            base = paths::VersionConst::AppContentPath() + "assetbundles/";
    }
    // A plain relative path is tied to the current working directory now, so a later change of
    // directory does not move it. With /srv/app as the working directory, "res/../bundles" becomes
    // "/srv/app/bundles". Anything containing "://" is left as it is.
    if (base.find("://") == std::string::npos && !base.empty() && base.front() != '/')
        base = std::filesystem::absolute(base).lexically_normal().string();
    // Locations are built by plain concatenation of base and bundle name, so the base has to end
    // in a slash.
    if (!base.empty() && base.back() != '/') base += '/';
    m_BaseDownloadingURL = base;

    std::string location = base + engine::archive::BundleManifest::kBundleName;
    if (!engine::archive::Bundles::IsLocal(location)) {
        StartCoroutine(LoadManifest(location));
        return;
    }
    // A missing local manifest is logged as information and leaves m_AssetBundleManifest null;
    // loads requested later report the failure themselves.
    if (!engine::archive::Bundles::LocalExists(location)) {
        Log::Info("ResourceManager: no bundle manifest at " + location + "; bundles cannot be loaded");
        return;
    }
    // ManifestOf throws when the bundle lacks a manifest. Catching here lets Awake finish, with
    // the manager left without a manifest.
    try {
        auto bundle =
            engine::archive::Bundles::Of(rt).OpenLocalNow(location, engine::archive::BundleManifest::kBundleName);
        m_AssetBundleManifest = ManifestOf(bundle);
    } catch (const std::exception& e) {
        Log::Error(std::string("ResourceManager: no bundle manifest: ") + e.what());
    }
}

std::shared_ptr<const engine::archive::BundleManifest> ResourceManager::ManifestOf(
    const std::shared_ptr<engine::archive::Bundle>& bundle) {
    auto asset = bundle->LoadAsset(engine::archive::BundleManifest::kAssetName, AssetType::Manifest);
    // Unloading before the check releases the bundle on the throwing path too. The false argument
    // matters: the asset just read is still used below to get the manifest.
    bundle->Unload(false);
    if (!asset || !asset->GetManifest())
        throw engine::archive::BundleError("bundle " + bundle->name() + " holds no " +
                                           engine::archive::BundleManifest::kAssetName);
    return asset->GetManifest();
}

// The location is taken by value because the coroutine outlives the call that started it; a
// reference to FindSource's local string would dangle after the first wait.
engine::Task ResourceManager::LoadManifest(std::string location) {
    manifestLoading_ = true;
    auto fetch =
        engine::archive::Bundles::Of(runtime()).FetchUncached(location, engine::archive::BundleManifest::kBundleName);
    auto done = [fetch] { return fetch->IsDone(); };
    co_await engine::WaitUntil{done};
    // Cleared whether or not the fetch worked, so that loads waiting in OnLoadAssetBundle go on
    // and fail instead of waiting forever. There is no wait between here and the assignment of the
    // manifest, so those loads find it in place.
    manifestLoading_ = false;
    if (!fetch->bundle()) {
        Log::Error("ResourceManager: no bundle manifest: " + fetch->error());
        co_return;
    }
    try {
        m_AssetBundleManifest = ManifestOf(fetch->bundle());
    } catch (const std::exception& e) {
        Log::Error(std::string("ResourceManager: no bundle manifest: ") + e.what());
    }
}

// The base is stored as given. Unlike FindSource, this adds no trailing slash, so the caller must
// supply one.
void ResourceManager::SetSource(std::string baseUrl, std::shared_ptr<const engine::archive::BundleManifest> manifest) {
    m_BaseDownloadingURL = std::move(baseUrl);
    m_AssetBundleManifest = std::move(manifest);
}

// ---------------------------------------------------------------- names

std::string ResourceManager::LowerAbNameAndAddExtName(const std::string& abName) {
    std::string name = abName;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string ext = kExtension;
    // The extension is compared after lowering, so it is not doubled: "UI/Main" gives
    // "ui/main.varnik3d", and "Main.VARNIK3D" gives "main.varnik3d".
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) name += ext;
    return name;
}

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& abName) {
    // The manifest's own bundle keeps its exact spelling and gets no extension.
    if (abName == engine::archive::BundleManifest::kBundleName) return abName;
    std::string name = LowerAbNameAndAddExtName(abName);
    // A name with a slash is taken as a full path without looking at the manifest;
    // OnLoadAssetBundle checks later whether it is listed.
    if (name.find('/') != std::string::npos) return name;
    m_AllManifest = m_AssetBundleManifest ? m_AssetBundleManifest->GetAllAssetBundles() : std::vector<std::string>{};
    // Only the part after the last slash is compared, so "Main" finds "ui/main.varnik3d". When two
    // folders hold the same file name, the first entry in the manifest's list wins. Without a
    // manifest the list is empty and the name is not found.
    for (const std::string& entry : m_AllManifest) {
        size_t slash = entry.rfind('/');
        std::string_view file =
            slash == std::string::npos ? std::string_view(entry) : std::string_view(entry).substr(slash + 1);
        if (file == name) return entry;
    }
    Log::Error("GetRealAssetPath Error:>>" + name);
    return std::nullopt;
}

AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(const std::string& abName) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) return nullptr;
    // A bundle in memory still counts as not loaded when one of its dependencies has gone. That
    // sends OnLoadAsset back through OnLoadAssetBundle, which fetches the missing one and keeps
    // the existing record.
    if (auto deps = m_Dependencies.find(abName); deps != m_Dependencies.end())
        for (const std::string& d : deps->second)
            if (!m_LoadedAssetBundles.count(d)) return nullptr;
    return &it->second;
}

// ---------------------------------------------------------------- loading

void ResourceManager::Initialize(const std::string& manifestName, const std::function<void()>& initOK) {
    // Calls back at once and does not wait for the manifest, whose loading FindSource starts.
    if (initOK) initOK();
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetName,
                                 std::function<void(const AssetArray&)> func) {
    LoadAsset(abName, {assetName}, AssetType::Template, std::move(func));
}

void ResourceManager::LoadPrefabArray(const std::string& abName, const std::vector<std::string>& assetNames,
                                      std::function<void(const AssetArray&)> func) {
    LoadAsset(abName, assetNames, AssetType::Template, std::move(func));
}

void ResourceManager::LoadPrefabArray_Lua(const std::string& abName, const std::vector<std::string>& assetNames,
                                          script::Function func) {
    // With no native action, the result reaches the script function through scriptCaller.
    LoadAsset(abName, assetNames, AssetType::Template, nullptr, std::move(func));
}

void ResourceManager::LoadAsset(const std::string& abName, const std::vector<std::string>& assetNames, AssetType type,
                                std::function<void(const AssetArray&)> action, script::Function func) {
    std::optional<std::string> path = GetRealAssetPath(abName);
    if (!path)
        throw std::runtime_error("no bundle named " + LowerAbNameAndAddExtName(abName) + " in the bundle manifest");
    LoadAssetRequest request;
    request.assetType = type;
    request.assetNames = assetNames;
    request.luaFunc = std::move(func);
    request.sharpFunc = std::move(action);
    auto it = m_LoadRequests.find(*path);
    if (it != m_LoadRequests.end()) {
        it->second.push_back(std::move(request));  // the running task serves it
        return;
    }
    // The entry must exist before the task starts: OnLoadAsset takes the fetch type from its first
    // request and ends early when there is no entry.
    m_LoadRequests[*path].push_back(std::move(request));
    StartCoroutine(OnLoadAsset(*path));
}

engine::Task ResourceManager::OnLoadAsset(std::string abName) {
    if (!GetLoadedAssetBundle(abName)) {
        auto list = m_LoadRequests.find(abName);
        // The first request's type decides how the bundle is fetched, since OnLoadAssetBundle
        // treats Manifest differently from the other types.
        AssetType type = list != m_LoadRequests.end() && !list->second.empty() ? list->second.front().assetType
                                                                               : AssetType::Template;
        co_await OnLoadAssetBundle(abName, type);
        if (!GetLoadedAssetBundle(abName)) {
            // The whole queue is dropped, including requests that joined during the wait, and none
            // of their callbacks is called. Removing the entry lets a later LoadAsset start a new
            // attempt.
            m_LoadRequests.erase(abName);
            Log::Error("OnLoadAsset--->>>" + abName);
            co_return;
        }
    }
    if (!m_LoadRequests.count(abName)) co_return;

    // Requests that join while this runs are served too: the list is read afresh each time.
    for (size_t i = 0;; ++i) {
        auto list = m_LoadRequests.find(abName);
        if (list == m_LoadRequests.end() || i >= list->second.size()) break;
        const AssetType type = list->second[i].assetType;
        // Copied, because a LoadAsset call during the waits below may grow the vector and move its
        // elements.
        const std::vector<std::string> names = list->second[i].assetNames;
        AssetArray result;
        // The result keeps one slot per name in the order asked, so a callback can match assets to
        // names by index. A request for three names whose bundle goes after the first yields one
        // asset and two nulls.
        for (const std::string& name : names) {
            auto loaded = m_LoadedAssetBundles.find(abName);
            if (loaded == m_LoadedAssetBundles.end() || loaded->second.m_AssetBundle->unloaded()) {
                result.push_back(nullptr);  // unloaded under us: nothing more to take from it
                continue;
            }
            auto load = loaded->second.m_AssetBundle->LoadAssetAsync(name, type);
            auto done = [load] { return load->IsDone(); };
            co_await engine::WaitUntil{done};
            result.push_back(load->asset());
        }
        // The earlier iterator and element may be stale after the waits, so both are looked up
        // again before the callbacks are taken.
        list = m_LoadRequests.find(abName);
        if (list == m_LoadRequests.end() || i >= list->second.size()) break;
        LoadAssetRequest& request = list->second[i];
        // Take the callbacks out first: a callback may queue more requests (and so move the list).
        auto sharp = std::move(request.sharpFunc);
        request.sharpFunc = nullptr;
        script::Function lua = std::move(request.luaFunc);
        request.luaFunc = {};
        // The two callbacks are guarded separately, so a failing native one stops neither the
        // script one nor the count below.
        try {
            if (sharp) sharp(result);
        } catch (const std::exception& e) {
            Log::Error("ResourceManager: the callback of a load from " + abName + " failed: " + e.what());
        }
        try {
            if (lua && scriptCaller) scriptCaller(lua, result);
        } catch (const std::exception& e) {
            Log::Error("ResourceManager: the script callback of a load from " + abName + " failed: " + e.what());
        }
        lua = {};
        // One use is counted per request, not per asset: a request for three names adds 1, and one
        // UnloadAssetBundle call takes it back.
        if (auto loaded = m_LoadedAssetBundles.find(abName); loaded != m_LoadedAssetBundles.end())
            loaded->second.m_ReferencedCount++;
    }
    // No wait lies between the loop's last look at the queue and this line, so no request can slip
    // in and be lost. The next LoadAsset for this path starts a new task.
    m_LoadRequests.erase(abName);
}

engine::Task ResourceManager::OnLoadAssetBundle(std::string abName, AssetType type) {
    const std::string location = m_BaseDownloadingURL + abName;
    std::shared_ptr<engine::archive::BundleRequest> fetch;
    if (type == AssetType::Manifest) {
        fetch = engine::archive::Bundles::Of(runtime()).FetchUncached(location, abName);
    } else if (abName == engine::archive::BundleManifest::kBundleName) {
        // The manifest's own bundle: not listed in itself, it has no dependencies and no hash.
        fetch = engine::archive::Bundles::Of(runtime()).FetchUncached(location, abName);
    } else {
        // Waiting here lets a load by path that was requested during startup succeed once the
        // manifest arrives.
        if (manifestLoading_) {
            auto ready = [this] { return !manifestLoading_; };
            co_await engine::WaitUntil{ready};
        }
        if (!m_AssetBundleManifest) {
            Log::Error("ResourceManager: no bundle manifest, so " + abName + " cannot be loaded");
            co_return;
        }
        if (!m_AssetBundleManifest->Contains(abName)) {
            Log::Error("ResourceManager: " + abName + " is not in the bundle manifest");
            co_return;
        }
        std::vector<std::string> dependencies = m_AssetBundleManifest->GetAllDependencies(abName);
        if (!dependencies.empty()) {
            // Recorded before the dependencies are fetched, so if one of them fails,
            // GetLoadedAssetBundle refuses this bundle and OnLoadAsset reports the failure.
            m_Dependencies[abName] = dependencies;
            for (const std::string& d : dependencies) {
                if (auto loaded = m_LoadedAssetBundles.find(d); loaded != m_LoadedAssetBundles.end()) {
                    loaded->second.m_ReferencedCount++;
                } else if (!m_LoadRequests.count(d)) {
                    // The recursive call brings in and records the dependency's own dependencies
                    // before fetching it.
                    co_await OnLoadAssetBundle(d, type);  // one after another
                }
            }
        }
        // Still held (loaded again because a dependency had gone): keep the record and its count.
        if (m_LoadedAssetBundles.count(abName)) co_return;
        fetch = engine::archive::Bundles::Of(runtime()).Fetch(location, abName,
                                                              m_AssetBundleManifest->GetAssetBundleHash(abName));
    }
    auto done = [fetch] { return fetch->IsDone(); };
    co_await engine::WaitUntil{done};
    if (!fetch->bundle()) co_return;  // the service wrote why
    // Another task may have recorded this bundle during the wait. Overwriting that record would
    // set its count back to 0.
    if (m_LoadedAssetBundles.count(abName)) {
        fetch->bundle()->Unload(false);  // a second fetch of a bundle already in memory
        co_return;
    }
    // The count starts at 0, because OnLoadAsset adds the use only after it has served the
    // request.
    m_LoadedAssetBundles[abName] = AssetBundleInfo{fetch->bundle(), 0};
    // Renderers of template objects find textures by name: give them this bundle's pictures.
    const auto& assets = fetch->bundle()->assets();
    if (std::any_of(assets.begin(), assets.end(), [](const auto& a) { return a.type == AssetType::Texture; }))
        render::Textures::Of(runtime()).AddBundle(*fetch->bundle());
}

// ---------------------------------------------------------------- unloading

void ResourceManager::UnloadAssetBundle(const std::string& abName, bool isThorough) {
    std::optional<std::string> path = GetRealAssetPath(abName);
    Log::Info(std::to_string(m_LoadedAssetBundles.size()) + " assetbundle(s) in memory before unloading " +
              path.value_or(""));
    // A path with a slash always gets past this check; a bare name must be in the manifest's list.
    if (!path)
        throw std::runtime_error("no bundle named " + LowerAbNameAndAddExtName(abName) + " in the bundle manifest");
    UnloadAssetBundleInternal(*path, isThorough);
    UnloadDependencies(*path, isThorough);
    Log::Info(std::to_string(m_LoadedAssetBundles.size()) + " assetbundle(s) in memory after unloading " + *path);
}

void ResourceManager::UnloadAssetBundleInternal(const std::string& abName, bool isThorough) {
    AssetBundleInfo* info = GetLoadedAssetBundle(abName);
    if (!info) return;
    info->m_ReferencedCount--;
    // With two uses the first release leaves 1 and the bundle stays; the second leaves 0 and it
    // goes.
    if (info->m_ReferencedCount > 0) return;
    // An entry here means an OnLoadAsset task still needs the bundle, so it stays in memory.
    if (m_LoadRequests.count(abName)) return;
    info->m_AssetBundle->Unload(isThorough);
    // Erasing destroys the record that info points to, so the unload has to come first.
    m_LoadedAssetBundles.erase(abName);
    Log::Info(abName + " has been unloaded successfully");
}

void ResourceManager::UnloadDependencies(const std::string& abName, bool isThorough) {
    auto it = m_Dependencies.find(abName);
    if (it == m_Dependencies.end()) return;
    std::vector<std::string> dependencies = it->second;
    // Each dependency loses one use and stays while its own count or queue holds it. Once the
    // record below is erased, another release finds nothing to do here until a load writes it
    // again.
    for (const std::string& d : dependencies) UnloadAssetBundleInternal(d, isThorough);
    m_Dependencies.erase(abName);
}

}  // namespace vandra::uibridge
