/*
 * Serves script modules out of bundle files that are all opened once, at construction. Both
 * loading a module and asking for its file go through Find, which normalises the module name and
 * tries the two places Locate can give it. bundles_ and files_ share the same lower-case keys, so
 * a bundle found in one leads to its path in the other. Nothing is added after construction; a
 * changed folder needs a new object.
 */
#include "core/BundleScriptSource.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "engine/Log.h"

namespace vandra::core {
namespace fs = std::filesystem;

namespace {
// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

BundleScriptSource::BundleScriptSource(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error code a missing folder gives an empty walk instead of an exception, and the
    // source then simply holds no module.
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && name.find(".asset") != std::string::npos &&
            name.find(".meta") == std::string::npos)
            files.push_back(e.path());
    }
    if (ec) engine::Log::Error("script bundles: cannot read the folder " + folder_ + ": " + ec.message());
    // Directory order is unspecified. Sorting fixes which file wins when two names give one key:
    // "Lua.asset" sorts before "lua.asset", so the latter replaces it.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::string key = Lower(f.filename().string());
        key.replace(key.find(".asset"), 6, ".lua");
        try {
            // Open runs before the map entry is created, so a bundle that throws leaves no null
            // pointer for Find to follow.
            bundles_[key] = engine::archive::Bundle::Open(f, key);
            files_[key] = f.string();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("script bundles: ") + e.what());
        }
    }
}

// Only the bundle name is lower-cased: ("logic/UI", "Panel") gives {"lua_logic_ui.lua",
// "Panel.lua"}, so the asset name keeps the module's case.
std::pair<std::string, std::string> BundleScriptSource::Locate(const std::string& folderPath, const std::string& file) {
    std::string bundle = "lua";
    if (!folderPath.empty()) {
        std::string part = folderPath;
        std::replace(part.begin(), part.end(), '/', '_');
        bundle += "_" + part;
    }
    return {Lower(bundle) + ".lua", file + ".lua"};
}

bool BundleScriptSource::Find(const std::string& module, std::string* bundle, std::string* asset,
                              std::string* chunk) const {
    std::string rel = module;
    // The suffix must go before dots become slashes, or "logic.game.lua" would turn into
    // "logic/game/lua".
    if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".lua") == 0) rel.resize(rel.size() - 4);
    std::replace(rel.begin(), rel.end(), '.', '/');
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // Refuses empty path segments, such as the one "a..b" leaves as "a//b".
    if (rel.empty() || rel.front() == '/' || rel.back() == '/' || rel.find("//") != std::string::npos) return false;
    size_t slash = rel.rfind('/');
    // Order matters: for "logic/ui" the asset "ui.lua" of "lua_logic.lua" wins over "init.lua" of
    // "lua_logic_ui.lua".
    std::pair<std::string, std::string> candidates[] = {
        Locate(slash == std::string::npos ? "" : rel.substr(0, slash),
               slash == std::string::npos ? rel : rel.substr(slash + 1)),
        Locate(rel, "init"),
    };
    for (const auto& [bundleName, assetName] : candidates) {
        auto it = bundles_.find(bundleName);
        if (it == bundles_.end() || !it->second->Contains(assetName, engine::archive::AssetType::Text)) continue;
        *bundle = bundleName;
        *asset = assetName;
        *chunk = rel + (assetName == "init.lua" ? "/init.lua" : ".lua");
        return true;
    }
    return false;
}

std::optional<std::string> BundleScriptSource::Load(const std::string& module, std::string& chunkName) {
    std::string bundle, asset, chunk;
    if (!Find(module, &bundle, &asset, &chunk)) return std::nullopt;
    try {
        if (auto a = bundles_.at(bundle)->LoadAsset(asset, engine::archive::AssetType::Text)) {
            // Lua takes a chunk name starting with "@" as a file name and shows it in error
            // messages and tracebacks. It is set only on success.
            chunkName = "@" + chunk;
            return std::string(a->text());
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("script bundles: ") + e.what());
    }
    return std::nullopt;
}

std::string BundleScriptSource::FileOf(const std::string& module) const {
    std::string bundle, asset, chunk;
    if (!Find(module, &bundle, &asset, &chunk)) return "";
    auto it = files_.find(bundle);
    return it == files_.end() ? std::string() : it->second;
}

}  // namespace vandra::core
