#include <map>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "render/Image.h"
#include "ui/GLoader.h"
#include "ui/UIObjectFactory.h"

namespace {

// A loader class of one's own: external pictures come from a shared cache with use counts.
struct Cache {
    std::map<std::string, vandra::ui::NTexturePtr> pictures;
    std::vector<std::string> requests;
    std::vector<std::pair<vandra::ui::GLoader*, std::string>> pending;  // answered later
};

class CountingLoader : public vandra::ui::GLoader {
public:
    explicit CountingLoader(Cache& cache) : cache_(cache) {}
    int freed = 0;

protected:
    void LoadExternal() override {
        cache_.requests.push_back(url());
        cache_.pending.push_back({this, url()});
    }
    void FreeExternal(const vandra::ui::NTexturePtr& texture) override {
        ++freed;
        texture->ReleaseRef();
    }

private:
    Cache& cache_;
};

// Answers every pending request, as an icon manager would a frame later.
void Deliver(Cache& cache) {
    auto pending = std::move(cache.pending);
    cache.pending.clear();
    for (auto& [loader, url] : pending) {
        auto& t = cache.pictures[url];
        if (!t) t = vandra::ui::NTexture::Create(vandra::render::Image::Create(8, 8));
        t->AddRef();
        loader->OnExternalLoadSuccess(t);
    }
}

TEST_F(UiTest, ALoaderExtensionMakesEveryLaterLoaderAndSeesExternalPicturesGo) {
    auto before = vandra::ui::UIObjectFactory::NewLoader();  // made before the extension: the toolkit's own
    Cache cache;
    vandra::ui::UIObjectFactory::SetLoaderExtension([&cache] { return std::make_shared<CountingLoader>(cache); });
    dir.Write("Icons/Icons.json", R"({"name": "Icons", "components": [ { "name": "V", "children": [
        { "name": "a", "kind": "loader", "width": 50, "height": 50, "url": "icon/sword" },
        { "name": "b", "kind": "loader", "width": 50, "height": 50, "url": "icon/sword" } ] } ]})");
    vandra::ui::UIPackage::AddPackage(dir / "Icons/Icons");
    auto view = std::dynamic_pointer_cast<vandra::ui::GComponent>(vandra::ui::UIPackage::CreateObject("Icons", "V"));
    auto* a = dynamic_cast<CountingLoader*>(view->GetChild("a"));
    auto* b = dynamic_cast<CountingLoader*>(view->GetChild("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dynamic_cast<CountingLoader*>(before.get()), nullptr);
    EXPECT_EQ(cache.requests, (std::vector<std::string>{"icon/sword", "icon/sword"}));

    Deliver(cache);
    vandra::ui::NTexturePtr sword = cache.pictures["icon/sword"];
    EXPECT_EQ(a->texture(), sword);
    EXPECT_EQ(b->texture(), sword);
    EXPECT_EQ(sword->refCount, 2);

    // A new address lets the old picture go; so does clearing it and disposing the loader.
    a->SetURL("icon/shield");
    EXPECT_EQ(sword->refCount, 1);
    EXPECT_EQ(a->texture(), nullptr);
    Deliver(cache);
    b->SetURL("");
    EXPECT_EQ(sword->refCount, 0);
    vandra::ui::GObjectPtr keepA = a->shared_from_this();  // its parent lets it go on disposal
    a->Dispose();
    EXPECT_EQ(cache.pictures["icon/shield"]->refCount, 0);
    EXPECT_EQ(a->freed, 2);

    // Package addresses are the toolkit's own business: the loader shows a new instance of the
    // component (whose own loaders ask for their pictures), and loads nothing external itself.
    cache.requests.clear();
    b->SetURL("ui://Icons/V");
    EXPECT_EQ(cache.requests.size(), 2u);
    EXPECT_NE(b->component(), nullptr);
    EXPECT_FALSE(b->externalContent());
}

}  // namespace
