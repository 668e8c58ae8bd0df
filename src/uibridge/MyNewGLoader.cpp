#include "uibridge/MyNewGLoader.h"

#include "engine/Log.h"
#include "uibridge/IconManager.h"

namespace vandra::uibridge {

void MyNewGLoader::LoadExternal() {
    if (!IconManager::mInst) {
        OnLoadFail("no icon manager");
        return;
    }
    // The loader may be gone when the answer comes: the callbacks hold it weakly, and a
    // loader that went (or was disposed) is not served at all.
    std::weak_ptr<GObject> self = weak_from_this();
    auto alive = [self]() -> std::shared_ptr<MyNewGLoader> {
        auto me = std::static_pointer_cast<MyNewGLoader>(self.lock());
        return me && !me->isDisposed() ? me : nullptr;
    };
    IconManager::mInst->LoadIcon(
        url(),
        [alive](const ui::NTexturePtr& texture) {
            if (auto me = alive()) me->OnLoadSuccess(texture);
        },
        [alive](const std::string& error) {
            if (auto me = alive()) me->OnLoadFail(error);
        },
        this, [alive] { return alive() != nullptr; });
}

MyNewGLoader::~MyNewGLoader() {
    if (IconManager::mInst) IconManager::mInst->CancelLoads(this);
}

void MyNewGLoader::Dispose() {
    if (IconManager::mInst) IconManager::mInst->CancelLoads(this);
    GLoader::Dispose();
}

void MyNewGLoader::FreeExternal(const ui::NTexturePtr& texture) {
    if (!texture) return;
    texture->ReleaseRef();
    if (IconManager::mInst) IconManager::mInst->RemoveViewer(texture.get(), this);
}

void MyNewGLoader::OnLoadSuccess(const ui::NTexturePtr& texture) {
    if (url().empty()) return;
    try {
        OnExternalLoadSuccess(texture);
    } catch (...) {
        // a picture that cannot be shown changes nothing
        return;
    }
    if (IconManager::mInst && this->texture() == texture)
        IconManager::mInst->AddViewer(texture, std::static_pointer_cast<GLoader>(shared_from_this()));
}

void MyNewGLoader::OnLoadFail(const std::string& error) {
    engine::Log::Error("<color=#FF0000>加载资源失败 --> " + url() + "  错误信息 --> " + error + "</color>");
    OnExternalLoadFailed();
}

}  // namespace vandra::uibridge
