/*
 * Checks named pools that hold ready-made copies of a scene object, hand them out and take them
 * back. The fixture sets up one manager and one original with a copyable component, a component
 * that is not copied and a child, so a copy can be compared with it part by part. Idle copies sit
 * inactive under a root object below the manager; handing one out activates it. The tests cover
 * running dry, wrong names, a replaced pool and idle copies that get destroyed, and one calls
 * Instantiate directly to check the copying itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "uibridge/ObjectPoolManager.h"

namespace {

using vandra::engine::SceneObject;
using vandra::uibridge::ObjectPoolManager;

// A component that copies itself, to show that pooled objects are full copies.
struct Badge : vandra::engine::Component {
    explicit Badge(int n = 0) : number(n) {}
    std::shared_ptr<vandra::engine::Component> Clone() const override { return std::make_shared<Badge>(number); }
    void Awake() override { ++woken; }
    int number;
    // Clone passes on number alone, so this starts at 0 in a copy, and a value of 1 there means
    // the copy itself was woken exactly once.
    int woken = 0;
};

// Not copyable: a copy of its object goes without it.
struct Local : vandra::engine::Component {};

// The manager and the original belong to the runtime; the two pointers are valid as long as rt
// lives and the objects are not destroyed.
class ObjectPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pools = &rt.CreateObject("GameManager").AddComponent<ObjectPoolManager>();
        prefab = &rt.CreateObject("Coin");
        prefab->tag = "Loot";
        prefab->localScale = {2, 2, 2};
        prefab->AddComponent<Badge>(7);
        prefab->AddComponent<Local>();
        rt.CreateObject("Shine", prefab);
    }

    vandra::engine::Runtime rt;
    ObjectPoolManager* pools = nullptr;
    SceneObject* prefab = nullptr;
};

TEST_F(ObjectPoolTest, APoolHoldsHiddenCopiesAndHandsOutTheLastMadeFirst) {
    auto pool = pools->CreatePool("coins", 3, 10, *prefab);
    SceneObject& root = pools->PoolRootObject();
    EXPECT_EQ(root.name(), "ObjectPool");
    EXPECT_EQ(root.parent(), &pools->gameObject());
    ASSERT_EQ(root.children().size(), 3u);
    for (auto& copy : root.children()) {
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->tag, "Loot");
        EXPECT_EQ(copy->localScale.x, 2);
        ASSERT_NE(copy->GetComponent<Badge>(), nullptr);
        EXPECT_EQ(copy->GetComponent<Badge>()->number, 7);
        EXPECT_EQ(copy->GetComponent<Badge>()->woken, 1);
        EXPECT_EQ(copy->GetComponent<Local>(), nullptr);
        EXPECT_NE(copy->FindChild("Shine"), nullptr);
    }
    // The copies are noted in the order they were made, and the loop then expects them back from
    // index 2 down to 0.
    SceneObject* made[3] = {root.children()[0].get(), root.children()[1].get(), root.children()[2].get()};
    for (int i = 2; i >= 0; --i) {
        SceneObject* got = pools->Get("coins");
        EXPECT_EQ(got, made[i]);
        EXPECT_TRUE(got->activeSelf());
    }
    // With all three copies handed out, poolSize is still 3: it is the size the pool was made
    // with, not the number left in it.
    EXPECT_EQ(pool->poolSize, 3);
    EXPECT_EQ(pool->maxSize, 10);
}

// The copy is moved out of the pool's root before it is released, so Release has to hide it and
// also put it back under the root. The last one returned is the next one handed out.
TEST_F(ObjectPoolTest, ReleaseThenGetReturnsTheSameObject) {
    pools->CreatePool("coins", 2, 2, *prefab);
    SceneObject* a = pools->Get("coins");
    a->SetParent(nullptr);  // out in the scene
    pools->Release("coins", *a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(a->parent(), &pools->PoolRootObject());
    EXPECT_EQ(pools->Get("coins"), a);
}

// The maximum of 5 does not let a pool made with one copy grow. The second Get logs a warning and
// throws, and the root still has its single child, as Get does not move a copy out from under it.
TEST_F(ObjectPoolTest, AnEmptyPoolFailsWithoutGrowing) {
    vandra::engine::LogCapture log;
    auto pool = pools->CreatePool("coins", 1, 5, *prefab);
    pools->Get("coins");
    EXPECT_THROW(pools->Get("coins"), std::runtime_error);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Warning, "No object available & cannot grow pool: coins"));
    EXPECT_EQ(pools->PoolRootObject().children().size(), 1u);
    EXPECT_EQ(pool->AvailableCount(), 0u);
}

// A wrong name is answered differently from an empty pool: Get logs an error and returns null
// instead of throwing. Both ways of returning a copy under a wrong name only log, and leave the
// copy as it was.
TEST_F(ObjectPoolTest, UnknownAndWrongPoolNames) {
    vandra::engine::LogCapture log;
    auto pool = pools->CreatePool("coins", 1, 1, *prefab);
    EXPECT_EQ(pools->Get("gems"), nullptr);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "Invalid pool name specified: gems"));
    SceneObject* coin = pools->Get("coins");
    pools->Release("gems", *coin);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Warning, "No pool available with name: gems"));
    pool->ReturnObjectToPool("gems", *coin);
    EXPECT_TRUE(log.Contains(vandra::engine::LogLevel::Error, "Trying to add object to incorrect pool coins "));
    EXPECT_TRUE(coin->activeSelf());  // stays out, shown
    EXPECT_EQ(pool->AvailableCount(), 0u);
}

TEST_F(ObjectPoolTest, ASecondPoolOfOneNameReplacesTheFirst) {
    auto first = pools->CreatePool("coins", 2, 2, *prefab);
    auto second = pools->CreatePool("coins", 1, 1, *prefab);
    EXPECT_EQ(pools->GetPool("coins"), second);
    EXPECT_EQ(pools->GetPool("none"), nullptr);
    // Two copies from the first pool and one from the second. The name now leads only to the
    // second pool, so its next Get but one throws although two idle copies are still there.
    EXPECT_EQ(pools->PoolRootObject().children().size(), 3u);  // the first pool's copies stay
    pools->Get("coins");
    EXPECT_THROW(pools->Get("coins"), std::runtime_error);
}

// Regression: a copy made inside its own original's tree once copied itself without end.
TEST_F(ObjectPoolTest, ACopyMadeInsideItsOriginalCopiesOnlyWhatWasThere) {
    SceneObject& shine = *prefab->FindChild("Shine");
    for (SceneObject* parent : {prefab, &shine}) {
        SCOPED_TRACE(parent->name());
        const size_t before = parent->children().size();
        SceneObject& copy = rt.Instantiate(*prefab, parent);
        EXPECT_EQ(copy.name(), "Coin(Clone)");
        EXPECT_EQ(copy.parent(), parent);
        EXPECT_EQ(parent->children().size(), before + 1);
        ASSERT_EQ(copy.children().size(), 1u);
        EXPECT_EQ(copy.children()[0]->name(), "Shine");
        ASSERT_NE(copy.GetComponent<Badge>(), nullptr);
        EXPECT_EQ(copy.GetComponent<Badge>()->number, 7);
        // The next round expects a copy with one child, so this copy must be gone from the
        // original by then, or it would be copied along with Shine.
        rt.DestroyImmediate(copy);
    }
}

TEST_F(ObjectPoolTest, ACopyDestroyedWhileIdleIsPassedOver) {
    pools->CreatePool("coins", 2, 2, *prefab);
    // The last copy made is the one Get would hand out first, so destroying it makes the pool meet
    // a dead entry at once. Afterwards top is only compared, not read through.
    SceneObject* top = pools->PoolRootObject().children().back().get();
    rt.DestroyImmediate(*top);
    SceneObject* got = pools->Get("coins");
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, top);
}

}  // namespace
