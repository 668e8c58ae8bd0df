#pragma once
// A UI package: a JSON description of components (children, properties, controllers,
// transitions) and images, read from a resources folder or from a resource bundle. Every
// check runs before a package is registered, so a bad description leaves nothing behind and
// the error names the package and the item:
//   UI package "Main": component "Login": child "n4": unknown kind "buton"
//
// Description (the file <Name>.json in the package folder):
//   { "name": "Main",
//     "images": [ { "name": "bg", "file": "bg.png" } ],
//     "components": [ { "name": "Login", "kind": "component", "width": 750, "height": 1334,
//                       "controllers": [ { "name": "c1", "pages": ["a", "b"] } ],
//                       "children": [ { "name": "n0", "kind": "image", "image": "bg" },
//                                     { "name": "n1", "src": "Button1", "x": 10 } ],
//                       "transitions": [ { "name": "t0", "items": [ ... ] } ] } ],
//     "fonts": [ { "name": "Digits", "file": "digits.ttf" },           // TrueType / OpenType
//                { "name": "Score", "file": "score.fnt" } ] }           // bitmap (BMFont text)
// A text's "font" names a font item of its package (or "ui://Other/Item"), or a family.
// Item addresses: "ui://<package>/<item>". docs/ui-packages.md lists every property.
// Numbers must fit what they set (whole numbers a 32-bit int, others a float); views are
// bounded in depth and objects (MAX_NESTING_DEPTH, MAX_VIEW_OBJECTS), checked in time linear in
// the description.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/GObject.h"
#include "ui/NTexture.h"

namespace vandra::engine::archive {
class Bundle;
}
namespace vandra::render {
class BitmapFont;
}

namespace vandra::ui {

class UIPackage;

class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PackageItemType { Image, Component, Font };

struct PackageItem {
    UIPackage* owner = nullptr;
    PackageItemType type = PackageItemType::Component;
    std::string name;
    ObjectKind kind = ObjectKind::Component;
    std::string file;         // images: the file inside the package source
    NTexture::Slice9 slice9;  // images: how they stretch ("slice9", "tile")
    bool tiled = false;
    // What building one makes, found when the package was added: levels of nesting (the
    // item itself is level 1) and objects, list items included.
    int depth = 1;
    uint64_t objects = 1;
    float width = 0, height = 0;
    // Fonts: the family of a TrueType/OpenType file, or the glyphs of a bitmap font.
    std::string fontFamily;
    std::shared_ptr<render::BitmapFont> bitmapFont;
};

class UIPackage {
public:
    // Bounds on what one view may make: how deep its objects nest (the view itself is level
    // 1) and how many objects building it makes, list items included. A package whose views
    // go beyond them is refused.
    static constexpr int MAX_NESTING_DEPTH = 64;
    static constexpr uint64_t MAX_VIEW_OBJECTS = 20000;
    // Font files one package may ship (each bounded by render::FontRegistry::kMaxFontBytes).
    static constexpr int MAX_PACKAGE_FONTS = 32;

    // Reads a file of the package's source by its path relative to the package; none if absent.
    using FileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;

    ~UIPackage();

    // Adds the package whose description is `<path>.json` (its files sit beside it). Returns the
    // package already added under the same name, if any. Throws PackageError.
    static UIPackage* AddPackage(const std::string& path);
    // Adds a package from a description text and a reader of its files (a bundle's entries).
    static UIPackage* AddPackage(const std::string& description, FileReader reader, const std::string& source);
    // Adds the package held by an engine resource bundle: its first asset of type "uipackage"
    // is the description; the files it names are entries beside it in the bundle.
    static UIPackage* AddPackage(const std::shared_ptr<engine::archive::Bundle>& bundle);
    // Checks a description without adding it, and decodes every picture it names; throws
    // PackageError (unknown properties and pictures that cannot be decoded included).
    static void Check(const std::string& description, const FileReader& reader, const std::string& source);
    static UIPackage* GetByName(const std::string& name);
    // Removes the package and disposes every texture it loaded.
    static void RemovePackage(const std::string& name);
    static void RemoveAllPackages();
    static std::vector<std::string> PackageNames();

    static bool IsPackageURL(const std::string& url) { return url.rfind("ui://", 0) == 0; }
    // "ui://<package>/<item>" when the package holds the item; "" otherwise.
    static std::string GetItemURL(const std::string& packageName, const std::string& itemName);
    static const PackageItem* GetItemByURL(const std::string& url);
    static GObjectPtr CreateObject(const std::string& packageName, const std::string& itemName);
    static GObjectPtr CreateObjectFromURL(const std::string& url);
    // The bitmap font at "ui://<package>/<item>" with its pages decoded (under the package's
    // pixel budget; a page that cannot be decoded draws nothing); null when there is none.
    static std::shared_ptr<const render::BitmapFont> GetBitmapFont(const std::string& url);

    // Decodes picture bytes (PNG or JPEG) into a texture: the drawing layer's decoder unless
    // replaced. Null for bytes it refuses, with the reason in `error`.
    static std::function<NTexturePtr(const std::vector<uint8_t>& bytes, const std::string& name, std::string* error)>
        decodeImage;
    // Pixels the decoded pictures of one package may hold together, unless the setting
    // "ui.package_pixel_budget" says otherwise (256 MiB of ARGB: four 4096x4096 atlases).
    static constexpr long long kDefaultPixelBudget = 64ll << 20;

    const std::string& name() const { return name_; }
    const std::string& source() const { return source_; }
    const PackageItem* GetItem(const std::string& itemName) const;
    std::vector<std::string> ItemNames() const;
    GObjectPtr CreateObject(const std::string& itemName);
    // The texture of an image item, decoded on first use; null when it cannot be decoded or
    // would pass the package's pixel budget (logged once as an error naming the item's file).
    NTexturePtr GetTexture(const std::string& imageName);

    struct Impl;

private:
    UIPackage() = default;
    // Reads and checks a description; `decodePictures` also decodes every picture it names
    // (a check does; adding a package decodes them when first shown).
    static std::unique_ptr<UIPackage> Load(const std::string& description, FileReader reader, const std::string& source,
                                           bool decodePictures = false);
    std::string name_;
    std::string source_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vandra::ui
