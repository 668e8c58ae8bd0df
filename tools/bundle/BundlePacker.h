#pragma once
// Packs resource folders into bundles and writes their manifest (the `bundle` tool; tests
// and the demo's build use it too).
//
// Resource bundles: every folder below the source folder that holds a "bundle.json"
// becomes one bundle. Its name is the folder's path, lower-cased, with ".varnik3d" (or the
// file's own "name", lower-cased; ".varnik3d" is added unless it ends in ".assetbundles"); its "dependencies" list the
// bundles it needs, by name (".varnik3d" may be left out). Every file of the folder goes into the bundle, and the
// packed "bundle.json" carries the final name and dependencies. The manifest bundle "StreamingAssets" is written beside
// the bundles, with each bundle's SHA-256 and its dependencies (all, in load order, and direct).
//
// Script bundles: one bundle per folder of Lua files, "lua.asset" for the top folder and
// "lua_" + the folder path with "_" for "/" + ".asset" below it (lower case), each
// script a text asset named by its file name ("game.lua").
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bundletool {

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackedBundle {
    std::string name;
    std::filesystem::path file;
    size_t assets = 0;
    std::string hash;
};

// Packs every bundle folder under `source` into `out` and writes the manifest bundle.
// Checks everything first (each asset's file is there and its JSON parses, names are
// unique, no unknown dependency, no cycle): on a PackError nothing is written.
std::vector<PackedBundle> PackResources(const std::filesystem::path& source, const std::filesystem::path& out);

// Packs the Lua files under `source` into script bundles in `out`.
std::vector<PackedBundle> PackScripts(const std::filesystem::path& source, const std::filesystem::path& out);

// The normalised name of a bundle: lower case, ending in ".varnik3d" (a name ending in
// ".assetbundles", as icon and audio bundles are named, keeps that ending).
std::string BundleName(const std::string& name);

}  // namespace bundletool
