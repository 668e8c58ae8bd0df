#pragma once
// The loader class of the shell: external pictures come from icon bundles through the icon
// manager, shared between loaders and counted.
#include <string>

#include "ui/GLoader.h"

namespace vandra::uibridge {

class MyNewGLoader : public ui::GLoader {
public:
    ~MyNewGLoader() override;
    void OnLoadSuccess(const ui::NTexturePtr& texture);
    void OnLoadFail(const std::string& error);
    // A disposed loader's queued icon requests go with it.
    void Dispose() override;

protected:
    void LoadExternal() override;
    void FreeExternal(const ui::NTexturePtr& texture) override;
};

}  // namespace vandra::uibridge
