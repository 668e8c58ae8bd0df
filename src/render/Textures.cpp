/*
 * Keeps decoded pictures in a map from name to shared image, one store per runtime; AddBundle
 * fills it through Add, and Find hands out the same shared image to each caller.
 */
#include "render/Textures.h"

#include "engine/archive/Asset.h"
#include "engine/archive/Bundle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace vandra::render {

Textures& Textures::Of(engine::Runtime& runtime) { return runtime.Singleton<Textures>(); }

void Textures::Add(const std::string& name, std::shared_ptr<Image> image) {
    // An image added under a second name keeps its first one, since only an empty name is filled
    // in. A repeated key replaces the earlier entry.
    if (image && image->name.empty()) image->name = name;
    images_[name] = std::move(image);
}

std::shared_ptr<Image> Textures::Find(const std::string& name) const {
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : it->second;
}

int Textures::AddBundle(engine::archive::Bundle& bundle) {
    int added = 0;
    for (const auto& info : bundle.assets()) {
        if (info.type != engine::archive::AssetType::Texture) continue;
        try {
            auto asset = bundle.LoadAsset(info.name, engine::archive::AssetType::Texture);
            const std::string& bytes = asset->bytes();
            std::string error;
            auto image = Image::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error);
            if (!image) {
                engine::Log::Error("texture " + info.name + " of bundle " + bundle.name() +
                                   " does not decode: " + error);
                continue;
            }
            // Counts successful decodes, not distinct names: two assets with one name add 2 but
            // leave one entry.
            Add(info.name, std::move(image));
            ++added;
        } catch (const std::exception& e) {
            engine::Log::Error("texture " + info.name + " of bundle " + bundle.name() + ": " + e.what());
        }
    }
    return added;
}

}  // namespace vandra::render
