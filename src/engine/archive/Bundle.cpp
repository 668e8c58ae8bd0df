/*
 * Opens an archive, reads its index of assets and turns entries into Asset objects on request.
 * LoadAsset runs the chain: Find picks the index row, loaded_ is searched for an earlier object,
 * ReadEntry fetches the bytes, and Make parses them if the type calls for it. LoadAssetAsync wraps
 * the same call in a step that can be deferred. Unload ends this for good: later loads throw, and
 * its flag decides whether the objects already handed out are emptied.
 */
#include "engine/archive/Bundle.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/archive/BundleManifest.h"
#include "engine/archive/Bundles.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Template.h"

namespace vandra::engine::archive {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Bytes as the wanted type fits whatever is there; the reverse does not hold, so a bytes asset is
// not found as a template.
bool TypeFits(AssetType have, AssetType want) { return want == AssetType::Bytes || have == want; }

}  // namespace

Bundle::Bundle(UpkArchive archive, std::string name) : archive_(std::move(archive)), name_(std::move(name)) {}

Bundle::~Bundle() = default;

std::shared_ptr<Bundle> Bundle::Open(const std::filesystem::path& file, std::string name) {
    try {
        // The constructor is private, which rules out make_shared. The name is copied, not moved,
        // because the handler below still needs it.
        std::shared_ptr<Bundle> b(new Bundle(UpkArchive(file), name));
        b->ReadIndex();
        return b;
    } catch (const BundleError&) {
        throw;
    } catch (const std::exception& e) {
        throw BundleError("bundle " + name + ": cannot open " + file.string() + ": " + e.what());
    }
}

void Bundle::ReadIndex() {
    const UpkEntry* index = nullptr;
    for (const auto& e : archive_.Entries())
        if (e.filePath == kIndexEntry) index = &e;
    if (!index) throw BundleError("bundle " + name_ + ": no " + kIndexEntry + " in " + archive_.Path().string());
    std::string text(static_cast<size_t>(index->size), '\0');
    archive_.Read(*index, 0, text.data(), text.size());
    // Parsed without exceptions: bad text gives a discarded value, which is turned into a
    // BundleError below.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // Throws whenever it is called, so the code after a failed check may rely on what was checked.
    auto fail = [&](const std::string& why) -> void {
        throw BundleError("bundle " + name_ + ": " + kIndexEntry + ": " + why);
    };
    if (j.is_discarded()) fail("not valid JSON");
    if (!j.is_object() || !j.contains("assets") || !j["assets"].is_array()) fail("needs an \"assets\" array");
    for (const auto& a : j["assets"]) {
        if (!a.is_object()) fail("each asset must be an object with name, type and path");
        auto str = [&](const char* key) -> std::string {
            auto it = a.find(key);
            if (it == a.end() || !it->is_string()) fail(std::string("an asset needs a string \"") + key + "\"");
            return it->get<std::string>();
        };
        BundleAssetInfo info;
        info.name = str("name");
        std::string type = str("type");
        info.path = str("path");
        auto t = ParseAssetType(type);
        if (!t) fail("asset '" + info.name + "': unknown type \"" + type + "\" (types: " + AssetTypeNames() + ")");
        info.type = *t;
        // Looked for at opening, so that a missing entry shows up here and not at the first load.
        bool present = std::any_of(archive_.Entries().begin(), archive_.Entries().end(),
                                   [&](const UpkEntry& e) { return e.filePath == info.path; });
        if (!present) fail("asset '" + info.name + "': no entry " + info.path + " in the bundle");
        assets_.push_back(std::move(info));
    }
}

const BundleAssetInfo* Bundle::Find(std::string_view asset, AssetType type) const {
    // Exact names get a full pass first, so "Hero" finds "Hero" even when "hero" stands earlier in
    // the list. If the exact name has another type, the second pass may still give a "hero" of the
    // wanted one.
    for (const auto& a : assets_)
        if (a.name == asset && TypeFits(a.type, type)) return &a;
    for (const auto& a : assets_)
        if (SameIgnoringCase(a.name, asset) && TypeFits(a.type, type)) return &a;
    return nullptr;
}

