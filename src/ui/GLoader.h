#pragma once
// Shows what an address names: a package item ("ui://Package/Item": an image, or a
// component made from it) or an external picture. External pictures go through two hooks
// that a loader class of one's own overrides (see UIObjectFactory::SetLoaderExtension):
// LoadExternal fetches the picture for url() and answers with OnExternalLoadSuccess or
// OnExternalLoadFailed; FreeExternal is called when the loader lets such a picture go (new
// address, cleared content, disposal).
#include <functional>
#include <string>

#include "ui/GImage.h"

namespace vandra::ui {

enum class LoaderFill { None, Scale, ScaleFree };

class GLoader : public GObject {
public:
    ~GLoader() override;
    ObjectKind kind() const override { return ObjectKind::Loader; }

    const std::string& url() const { return url_; }
    void SetURL(const std::string& url);
    std::string icon() const override { return url_; }
    void SetIcon(const std::string& icon) override { SetURL(icon); }

    const NTexturePtr& texture() const { return texture_; }
    // A texture set by code (not counted as external).
    void SetTexture(NTexturePtr texture);
    // The component shown when the address names a package component.
    const GObjectPtr& component() const { return component_; }
    bool externalContent() const { return external_; }
    bool loadFailed() const { return failed_; }

    engine::Color color() const override { return color_; }
    void SetColor(const engine::Color& c) override;
    LoaderFill fill = LoaderFill::Scale;
    bool autoSize = false;
    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;

    void Dispose() override;

    // Where the toolkit's own loader takes external pictures from; by default picture files
    // (a path or a "file://" address).
    static std::function<NTexturePtr(const std::string& url, std::string* error)> defaultExternalSource;

protected:
    virtual void LoadExternal();
    virtual void FreeExternal(const NTexturePtr& texture);

public:
    // The answers to LoadExternal.
    void OnExternalLoadSuccess(const NTexturePtr& texture);
    void OnExternalLoadFailed();

private:
    void LoadContent();
    void ClearContent();

    std::string url_;
    NTexturePtr texture_;
    GObjectPtr component_;
    bool external_ = false;
    bool failed_ = false;
    engine::Color color_{1, 1, 1, 1};
};

}  // namespace vandra::ui
