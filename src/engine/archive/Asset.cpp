/*
 * Maps asset types to names and back through one table, and guards an asset's content once its
 * bundle has released it. The content getters go through CheckLoaded first, so after Release they
 * throw a BundleError, while the name and type can still be read.
 */
#include "engine/archive/Asset.h"

#include <array>
#include <utility>

namespace vandra::engine::archive {
namespace {
constexpr std::array<std::pair<AssetType, const char*>, 7> kNames{{
    {AssetType::Template, "template"},
    {AssetType::Texture, "texture"},
    {AssetType::AudioClip, "audio"},
    {AssetType::Text, "text"},
    {AssetType::Bytes, "bytes"},
    {AssetType::UiPackage, "uipackage"},
    {AssetType::Manifest, "manifest"},
}};
}  // namespace

const char* AssetTypeName(AssetType type) {
    for (auto& [t, n] : kNames)
        if (t == type) return n;
    return "unknown";
}

std::optional<AssetType> ParseAssetType(std::string_view name) {
    for (auto& [t, n] : kNames)
        if (name == n) return t;
    return std::nullopt;
}

// Written out by hand, so a new type has to be added here as well as in kNames.
const char* AssetTypeNames() { return "template, texture, audio, text, bytes, uipackage, manifest"; }

Asset::Asset(std::string name, AssetType type, std::string bundle, std::string data)
    : name_(std::move(name)), type_(type), bundle_(std::move(bundle)), data_(std::move(data)) {}

void Asset::CheckLoaded() const {
    if (unloaded_) throw BundleError("asset '" + name_ + "' of bundle " + bundle_ + " was unloaded with its bundle");
}

const std::string& Asset::bytes() const {
    CheckLoaded();
    return data_;
}

std::shared_ptr<const Template> Asset::GetTemplate() const {
    CheckLoaded();
    return template_;
}

std::shared_ptr<const BundleManifest> Asset::GetManifest() const {
    CheckLoaded();
    return manifest_;
}

void Asset::Release() {
    unloaded_ = true;
    // Swapping with an empty string gives the memory back, which clear() need not do. References
    // from bytes() end here, but a template that someone else still shares lives on.
    std::string().swap(data_);
    template_.reset();
    manifest_.reset();
}

}  // namespace vandra::engine::archive
