#pragma once
// A resource bundle: a ".upk" archive (UpkArchive.h) whose entry "bundle.json" lists the
// assets it holds:
//
//   { "name": "ui/hero.varnik3d",
//     "assets": [ { "name": "Hero", "type": "template", "path": "Hero.json" },
//                 { "name": "greeting", "type": "text", "path": "greeting.txt" } ] }
//
// (types: AssetTypeNames(); "dependencies" may list the bundles this one needs: the bundle
// tool reads it, the runtime ignores it). Opening reads and checks the list: every asset
// has a known type and an entry that the archive holds.
//
//   auto bundle = engine::archive::Bundle::Open(file, "ui/hero.varnik3d");
//   auto hero = bundle->LoadAsset("Hero", engine::archive::AssetType::Template);   // null: no such asset
//   runtime.Instantiate(*hero->GetTemplate());
//
//   auto load = bundle->LoadAssetAsync("Hero", engine::archive::AssetType::Template);
//   co_await engine::WaitUntil{[load] { return load->IsDone(); }};         // in a task
//
// An asset name matches exactly, or else without regard to case. A load with type Bytes
// takes the entry of any asset of that name. Loading the same asset again gives the same
// object while the bundle is loaded.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/Asset.h"
#include "engine/archive/UpkArchive.h"

namespace vandra::engine {
class Runtime;
}

namespace vandra::engine::archive {

struct BundleAssetInfo {
    std::string name;
    AssetType type;
    std::string path;  // entry in the archive
};

// One asynchronous asset load; done in a later frame.
class AssetRequest {
public:
    bool IsDone() const { return done_; }
    // The asset; null when the bundle has none of that name and type, or on error.
    const std::shared_ptr<Asset>& asset() const { return asset_; }
    const std::string& error() const { return error_; }  // empty unless the load failed
    const std::string& name() const { return name_; }
    AssetType type() const { return type_; }

private:
    friend class Bundle;
    std::string name_;
    AssetType type_ = AssetType::Bytes;
    std::shared_ptr<Asset> asset_;
    std::string error_;
    bool done_ = false;
};

class Bundle : public std::enable_shared_from_this<Bundle> {
public:
    static constexpr const char* kIndexEntry = "bundle.json";
    // Largest entry a load reads into memory.
    static constexpr int64_t kMaxEntrySize = int64_t(1) << 30;

    // Opens a bundle file and reads its asset list. `name` is the bundle's path in the
    // manifest (for messages and for the assets it gives out). Throws BundleError.
    static std::shared_ptr<Bundle> Open(const std::filesystem::path& file, std::string name);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<BundleAssetInfo>& assets() const { return assets_; }
    const BundleAssetInfo* Find(std::string_view asset, AssetType type) const;
    // The first asset of that name, whatever its type.
    const BundleAssetInfo* Find(std::string_view asset) const;
    bool Contains(std::string_view asset, AssetType type) const { return Find(asset, type) != nullptr; }
    std::vector<std::string> GetAllAssetNames() const;

    // Loads an asset now: null when the bundle has no such asset. Throws BundleError for an
    // entry that cannot be read or does not parse (a template naming an unknown kind...),
    // and for a bundle that was unloaded.
    std::shared_ptr<Asset> LoadAsset(std::string_view asset, AssetType type);
    // The same as a stepwise operation of the current runtime: the request is done in the
    // next frame (before tasks resume); a failure is in its error() and written to the log.
    std::shared_ptr<AssetRequest> LoadAssetAsync(std::string asset, AssetType type);

    // The raw bytes of an entry of the archive. Throws BundleError.
    std::string ReadEntry(const std::string& path) const;

    // Closes the bundle. With unloadAllLoadedObjects, every asset loaded from it is
    // released too (data freed, later use an error); without, the assets stay usable by
    // whoever holds them. Scene objects made from its templates are never touched.
    void Unload(bool unloadAllLoadedObjects);
    bool unloaded() const { return unloaded_; }

private:
    Bundle(UpkArchive archive, std::string name);
    void ReadIndex();
    std::shared_ptr<Asset> Make(const BundleAssetInfo& info, std::string data) const;

    UpkArchive archive_;
    std::string name_;
    std::vector<BundleAssetInfo> assets_;
    std::vector<std::shared_ptr<Asset>> loaded_;
    bool unloaded_ = false;
};

}  // namespace vandra::engine::archive
