#pragma once
// An asset loaded from a bundle: a template object, a texture, an audio clip, a text, raw
// bytes, a UI package description, or the bundle manifest. Textures, clips and UI packages
// are handed over as the bytes of their entry (encoded image, sound file, JSON), for the
// layer that decodes them. Unloading its bundle thoroughly releases the asset: its data is
// freed, and every use after that is a BundleError.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vandra::engine {
class Template;
}

namespace vandra::engine::archive {

class BundleManifest;

class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AssetType { Template, Texture, AudioClip, Text, Bytes, UiPackage, Manifest };

// "template", "texture", "audio", "text", "bytes", "uipackage", "manifest".
const char* AssetTypeName(AssetType type);
std::optional<AssetType> ParseAssetType(std::string_view name);
// The list of names, for messages.
const char* AssetTypeNames();

class Asset {
public:
    Asset(std::string name, AssetType type, std::string bundle, std::string data);

    const std::string& name() const { return name_; }
    AssetType type() const { return type_; }
    const std::string& bundleName() const { return bundle_; }
    bool unloaded() const { return unloaded_; }

    // The entry's bytes (for a template or a manifest: the JSON it was read from).
    const std::string& bytes() const;
    std::string_view text() const { return bytes(); }
    // The template of a template asset, the manifest of a manifest asset; null for others.
    std::shared_ptr<const Template> GetTemplate() const;
    std::shared_ptr<const BundleManifest> GetManifest() const;

private:
    friend class Bundle;
    void Release();
    void CheckLoaded() const;

    std::string name_;
    AssetType type_;
    std::string bundle_;
    std::string data_;
    std::shared_ptr<const Template> template_;
    std::shared_ptr<const BundleManifest> manifest_;
    bool unloaded_ = false;
};

}  // namespace vandra::engine::archive