const BundleAssetInfo* Bundle::Find(std::string_view asset) const {
    for (const auto& a : assets_)
        if (a.name == asset) return &a;
    for (const auto& a : assets_)
        if (SameIgnoringCase(a.name, asset)) return &a;
    return nullptr;
}

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const auto& a : assets_) out.push_back(a.name);
    return out;
}

std::string Bundle::ReadEntry(const std::string& path) const {
    if (unloaded_) throw BundleError("bundle " + name_ + " was unloaded");
    for (const auto& e : archive_.Entries()) {
        if (e.filePath != path) continue;
        // Tested before the buffer is allocated; an entry of exactly 1 GiB still passes.
        if (e.size > kMaxEntrySize) throw BundleError("bundle " + name_ + ": entry " + path + " is too large");
        std::string data(static_cast<size_t>(e.size), '\0');
        try {
            archive_.Read(e, 0, data.data(), data.size());
        } catch (const std::exception& ex) {
            throw BundleError("bundle " + name_ + ": cannot read " + path + ": " + ex.what());
        }
        return data;
    }
    throw BundleError("bundle " + name_ + ": no entry " + path);
}

std::shared_ptr<Asset> Bundle::Make(const BundleAssetInfo& info, std::string data) const {
    AssetType type = info.type;
    auto asset = std::make_shared<Asset>(info.name, type, name_, std::string());
    try {
        // Both parsers get bundle:asset as their origin, so the handler just changes the exception
        // to a BundleError and keeps the text. data must not be moved into the asset before they
        // have read it.
        if (type == AssetType::Template) asset->template_ = Template::Parse(data, name_ + ":" + info.name);
        if (type == AssetType::Manifest) asset->manifest_ = BundleManifest::Parse(data, name_ + ":" + info.name);
    } catch (const std::exception& e) {
        throw BundleError(e.what());
    }
    asset->data_ = std::move(data);
    return asset;
}

std::shared_ptr<Asset> Bundle::LoadAsset(std::string_view asset, AssetType type) {
    if (unloaded_) throw BundleError("bundle " + name_ + " was unloaded");
    const BundleAssetInfo* info = Find(asset, type);
    if (!info) return nullptr;
    // The same object again while it is loaded (a Bytes view of a typed asset is its own).
    AssetType as = type == AssetType::Bytes ? AssetType::Bytes : info->type;
    for (const auto& a : loaded_)
        if (a->name() == info->name && a->type() == as) return a;
    // The row is copied to change its type: as Bytes, Make skips the parsing, so even a template
    // with broken JSON can be had raw. The object is stored after Make succeeds, so a failed load
    // is tried afresh next time.
    BundleAssetInfo view = *info;
    view.type = as;
    auto made = Make(view, ReadEntry(info->path));
    loaded_.push_back(made);
    return made;
}

std::shared_ptr<AssetRequest> Bundle::LoadAssetAsync(std::string asset, AssetType type) {
    auto r = std::make_shared<AssetRequest>();
    r->name_ = std::move(asset);
    r->type_ = type;
    // The step holds the bundle and the request, so both live until it has run even if the caller
    // drops them. An Unload in between makes LoadAsset throw, and the request then ends with that
    // error.
    auto step = [self = shared_from_this(), r] {
        try {
            r->asset_ = self->LoadAsset(r->name_, r->type_);
        } catch (const std::exception& e) {
            r->error_ = e.what();
            Log::Error(r->error_);
        }
        // Set last, after success and failure alike, so that whoever sees the request done finds
        // its asset or error in place.
        r->done_ = true;
    };
    // Without a current runtime there is no queue to put the step in, so it runs here and the
    // request comes back done.
    if (Runtime* rt = Runtime::Current())
        Bundles::Of(*rt).Defer(std::move(step));
    else
        step();
    return r;
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    // The first call decides: it clears loaded_, so a later Unload(true) does not release assets
    // that an Unload(false) left to their holders.
    if (unloaded_) return;
    unloaded_ = true;
    if (unloadAllLoadedObjects)
        for (auto& a : loaded_) a->Release();
    loaded_.clear();
    archive_.Close();
}

}  // namespace vandra::engine::archive
