/*
 * Packs source folders into bundle files, each with a generated index, in two ways. Resource
 * folders are first turned into checked plans, and names, dependencies and cycles are settled
 * before the first file is written. Then the bundles are written and hashed, and a manifest bundle
 * built from those hashes comes last. Scripts need no index of their own: they are grouped by
 * folder, staged and given one. Both ways write through the same helper and keep temporary files
 * in a scratch folder under the output folder, removed on return or on an exception.
 */
#include "BundlePacker.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/archive/Asset.h"
#include "engine/archive/Bundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/Files.h"
#include "engine/archive/UpkArchive.h"
#include "engine/archive/UpkWriter.h"

namespace bundletool {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Read(const fs::path& p) {
    auto text = vandra::engine::Files::ReadAll(p.string());
    if (!text) throw PackError("cannot read " + p.string());
    return *text;
}

// All that is needed to write one bundle, gathered and checked beforehand so that a mistake in a
// late folder stops the run before an early one is written.
struct Plan {
    std::string name;
    fs::path folder;
    json index;                       // the bundle.json to pack
    std::vector<std::string> direct;  // dependencies
    size_t assets = 0;
};

// Reads and checks one folder's index and returns the plan, throwing PackError with the index
// file's path on the first problem. It writes nothing.
Plan PlanBundle(const fs::path& source, const fs::path& folder) {
    Plan plan;
    plan.folder = folder;
    fs::path indexFile = folder / vandra::engine::archive::Bundle::kIndexEntry;
    std::string where = indexFile.string();
    // With exceptions switched off, bad JSON comes back as a discarded value, so syntax errors and
    // a non-object end in the same PackError.
    json j = json::parse(Read(indexFile), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw PackError(where + ": not a JSON object");
    // The fallback name is the folder's path below the source, with forward slashes on every
    // platform: "UI/Login" becomes "ui/login.varnik3d".
    std::string rel = fs::relative(folder, source).generic_string();
    if (j.contains("name")) {
        if (!j["name"].is_string()) throw PackError(where + ": \"name\" must be a string");
        plan.name = BundleName(j["name"].get<std::string>());
    } else {
        if (rel == ".") throw PackError(where + ": the top folder's bundle needs a \"name\"");
        plan.name = BundleName(rel);
    }
    // The name becomes a path under the output folder, so it has to pass the same check as an
    // archive entry; an empty result means it is acceptable.
    if (!vandra::engine::archive::UpkArchive::CheckEntryPath(plan.name).empty())
        throw PackError(where + ": bundle name " + plan.name + " is not a plain relative path");
    if (!j.contains("assets") || !j["assets"].is_array()) throw PackError(where + ": needs an \"assets\" array");
    // Keyed by name and type together: "icon" may appear once as each of two types, but not twice
    // as the same one.
    std::set<std::pair<std::string, std::string>> seen;
    for (const json& a : j["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a.contains("type") || !a.contains("path") ||
            !a["name"].is_string() || !a["type"].is_string() || !a["path"].is_string())
            throw PackError(where + ": each asset needs string \"name\", \"type\" and \"path\"");
        std::string name = a["name"].get<std::string>(), type = a["type"].get<std::string>(),
                    path = a["path"].get<std::string>();
        auto t = vandra::engine::archive::ParseAssetType(type);
        if (!t)
            throw PackError(where + ": asset '" + name + "': unknown type \"" + type +
                            "\" (types: " + vandra::engine::archive::AssetTypeNames() + ")");
        if (!seen.insert({name, type}).second)
            throw PackError(where + ": asset '" + name + "' (" + type + ") is listed twice");
        std::string why = vandra::engine::archive::UpkArchive::CheckEntryPath(path);
        if (!why.empty()) throw PackError(where + ": asset '" + name + "': path " + path + ": " + why);
        if (!fs::is_regular_file(folder / path)) throw PackError(where + ": asset '" + name + "': no file " + path);
        // These types must hold JSON, so the file is parsed here just to find syntax errors while
        // packing; the parsed value is dropped.
        if (*t == vandra::engine::archive::AssetType::Template || *t == vandra::engine::archive::AssetType::UiPackage ||
            *t == vandra::engine::archive::AssetType::Manifest) {
            json probe = json::parse(Read(folder / path), nullptr, false);
            if (probe.is_discarded()) throw PackError(where + ": asset '" + name + "': " + path + " is not valid JSON");
        }
        ++plan.assets;
    }
    if (j.contains("dependencies")) {
        if (!j["dependencies"].is_array())
            throw PackError(where + ": \"dependencies\" must be an array of bundle names");
        for (const json& d : j["dependencies"]) {
            if (!d.is_string()) throw PackError(where + ": \"dependencies\" must be an array of bundle names");
            // Normalised the same way as bundle names, so a dependency written "UI/Login" matches
            // the bundle "ui/login.varnik3d".
            plan.direct.push_back(BundleName(d.get<std::string>()));
        }
    }
    // The normalised name and dependencies replace what the author wrote, and "dependencies" is
    // added even when it was absent. Other keys pass through unchanged.
    j["name"] = plan.name;
    j["dependencies"] = plan.direct;
    plan.index = std::move(j);
    return plan;
}

// Writes one bundle: the folder's files, with the generated index in place of its own.
void WriteBundle(const fs::path& folder, const std::string& indexText, const fs::path& file, const fs::path& scratch) {
    auto sources = vandra::engine::archive::UpkWriter::ListFolder(folder);
    // Hashing the target path gives each bundle its own index file in the shared scratch folder,
    // even when two bundles have the same file name in different folders.
    fs::path indexFile = scratch / (std::to_string(std::hash<std::string>{}(file.string())) + ".json");
    vandra::engine::Files::WriteAtomic(indexFile.string(), indexText);
    bool replaced = false;
    for (auto& s : sources)
        if (s.path == vandra::engine::archive::Bundle::kIndexEntry) {
            // File and size must change together, as the size listed for the folder's own index no
            // longer fits the generated text.
            s.file = indexFile;
            s.size = static_cast<int64_t>(indexText.size());
            replaced = true;
        }
    // Script stages and the manifest folder hold no index, so the entry is added for them.
    if (!replaced)
        sources.push_back(
            {vandra::engine::archive::Bundle::kIndexEntry, indexFile, static_cast<int64_t>(indexText.size())});
    // Sorted after the index is in place, so the entry order depends on the paths alone.
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    // A bundle name may contain slashes, so folders below the output folder may be missing.
    fs::create_directories(file.parent_path());
    vandra::engine::archive::UpkWriter::Write(sources, file);
}

// Owns the temporary folder for one packing run. It has to outlive each WriteBundle call that uses
// it, since the archives are written from files inside it.
class Scratch {
public:
    explicit Scratch(const fs::path& out) : path_(out / ".bundle-scratch") { fs::create_directories(path_); }
    ~Scratch() {
        // The error code form keeps remove_all from throwing, which inside a destructor would end
        // the program, for instance while a PackError is already on its way.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

// Lower-cases the name and adds ".varnik3d" unless it already ends in one of the two known
// extensions. Applying it twice changes nothing: "Hero" gives "hero.varnik3d", which stays as it
// is.
std::string BundleName(const std::string& name) {
    std::string n = Lower(name);
    auto endsWith = [&](const std::string& ext) {
        return n.size() >= ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
    };
    // Icon and audio bundles keep their own ".assetbundles" names.
    if (!endsWith(".varnik3d") && !endsWith(".assetbundles")) n += ".varnik3d";
    return n;
}

// Returns the bundles in folder order with the manifest's bundle last. Problems in the indexes,
// names or dependencies throw before the output folder is created.
std::vector<PackedBundle> PackResources(const fs::path& source, const fs::path& out) {
    if (!fs::is_directory(source)) throw PackError("no folder " + source.string());
    std::vector<Plan> plans;
    std::vector<fs::path> folders;
    for (const auto& e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file() && e.path().filename() == vandra::engine::archive::Bundle::kIndexEntry)
            folders.push_back(e.path().parent_path());
    // Directory iteration has no fixed order; sorting makes the results and the first error
    // reported the same on each run.
    std::sort(folders.begin(), folders.end());
    // Compares every folder with every other. The added "/" keeps "ui2" from counting as inside
    // "ui". An index in the top folder therefore rules out any other bundle folder.
    for (size_t i = 0; i < folders.size(); ++i)
        for (size_t k = 0; k < folders.size(); ++k)
            if (i != k && folders[k].string().rfind(folders[i].string() + "/", 0) == 0)
                throw PackError("bundle folder " + folders[k].string() + " is inside bundle folder " +
                                folders[i].string());
    // Finds clashes after normalising, so "UI" and an explicit "ui.varnik3d" collide here instead
    // of one overwriting the other.
    std::map<std::string, size_t> byName;
    for (const auto& f : folders) {
        plans.push_back(PlanBundle(source, f));
        if (!byName.emplace(plans.back().name, plans.size() - 1).second)
            throw PackError("two folders make the bundle " + plans.back().name);
        if (plans.back().name == vandra::engine::archive::BundleManifest::kBundleName)
            throw PackError("a bundle may not be named " +
                            std::string(vandra::engine::archive::BundleManifest::kBundleName));
    }
    // Dependencies and cycles, before anything is written (hashes do not matter yet).
    {
        std::vector<vandra::engine::archive::BundleManifest::Entry> probe;
        // Build needs a hash for each entry, but none exists yet; 64 zeros have the length of a
        // SHA-256 in hex.
        for (const auto& p : plans) probe.push_back({p.name, std::string(64, '0'), {}, p.direct});
        try {
            vandra::engine::archive::BundleManifest::Build(probe);
        } catch (const std::exception& e) {
            throw PackError(e.what());
        }
    }
    fs::create_directories(out);
    Scratch scratch(out);
    std::vector<PackedBundle> packed;
    std::vector<vandra::engine::archive::BundleManifest::Entry> entries;
    for (const auto& p : plans) {
        fs::path file = out / p.name;
        WriteBundle(p.folder, p.index.dump(2) + "\n", file, scratch.path());
        // Taken from the finished file, so it must follow WriteBundle; the manifest records this
        // value.
        std::string hash = vandra::engine::archive::Sha256HexOfFile(file.string());
        packed.push_back({p.name, file, p.assets, hash});
        entries.push_back({p.name, hash, {}, p.direct});
    }
    // Built a second time, now with the real hashes, which is why the manifest is the last bundle
    // written.
    auto manifest = vandra::engine::archive::BundleManifest::Build(entries);
    fs::path mfolder = scratch.path() / "manifest";
    fs::create_directories(mfolder);
    vandra::engine::Files::WriteAtomic((mfolder / vandra::engine::archive::BundleManifest::kEntry).string(),
                                       manifest->ToJson());
    json index = {{"name", vandra::engine::archive::BundleManifest::kBundleName},
                  {"assets", json::array({{{"name", vandra::engine::archive::BundleManifest::kAssetName},
                                           {"type", "manifest"},
                                           {"path", vandra::engine::archive::BundleManifest::kEntry}}})}};
    fs::path mfile = out / vandra::engine::archive::BundleManifest::kBundleName;
    WriteBundle(mfolder, index.dump(2) + "\n", mfile, scratch.path());
    // The manifest bundle holds one asset. Its own hash is returned to the caller but cannot be
    // part of the manifest it contains.
    packed.push_back({vandra::engine::archive::BundleManifest::kBundleName, mfile, 1,
                      vandra::engine::archive::Sha256HexOfFile(mfile.string())});
    return packed;
}

// Makes one bundle for each folder that directly holds .lua files; scripts in a subfolder go into
// that subfolder's bundle. Other files are ignored, and a source without scripts gives an empty
// result.
std::vector<PackedBundle> PackScripts(const fs::path& source, const fs::path& out) {
    if (!fs::is_directory(source)) throw PackError("no folder " + source.string());
    // An ordered map, so bundles come out sorted by folder whatever order the iterator used.
    std::map<std::string, std::vector<fs::path>> byFolder;  // relative folder -> scripts
    for (const auto& e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file() && e.path().extension() == ".lua")
            byFolder[fs::relative(e.path().parent_path(), source).generic_string()].push_back(e.path());
    fs::create_directories(out);
    Scratch scratch(out);
    std::vector<PackedBundle> packed;
    for (auto& [rel, files] : byFolder) {
        std::sort(files.begin(), files.end());
        // Scripts in the top folder go to "lua.asset"; those in "Game/Proto" go to
        // "lua_game_proto.asset". Only the bundle name is lower-cased, and the script names inside
        // keep their case.
        std::string name = "lua";
        if (rel != ".") {
            std::string part = rel;
            std::replace(part.begin(), part.end(), '/', '_');
            name += "_" + part;
        }
        name = Lower(name) + ".asset";
        json assets = json::array();
        // Scripts are copied to a stage of their own because WriteBundle packs a folder, and the
        // source folder may hold files that are not scripts.
        fs::path stage = scratch.path() / name;
        fs::create_directories(stage);
        for (const auto& f : files) {
            std::string file = f.filename().string();
            // The bare file name serves as both asset name and path; it is unique because all
            // files here come from one folder.
            assets.push_back({{"name", file}, {"type", "text"}, {"path", file}});
            fs::copy_file(f, stage / file, fs::copy_options::overwrite_existing);
        }
        json index = {{"name", name}, {"assets", assets}};
        fs::path target = out / name;
        WriteBundle(stage, index.dump(2) + "\n", target, scratch.path());
        packed.push_back({name, target, files.size(), vandra::engine::archive::Sha256HexOfFile(target.string())});
    }
    return packed;
}

}  // namespace bundletool
