#pragma once
// The bundle manifest: every bundle path, each bundle's dependencies (all of them, direct
// and indirect, in load order: a dependency before the bundles that need it) and its direct
// ones, and the SHA-256 content hash of each bundle file (64 lower-case hex digits).
//
// It travels as the asset "AssetBundleManifest" (type manifest, entry "manifest.json") of
// a bundle of its own, named kBundleName, beside the bundles it lists:
//
//   { "bundles": [ { "name": "ui/hero.varnik3d", "hash": "9f86...",
//                    "dependencies": ["common/base.varnik3d"], "direct": ["common/base.varnik3d"] } ] }
//
// Reading refuses a manifest that names a dependency it does not list, a hash that is not
// SHA-256 hex, a bundle listed twice, or a dependency cycle.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandra::engine::archive {

class BundleManifest {
public:
    static constexpr const char* kBundleName = "StreamingAssets";
    static constexpr const char* kAssetName = "AssetBundleManifest";
    static constexpr const char* kEntry = "manifest.json";

    struct Entry {
        std::string name;
        std::string hash;
        std::vector<std::string> dependencies;  // all, in load order
        std::vector<std::string> direct;
    };

    // Throws BundleError.
    static std::shared_ptr<const BundleManifest> Parse(std::string_view json, const std::string& origin);
    // Builds a manifest from each bundle's direct dependencies and hash; works out the full
    // lists. Throws BundleError for an unknown dependency or a cycle.
    static std::shared_ptr<const BundleManifest> Build(std::vector<Entry> entries);
    std::string ToJson() const;

    const std::vector<std::string>& GetAllAssetBundles() const { return names_; }
    bool Contains(const std::string& name) const { return index_.count(name) > 0; }
    // Empty for a bundle the manifest does not list.
    std::vector<std::string> GetAllDependencies(const std::string& name) const;
    std::vector<std::string> GetDirectDependencies(const std::string& name) const;
    std::string GetAssetBundleHash(const std::string& name) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void Index();
    void Check(const std::string& origin) const;

    std::vector<Entry> entries_;
    std::vector<std::string> names_;
    std::map<std::string, size_t> index_;
};

// The SHA-256 of bytes or of a file, as 64 lower-case hex digits. The file form throws
// std::runtime_error when the file cannot be read.
std::string Sha256Hex(std::string_view bytes);
std::string Sha256HexOfFile(const std::string& path);

}  // namespace vandra::engine::archive
