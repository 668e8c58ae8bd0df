#pragma once
// Images that UI loaders show from outside the UI packages, each in an icon bundle of its own
// named after the image's address ("<address>.assetbundles"). Requests queue up and are served
// one per frame; a loaded image stays pooled under its address, so later requests get the same
// texture, with a use count the loaders keep.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Instance.h"
#include "engine/Component.h"
#include "engine/Task.h"
#include "ui/NTexture.h"

namespace vandra::engine::archive {
class Bundle;
}
namespace vandra::ui {
class GLoader;
}

namespace vandra::uibridge {

using LoadCompleteCallback = std::function<void(const ui::NTexturePtr&)>;
using LoadErrorCallback = std::function<void(const std::string&)>;

struct LoadItem {
    std::string url;
    LoadCompleteCallback onSuccess;
    LoadErrorCallback onFail;
    // Who asked (a loader), so that its requests go with it (CancelLoads); null for others.
    const void* owner = nullptr;
    // False once the asker no longer wants the icon (a disposed loader): nothing is delivered
    // and nothing counted for it. Empty: always wanted.
    std::function<bool()> wanted;
};

class IconManager : public engine::Component {
public:
    static inline engine::Instance<IconManager> mInst;
    static constexpr int MAX_POOL_SIZE = 10;
    static constexpr int POOL_CHECK_TIME = 30;

    bool started = false;
    std::map<std::string, ui::NTexturePtr> pool;
    std::deque<LoadItem> items;
    std::map<std::string, std::shared_ptr<engine::archive::Bundle>> assetBundleList;
    std::vector<std::string> streamAssestABNameList;
    bool isInitList = false;

    ~IconManager() override;
    void Awake() override;
    void Start() override;

    void LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail);
    void LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail, const void* owner,
                  std::function<bool()> wanted);
    void UnloadSingleIcon(const std::string& url);
    void UnloadIcon();

    // Drops the queued requests of `owner` (a loader going away).
    void CancelLoads(const void* owner);
    // The loaders that show a pooled texture: unloading the icon clears it from them, so it
    // leaves the screen at once.
    void AddViewer(const ui::NTexturePtr& texture, const std::shared_ptr<ui::GLoader>& loader);
    void RemoveViewer(const ui::NTexture* texture, const ui::GLoader* loader);

    // The icon bundle files of an address, in the order they are tried; none for an address
    // that would leave the bundle folders (".." parts, absolute paths).
    std::vector<std::string> BundleLocations(const std::string& url) const;
    // Every POOL_CHECK_TIME seconds: while more than MAX_POOL_SIZE icons are pooled, idle
    // ones (use count 0) are let go, each with its bundle.
    void ReleaseIdle();

private:
    engine::Task LoadTask();
    void ReadNameList();
    void Free(const std::string& url);
    // Calls a request's callback; a failing one (a script error) is logged and goes no further.
    template <class F>
    static bool Deliver(const LoadItem& item, F&& call);
    engine::TaskId task_ = 0;
    // Bumped by UnloadIcon: a load task of an earlier run stops at its next step, even when
    // it is the one that called UnloadIcon (from a callback).
    uint64_t run_ = 0;
    std::map<const ui::NTexture*, std::vector<std::weak_ptr<ui::GLoader>>> viewers_;
};

}  // namespace vandra::uibridge
