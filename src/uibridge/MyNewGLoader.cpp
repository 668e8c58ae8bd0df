#include "uibridge/MyNewGLoader.h"

#include "engine/Log.h"
#include "uibridge/IconManager.h"

namespace vandra::uibridge {

void MyNewGLoader::LoadExternal() {
    if (!IconManager::mInst) {
        OnLoadFail("no icon manager");
        return;
    }
    // The loader may be gone when the answer comes: the callbacks hold it weakly.
    std::weak_ptr<GObject> self = weak_from_this();
    IconManager::mInst->LoadIcon(
        url(),
        [self](const ui::NTexturePtr& texture) {
            if (auto me = std::static_pointer_cast<MyNewGLoader>(self.lock()); me && !me->isDisposed())
                me->OnLoadSuccess(texture);
        },
        [self](const std::string& error) {
            if (auto me = std::static_pointer_cast<MyNewGLoader>(self.lock()); me && !me->isDisposed())
                me->OnLoadFail(error);
        });
}

void MyNewGLoader::FreeExternal(const ui::NTexturePtr& texture) {
    if (texture) texture->ReleaseRef();
}

void MyNewGLoader::OnLoadSuccess(const ui::NTexturePtr& texture) {
    if (url().empty()) return;
    try {
        OnExternalLoadSuccess(texture);
    } catch (...) {
        // a picture that cannot be shown changes nothing
    }
}

void MyNewGLoader::OnLoadFail(const std::string& error) {
    engine::Log::Error("<color=#FF0000>加载资源失败 --> " + url() + "  错误信息 --> " + error + "</color>");
    OnExternalLoadFailed();
}

}  // namespace vandra::uibridge
