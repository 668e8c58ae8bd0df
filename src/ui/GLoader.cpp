/*
 * Turns an address into what the loader shows: a package image becomes a texture, any other
 * package item a component, and other addresses go to LoadExternal, which answers through the two
 * OnExternalLoad methods. ClearContent runs before a new address or texture is taken in. The
 * external_ flag marks a texture that has to pass through FreeExternal when it goes; package
 * textures and those set by code are simply released.
 */
#include "ui/GLoader.h"

#include "engine/Files.h"
#include "engine/Log.h"
#include "render/Image.h"
#include "ui/UIPackage.h"

namespace vandra::ui {

std::function<NTexturePtr(const std::string&, std::string*)> GLoader::defaultExternalSource;

GLoader::~GLoader() {
    // FreeExternal is virtual: a derived loader is already gone here, so only drop the texture.
    texture_.reset();
}

void GLoader::SetURL(const std::string& url) {
    if (url == url_) return;
    // Runs while url_ still holds the old address, so a FreeExternal override that reads url()
    // sees the one its picture came from.
    ClearContent();
    url_ = url;
    LoadContent();
    Invalidate();
}

void GLoader::SetTexture(NTexturePtr texture) {
    ClearContent();
    texture_ = std::move(texture);
    if (autoSize && texture_) SetSize(static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
    Invalidate();
}

void GLoader::SetColor(const engine::Color& c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
}

void GLoader::ClearContent() {
    failed_ = false;
    if (texture_ && external_) {
        // Moved out and unflagged first, so the hook finds a loader that has already let go, while
        // t keeps the picture alive until the hook returns.
        NTexturePtr t = std::move(texture_);
        external_ = false;
        FreeExternal(t);
    }
    texture_.reset();
    external_ = false;
    if (component_) {
        component_->Dispose();
        component_.reset();
    }
}

void GLoader::LoadContent() {
    if (url_.empty()) return;
    if (UIPackage::IsPackageURL(url_)) {
        const PackageItem* item = UIPackage::GetItemByURL(url_);
        if (!item) {
            failed_ = true;
            return;
        }
        if (item->type == PackageItemType::Image) {
            texture_ = item->owner->GetTexture(item->name);
            if (!texture_)
                failed_ = true;
            else if (autoSize)
                SetSize(static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
        } else {
            component_ = item->owner->CreateObject(item->name);
            if (component_ && autoSize) SetSize(component_->width(), component_->height());
        }
        return;
    }
    LoadExternal();
}

void GLoader::LoadExternal() {
    std::string error;
    NTexturePtr t;
    if (defaultExternalSource) {
        t = defaultExternalSource(url_, &error);
    } else {
        // A picture file: a path or a "file://" address. A missing one is reported where the
        // placeholder is drawn; a file that is there but refused says why here.
        std::string path = url_.rfind("file://", 0) == 0 ? url_.substr(7) : url_;
        t = NTexture::Create(render::Image::Load(path, &error));
        if (!t && engine::Files::IsFile(path))
            engine::Log::Error("loader: picture \"" + path + "\" cannot be decoded: " + error);
    }
    if (t)
        OnExternalLoadSuccess(t);
    else
        OnExternalLoadFailed();
}

void GLoader::FreeExternal(const NTexturePtr&) {}

void GLoader::OnExternalLoadSuccess(const NTexturePtr& texture) {
    if (isDisposed() || !texture) return;
    // Answering again with the texture already shown must not free it, hence the comparison.
    if (texture_ && external_ && texture_ != texture) FreeExternal(texture_);
    texture_ = texture;
    external_ = true;
    failed_ = false;
    if (autoSize) SetSize(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    Invalidate();
}

void GLoader::OnExternalLoadFailed() {
    failed_ = true;
    Invalidate();
}

void GLoader::Dispose() {
    if (isDisposed()) return;
    // Done while a derived loader is still whole, so its FreeExternal override is the one called.
    ClearContent();
    GObject::Dispose();
}

}  // namespace vandra::ui
