#pragma once
// Loads template objects out of resource bundles for scripts and native callers, loads the
// bundles a bundle depends on first, counts the users of each loaded bundle, and unloads
// bundles with their dependencies when they are released.
//
// Where the bundles come from: in its creation step the manager takes the base location
// from the setting "resources.bundle_url" when it is set, else the local bundle folder
// (Utility::GetLocalFilePath(): where the hot update puts bundles) when it holds the
// manifest bundle "StreamingAssets", else the installed package's bundle folder
// (VersionConst::AppContentPath() + "assetbundles/"). It then reads the manifest from that
// location: at once for a local folder or package, as a task for an http(s) location.
// Until a manifest is there, bare names are not found ("GetRealAssetPath Error:>>"), loads
// by path wait for it, and a load without a manifest (none found, or refused) fails
// with "OnLoadAsset--->>>". Unloading needs no manifest.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Instance.h"
#include "engine/archive/BundleManifest.h"
#include "engine/Component.h"
#include "uibridge/AssetBundleInfo.h"
#include "uibridge/LoadAssetRequest.h"

namespace vandra::uibridge {

class ResourceManager : public engine::Component {
public:
    static inline engine::Instance<ResourceManager> mInst;
    static constexpr const char* kExtension = ".varnik3d";

    // Calls a script function with one argument, the array of objects; the script
    // bindings set it (the manager itself knows no Lua).
    using ScriptCaller = void (*)(const script::Function& func, const AssetArray& objects);
    static ScriptCaller scriptCaller;

    void Awake() override;

    // Script-visible operations.
    void Initialize(const std::string& manifestName, const std::function<void()>& initOK);
    void LoadPrefab(const std::string& abName, const std::string& assetName,
                    std::function<void(const AssetArray&)> func);
    void LoadPrefabArray(const std::string& abName, const std::vector<std::string>& assetNames,
                         std::function<void(const AssetArray&)> func);
    void LoadPrefabArray_Lua(const std::string& abName, const std::vector<std::string>& assetNames,
                             script::Function func);
    void UnloadAssetBundle(const std::string& abName, bool isThorough);

    // Native operations.
    // The bundle path for a name; none (after the error line) when a bare name is not in
    // the manifest.
    std::optional<std::string> GetRealAssetPath(const std::string& abName);
    static std::string LowerAbNameAndAddExtName(const std::string& abName);
    // The record of a loaded bundle whose recorded dependencies are all loaded; else null.
    AssetBundleInfo* GetLoadedAssetBundle(const std::string& abName);
    // Queues a request. Throws std::runtime_error for a name that does not resolve.
    void LoadAsset(const std::string& abName, const std::vector<std::string>& assetNames,
                   engine::archive::AssetType type, std::function<void(const AssetArray&)> action,
                   script::Function func = {});
    engine::Task OnLoadAsset(std::string abName);
    engine::Task OnLoadAssetBundle(std::string abName, engine::archive::AssetType type);
    void UnloadAssetBundleInternal(const std::string& abName, bool isThorough);
    void UnloadDependencies(const std::string& abName, bool isThorough);

    // Sets the base location and the manifest (what the creation step does by itself).
    void SetSource(std::string baseUrl, std::shared_ptr<const engine::archive::BundleManifest> manifest);
    // True while the manifest is being fetched.
    bool manifestLoading() const { return manifestLoading_; }

    std::string m_BaseDownloadingURL;
    std::vector<std::string> m_AllManifest;
    std::shared_ptr<const engine::archive::BundleManifest> m_AssetBundleManifest;
    std::map<std::string, std::vector<std::string>> m_Dependencies;
    std::map<std::string, AssetBundleInfo> m_LoadedAssetBundles;
    std::map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;

private:
    void FindSource();
    engine::Task LoadManifest(std::string location);
    std::shared_ptr<const engine::archive::BundleManifest> ManifestOf(
        const std::shared_ptr<engine::archive::Bundle>& bundle);

    bool manifestLoading_ = false;
};

}  // namespace vandra::uibridge
