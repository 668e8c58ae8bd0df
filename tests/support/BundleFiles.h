#pragma once
// Writes bundle files for tests: a folder of entries packed into a ".upk" bundle, and sets
// of bundles with their manifest bundle beside them.
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/BundleManifest.h"
#include "engine/archive/UpkWriter.h"

namespace testsupport {

// entry path -> contents ("bundle.json" among them).
using BundleEntries = std::map<std::string, std::string>;

inline void WriteBundleFile(const std::string& file, const BundleEntries& entries) {
    namespace fs = std::filesystem;
    fs::path stage = file + ".stage";
    fs::remove_all(stage);
    for (const auto& [path, contents] : entries) {
        fs::path p = stage / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    fs::create_directories(fs::path(file).parent_path());
    vandra::engine::archive::UpkWriter::Pack(stage, file);
    fs::remove_all(stage);
}

struct BundleSpec {
    std::string name;  // "ui/hero.varnik3d"
    BundleEntries entries;
    std::vector<std::string> direct;  // direct dependencies
};

// Writes each bundle to folder/name and the manifest bundle to folder/StreamingAssets.
inline std::shared_ptr<const vandra::engine::archive::BundleManifest> WriteBundleSet(
    const std::string& folder, const std::vector<BundleSpec>& specs) {
    std::vector<vandra::engine::archive::BundleManifest::Entry> entries;
    for (const auto& s : specs) {
        std::string file = folder + "/" + s.name;
        WriteBundleFile(file, s.entries);
        entries.push_back({s.name, vandra::engine::archive::Sha256HexOfFile(file), {}, s.direct});
    }
    auto manifest = vandra::engine::archive::BundleManifest::Build(entries);
    WriteBundleFile(
        folder + "/" + vandra::engine::archive::BundleManifest::kBundleName,
        {{"bundle.json", R"({"assets":[{"name":"AssetBundleManifest","type":"manifest","path":"manifest.json"}]})"},
         {"manifest.json", manifest->ToJson()}});
    return manifest;
}

// A bundle.json listing assets given as {name, type, path}.
inline std::string BundleIndex(const std::vector<std::array<std::string, 3>>& assets) {
    std::string out = "{\"assets\":[";
    for (size_t i = 0; i < assets.size(); ++i)
        out += std::string(i ? "," : "") + "{\"name\":\"" + assets[i][0] + "\",\"type\":\"" + assets[i][1] +
               "\",\"path\":\"" + assets[i][2] + "\"}";
    return out + "]}";
}

}  // namespace testsupport
