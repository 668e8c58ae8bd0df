#pragma once
// Textures by name for scene objects made from templates: a renderer's "texture" field names
// one. Whoever loads pictures (a bundle's texture assets, a test) adds them here; a name that
// is not known resolves to null (the renderer then draws the missing-texture placeholder and
// logs once).
#include <map>
#include <memory>
#include <string>

#include "render/Image.h"

namespace vandra::engine::archive {
class Bundle;
}
namespace vandra::engine {
class Runtime;
}

namespace vandra::render {

class Textures {
public:
    static Textures& Of(engine::Runtime& runtime);

    void Add(const std::string& name, std::shared_ptr<Image> image);
    std::shared_ptr<Image> Find(const std::string& name) const;
    // Decodes every texture asset of a bundle and adds it under its asset name. Pictures
    // that do not decode are logged and skipped. Returns how many were added.
    int AddBundle(engine::archive::Bundle& bundle);

private:
    std::map<std::string, std::shared_ptr<Image>> images_;
};

}  // namespace vandra::render
