#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Events.h"
#include "engine/Runtime.h"

using namespace vandra::core;

namespace {

struct Listener {
    std::string name;
    std::vector<std::string>* calls;
    std::function<void()> extra;
    void On(const std::any&) {
        calls->push_back(name);
        if (extra) extra();
    }
    // Builds a new callback on each call, yet the bus treats them as equal because object and
    // method are the same. That is how a later cb() removes what an earlier one added.
    GameEventCallBack cb() { return GameEventCallBack(this, &Listener::On); }
};

class EventsTest : public ::testing::Test {
protected:
    vandra::engine::Runtime rt;
    Events& bus = rt.CreateObject("Game").AddComponent<Events>();
    std::vector<std::string> calls;
    Listener a{"A", &calls, {}}, b{"B", &calls, {}}, c{"C", &calls, {}};
};

}  // namespace

TEST_F(EventsTest, NewestListenerFirstAndDuplicatesIgnored) {
    EXPECT_EQ(Events::msInst, &bus);
    EXPECT_EQ(bus.ListPool().size(), 50u);
    bus.AddEventListener("X", a.cb());
    bus.AddEventListener("X", b.cb());
    bus.AddEventListener("X", c.cb());
    bus.AddEventListener("X", a.cb(), &b);  // same listener again: ignored, first owner stays
    bus.DispatchEvent("X", 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B", "A"}));
    // Had the repeated registration replaced the owner, this would remove a and leave two calls.
    bus.RemoveEventListener(&b);  // a was not registered with owner b
    calls.clear();
    bus.DispatchEvent("X");
    EXPECT_EQ(calls.size(), 3u);
    bus.DispatchEvent("nobody");
}

TEST_F(EventsTest, PayloadReachesListeners) {
    int got = 0;
    bus.AddEventListener("N", GameEventCallBack(this, &got, [&](const std::any& p) { got = std::any_cast<int>(p); }));
    bus.DispatchEvent("N", 42);
    EXPECT_EQ(got, 42);
    // The null function does not matter: the callback is matched by its two pointers.
    bus.RemoveEventListener("N", GameEventCallBack(this, &got, nullptr));  // same identity
    // When the last listener goes, its name leaves the map too.
    EXPECT_EQ(bus.GameEvent2Listeners().count("N"), 0u);
}

TEST_F(EventsTest, AListenerRemovingItselfDuringDispatch) {
    // Removing b while it runs must not make the dispatch skip a, which comes next.
    b.extra = [&] { bus.RemoveEventListener("X", b.cb()); };
    bus.AddEventListener("X", a.cb());
    bus.AddEventListener("X", b.cb());
    bus.AddEventListener("X", c.cb());
    bus.DispatchEvent("X");
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B", "A"}));

    // The only listener: the name goes and its list returns to the pool mid-dispatch.
    calls.clear();
    a.extra = [&] { bus.RemoveEventListener("Y", a.cb()); };
    bus.AddEventListener("Y", a.cb());
    bus.DispatchEvent("Y");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    EXPECT_EQ(bus.GameEvent2Listeners().count("Y"), 0u);
}

TEST_F(EventsTest, RemovingLowerListenersDuringDispatchNeverCallsPastTheEnd) {
    // c is called first and removes the two that are still waiting, so neither may be called in
    // this same dispatch.
    c.extra = [&] {
        bus.RemoveEventListener("X", a.cb());
        bus.RemoveEventListener("X", b.cb());
    };
    bus.AddEventListener("X", a.cb());
    bus.AddEventListener("X", b.cb());
    bus.AddEventListener("X", c.cb());
    bus.DispatchEvent("X");
    EXPECT_EQ(calls, (std::vector<std::string>{"C"}));
}

TEST_F(EventsTest, ListenersAddedDuringDispatchWaitForTheNextOne) {
    a.extra = [&] { bus.AddEventListener("X", b.cb()); };
    bus.AddEventListener("X", a.cb());
    bus.DispatchEvent("X");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    calls.clear();
    // a adds b once more here, which is ignored as a duplicate; b now comes first because it is
    // newer.
    bus.DispatchEvent("X");
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));
}

TEST_F(EventsTest, RemovingAnOwnerTakesItsListenersUnderEveryName) {
    // Only the addresses serve as owners; the values are not used.
    int owner1 = 0, owner2 = 0;
    bus.AddEventListener("X", a.cb(), &owner1);
    bus.AddEventListener("Y", b.cb(), &owner1);
    bus.AddEventListener("Y", c.cb());
    bus.AddEventListener("Z", c.cb(), &owner2);
    bus.RemoveEventListener(&owner1);
    EXPECT_EQ(bus.GameEvent2Listeners().count("X"), 0u);
    bus.DispatchEvent("Y");
    bus.DispatchEvent("Z");
    // Y still has c, which was added without an owner, and Z has c under the other owner.
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "C"}));
    // A null owner removes nothing, not even the listener that was added without one.
    bus.RemoveEventListener(nullptr);
    EXPECT_EQ(bus.GameEvent2Listeners().size(), 2u);
}

TEST_F(EventsTest, PoolsAreReusedOldestFirst) {
    bus.AddEventListener("X", a.cb());
    EUnitList* list = bus.GameEvent2Listeners().at("X");
    bus.RemoveEventListener("X", a.cb());
    EXPECT_EQ(bus.ListPool().back(), list);  // the last element of the pool
    EXPECT_EQ(bus.EUnitPool().size(), 1u);
    EUnit* unit = bus.EUnitPool().front();
    // A record is cleared before it is pooled, so it no longer holds on to its old callback.
    EXPECT_EQ(unit->hashcode, 0u);
    EXPECT_FALSE(unit->callback);
    bus.AddEventListener("Y", b.cb());  // reuses the pooled unit
    EXPECT_EQ(bus.GameEvent2Listeners().at("Y")->front(), unit);
    EXPECT_TRUE(bus.EUnitPool().empty());

    // Fifty-one names: the pool runs dry and a new list is made.
    std::vector<std::unique_ptr<Listener>> many;
    for (int i = 0; i < 51; ++i) {
        // Each listener is allocated on its own because the callback keeps its address, which must
        // not change when the vector grows.
        many.push_back(std::make_unique<Listener>(Listener{"n", &calls, {}}));
        bus.AddEventListener("name" + std::to_string(i), many.back()->cb());
    }
    EXPECT_TRUE(bus.ListPool().empty());
    // Y holds one of the 50 lists, leaving 49. The 51 new names use those and need two more, and
    // with Y there are 52 names.
    EXPECT_EQ(bus.GameEvent2Listeners().size(), 52u);
}

TEST_F(EventsTest, AFailingListenerEndsTheDispatch) {
    b.extra = [] { throw std::runtime_error("listener failed"); };
    bus.AddEventListener("X", a.cb());
    bus.AddEventListener("X", b.cb());
    bus.AddEventListener("X", c.cb());
    EXPECT_THROW(bus.DispatchEvent("X"), std::runtime_error);
    // On records the name before running the extra step, so B is there although it threw; a is not
    // reached, and the exception goes to the caller of DispatchEvent.
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B"}));
}

TEST_F(EventsTest, OwnerTagsAreDistinctNonZeroAndStable) {
    int x = 0, y = 0;
    EXPECT_NE(Events::OwnerHash(&x), 0u);
    EXPECT_NE(Events::OwnerHash(&x), Events::OwnerHash(&y));
    EXPECT_EQ(Events::OwnerHash(&x), Events::OwnerHash(&x));
}
