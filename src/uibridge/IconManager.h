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

#include "engine/Component.h"
#include "engine/Task.h"
#include "ui/NTexture.h"

namespace vandra::engine::archive {
class Bundle;
}

namespace vandra::uibridge {

using LoadCompleteCallback = std::function<void(const ui::NTexturePtr&)>;
using LoadErrorCallback = std::function<void(const std::string&)>;

struct LoadItem {
    std::string url;
    LoadCompleteCallback onSuccess;
    LoadErrorCallback onFail;
};

class IconManager : public engine::Component {
public:
    static IconManager* mInst;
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
    void OnDestroy() override;

    void LoadIcon(const std::string& url, LoadCompleteCallback onSuccess, LoadErrorCallback onFail);
    void UnloadSingleIcon(const std::string& url);
    void UnloadIcon();

    // The icon bundle files of an address, in the order they are tried.
    std::vector<std::string> BundleLocations(const std::string& url) const;
    // Every POOL_CHECK_TIME seconds: while more than MAX_POOL_SIZE icons are pooled, idle
    // ones (use count 0) are let go, each with its bundle.
    void ReleaseIdle();

private:
    engine::Task LoadTask();
    void ReadNameList();
    void Free(const std::string& url);
    engine::TaskId task_ = 0;
};

}  // namespace vandra::uibridge
