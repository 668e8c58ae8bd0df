#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Instance.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

using namespace vandra::engine;

namespace {

std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

class Recorder : public Component {
public:
    std::string id;
    explicit Recorder(std::string i = "r") : id(std::move(i)) {}
    void Awake() override { Trace(id + ".Awake"); }
    void OnEnable() override { Trace(id + ".OnEnable"); }
    void Start() override { Trace(id + ".Start"); }
    void Update() override { Trace(id + ".Update"); }
    void FixedUpdate() override { Trace(id + ".FixedUpdate"); }
    void LateUpdate() override { Trace(id + ".LateUpdate"); }
    void OnGUI() override { Trace(id + ".OnGUI"); }
    void OnDisable() override { Trace(id + ".OnDisable"); }
    void OnDestroy() override { Trace(id + ".OnDestroy"); }
};

class RuntimeTest : public ::testing::Test {
protected:
    Runtime rt;
    std::vector<std::string> trace;
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
};

Task Steps(std::string id) {
    Trace(id + ".task");
    co_await NextFrame{};
    Trace(id + ".task-next");
    co_await EndOfFrame{};
    Trace(id + ".task-eof");
}

class WithTask : public Recorder {
public:
    void Start() override {
        Recorder::Start();
        StartCoroutine(Steps(id));
        RegisterInvoke("Step", [this] { Trace(id + ".invoke"); });
        Invoke("Step", 0);
    }
};

}  // namespace

TEST_F(RuntimeTest, OneFrameRunsEveryStepInTheFixedOrder) {
    auto& o = rt.CreateObject("o");
    o.AddComponent<WithTask>();
    EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    trace.clear();
    rt.Tick(0.02);  // exactly one fixed step
    EXPECT_EQ(trace, (std::vector<std::string>{"r.FixedUpdate", "r.Start", "r.task", "r.Update", "r.invoke",
                                               "r.LateUpdate", "r.OnGUI"}));
    trace.clear();
    rt.Tick(0.02);
    EXPECT_EQ(trace, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.task-next", "r.LateUpdate", "r.OnGUI",
                                               "r.task-eof"}));
}

TEST_F(RuntimeTest, FixedStepsFollowGameTimeAndTimeScale) {
    auto& o = rt.CreateObject("o");
    o.AddComponent<Recorder>();
    auto fixedCount = [&] { return std::count(trace.begin(), trace.end(), "r.FixedUpdate"); };
    rt.Tick(0.05);  // 2 steps, 0.01 carried over
    EXPECT_EQ(fixedCount(), 2);
    rt.Tick(0.01);  // reaches 0.06: the third step
    EXPECT_EQ(fixedCount(), 3);
    rt.GetTime().timeScale = 0;
    rt.Tick(1.0);
    EXPECT_EQ(fixedCount(), 3);
    EXPECT_DOUBLE_EQ(rt.GetTime().unscaledTime, 1.06);
    EXPECT_DOUBLE_EQ(rt.GetTime().time, 0.06);
    EXPECT_EQ(rt.GetTime().frameCount, 3);
}

TEST_F(RuntimeTest, DestructionIsQueuedToTheEndOfTheFrame) {
    struct Killer : Component {
        Component* victim = nullptr;
        void Update() override {
            if (victim) runtime().Destroy(victim->gameObject());
            victim = nullptr;
        }
    };
    rt.GetTime().fixedDeltaTime = 1000;
    auto& a = rt.CreateObject("a");
    auto& b = rt.CreateObject("b");
    b.AddComponent<Recorder>("b");
    auto& k = a.AddComponent<Killer>();
    rt.Tick(0.01);
    trace.clear();
    k.victim = b.GetComponent<Recorder>();
    rt.Tick(0.01);
    // b still runs the rest of the frame, then goes.
    EXPECT_EQ(trace, (std::vector<std::string>{"b.Update", "b.LateUpdate", "b.OnGUI", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_EQ(rt.Find("b"), nullptr);
    trace.clear();
    rt.Tick(0.01);
    EXPECT_TRUE(trace.empty());
}

TEST_F(RuntimeTest, FindsObjectsByNameTagAndChildPath) {
    auto& root = rt.CreateObject("root");
    auto& child = rt.CreateObject("child", &root);
    auto& leaf = rt.CreateObject("leaf", &child);
    leaf.tag = "Player";
    EXPECT_EQ(rt.Find("leaf"), &leaf);
    EXPECT_EQ(rt.FindWithTag("Player"), &leaf);
    EXPECT_EQ(root.FindChild("child/leaf"), &leaf);
    EXPECT_EQ(root.FindChild("leaf"), nullptr);  // not a direct child
    child.SetActive(false);
    EXPECT_EQ(rt.Find("leaf"), nullptr);  // like the engine: active objects only
    EXPECT_EQ(root.FindChild("child/leaf"), &leaf);
    EXPECT_FALSE(leaf.activeInHierarchy());
}

TEST_F(RuntimeTest, InactiveObjectsSkipFrameStepsButDelayedCallsStillFire) {
    auto& o = rt.CreateObject("o");
    auto& r = o.AddComponent<Recorder>();
    int fired = 0;
    r.RegisterInvoke("Later", [&] { ++fired; });
    r.Invoke("Later", 0.5);
    o.SetActive(false);
    trace.clear();
    for (int i = 0; i < 10; ++i) rt.Tick(0.1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Update"), 0);
    o.SetActive(true);
    EXPECT_EQ(trace.back(), "r.OnEnable");
}

TEST_F(RuntimeTest, RepeatingAndCancelledDelayedCalls) {
    auto& c = rt.CreateObject("o").AddComponent<Recorder>();
    int ticks = 0, cancelled = 0;
    c.RegisterInvoke("Tick", [&] { ++ticks; });
    c.RegisterInvoke("Never", [&] { ++cancelled; });
    c.InvokeRepeating("Tick", 0.1, 0.1);
    c.Invoke("Never", 0.2);
    EXPECT_TRUE(c.IsInvoking("Never"));
    c.CancelInvoke("Never");
    EXPECT_FALSE(c.IsInvoking("Never"));
    for (int i = 0; i < 10; ++i) rt.Tick(0.1);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(cancelled, 0);
    c.CancelInvoke();
    rt.Tick(0.1);
    EXPECT_EQ(ticks, 10);
}

TEST_F(RuntimeTest, AFailingHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    LogCapture log;
    auto& o = rt.CreateObject("o");
    o.AddComponent<Thrower>();
    o.AddComponent<Recorder>();
    rt.Tick(0.01);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "r.Update"), trace.end());
}

TEST_F(RuntimeTest, ApplicationNotificationsReachEveryComponentAndShutdownTearsDown) {
    struct App : Component {
        std::vector<std::string>& out;
        explicit App(std::vector<std::string>& o) : out(o) {}
        void OnApplicationPause(bool p) override { out.push_back(p ? "pause" : "resume"); }
        void OnApplicationFocus(bool f) override { out.push_back(f ? "focus" : "blur"); }
        void OnApplicationQuit() override { out.push_back("quit"); }
        void OnDestroy() override { out.push_back("destroy"); }
    };
    rt.CreateObject("o").AddComponent<App>(trace);
    rt.NotifyPause(true);
    rt.NotifyFocus(false);
    rt.Shutdown();
    EXPECT_EQ(trace, (std::vector<std::string>{"pause", "blur", "quit", "destroy"}));
    EXPECT_TRUE(rt.roots().empty());
}

TEST_F(RuntimeTest, KeysPressedAreDownForOneFrameAndGuiDrawListIsReadable) {
    struct Hud : Component {
        int downs = 0;
        void Update() override { downs += runtime().GetInput().GetKeyDown(KeyCode::Escape); }
        void OnGUI() override { runtime().GetGui().Label({1, 2, 3, 4}, "hello"); }
    };
    auto& hud = rt.CreateObject("o").AddComponent<Hud>();
    rt.GetInput().PressKey(KeyCode::Escape);
    rt.Tick(0.01);
    rt.Tick(0.01);
    EXPECT_EQ(hud.downs, 1);
    ASSERT_EQ(rt.GetGui().DrawList().size(), 1u);
    EXPECT_EQ(rt.GetGui().DrawList()[0].text, "hello");
}

TEST_F(RuntimeTest, ASimulatedWallClockFollowsTheRuntimesTime) {
    rt.SetWallClock(std::make_shared<SimulatedWallClock>(rt.GetTime().realtimeSinceStartup, 1000, 500));
    rt.Tick(0.25);
    rt.GetTime().timeScale = 0;  // game time stops; the device clock does not
    rt.Tick(0.25);
    EXPECT_EQ(rt.GetWallClock().NowTicks(), 1000 + kTicksPerSecond / 2);
    EXPECT_EQ(rt.GetWallClock().UtcNowTicks(), 500 + kTicksPerSecond / 2);
}

namespace {
// Counts its object's enables, disables and destructions; copied along with its object.
struct Counts {
    int enables = 0, disables = 0, destroys = 0;
};
class Counter : public Component {
public:
    explicit Counter(Counts& c) : counts(&c) {}
    Counts* counts;
    void OnEnable() override { ++counts->enables; }
    void OnDisable() override { ++counts->disables; }
    void OnDestroy() override { ++counts->destroys; }
    std::shared_ptr<Component> Clone() const override { return std::make_shared<Counter>(*counts); }
};
}  // namespace

TEST_F(RuntimeTest, ActivityAndDestructionWalkParentsFirstSiblingsInOrder) {
    auto& a = rt.CreateObject("a");
    auto& b = rt.CreateObject("b", &a);
    auto& c = rt.CreateObject("c", &b);
    auto& d = rt.CreateObject("d", &a);
    auto& off = rt.CreateObject("off", &a);
    for (auto* o : {&a, &b, &c, &d, &off}) o->AddComponent<Recorder>(o->name());
    off.SetActive(false);
    trace.clear();
    a.SetActive(false);
    EXPECT_EQ(trace, (std::vector<std::string>{"a.OnDisable", "b.OnDisable", "c.OnDisable", "d.OnDisable"}));
    trace.clear();
    a.SetActive(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"a.OnEnable", "b.OnEnable", "c.OnEnable", "d.OnEnable"}));
    EXPECT_EQ(rt.Find("d"), &d);

    // A copy keeps the order, and destroying a subtree takes it out of its parent only.
    SceneObject& copy = rt.Instantiate(a);
    ASSERT_EQ(copy.children().size(), 3u);
    EXPECT_EQ(copy.FindChild("b/c")->name(), "c");
    EXPECT_EQ(copy.children()[1]->name(), "d");
    trace.clear();
    rt.DestroyImmediate(b);
    EXPECT_EQ(trace, (std::vector<std::string>{"b.OnDisable", "b.OnDestroy", "c.OnDisable", "c.OnDestroy"}));
    ASSERT_EQ(a.children().size(), 2u);
    EXPECT_EQ(a.children()[0].get(), &d);
}

TEST_F(RuntimeTest, DeepChainsAndWideTreesNeedNoDeepStackNorQuadraticTime) {
    Counts counts;
    // 100,000 objects, each instantiated under the one before.
    SceneObject& seed = rt.CreateObject("seed");
    seed.AddComponent<Counter>(counts);
    SceneObject* at = &rt.Instantiate(seed);
    SceneObject* top = at;
    const int kDepth = 100000;
    for (int i = 1; i < kDepth; ++i) at = &rt.Instantiate(seed, at);
    at->SetName("bottom");
    ASSERT_EQ(counts.enables, kDepth + 1);
    top->SetActive(false);
    EXPECT_EQ(counts.disables, kDepth);
    EXPECT_EQ(rt.Find("bottom"), nullptr);
    top->SetActive(true);
    EXPECT_EQ(counts.enables, 2 * kDepth + 1);
    EXPECT_EQ(rt.Find("bottom"), at);
    rt.Instantiate(*top);  // a copy of the whole chain
    EXPECT_EQ(counts.enables, 3 * kDepth + 1);
    rt.Destroy(*top);
    rt.Tick(0.01);
    EXPECT_EQ(counts.destroys, kDepth);

    // 200,000 children of one object go in one frame.
    SceneObject& wide = rt.CreateObject("wide");
    for (int i = 0; i < 200000; ++i) rt.CreateObject("k", &wide).AddComponent<Counter>(counts);
    rt.Destroy(wide);
    rt.Tick(0.01);
    EXPECT_EQ(counts.destroys, kDepth + 200000);
    EXPECT_EQ(rt.Find("k"), nullptr);
    // The copied chain and the seed stay until the runtime shuts down.
    EXPECT_EQ(rt.roots().size(), 2u);
    rt.Shutdown();
    EXPECT_EQ(counts.destroys, 2 * kDepth + 200000 + 1);
}

namespace {
class Manager : public Component {
public:
    static inline Instance<Manager> mInst;
    void Awake() override { mInst = this; }
};
}  // namespace

// The instance lives in the runtime's registry: a destroyed manager is forgotten, a later
// one takes its place, and a new runtime starts with none, whatever the last one held.
TEST(RuntimeInstances, AreSetByTheCreationStepAndGoWithTheirComponentOrRuntime) {
    {
        Runtime rt;
        EXPECT_EQ(Manager::mInst.get(), nullptr);
        auto& first = rt.CreateObject("a").AddComponent<Manager>();
        EXPECT_EQ(Manager::mInst, &first);
        EXPECT_EQ(rt.InstanceOf<Manager>(), &first);
        auto& second = rt.CreateObject("b").AddComponent<Manager>();
        EXPECT_EQ(Manager::mInst, &second);
        rt.Destroy(first);  // not the instance any more: nothing to forget
        rt.Tick(0.1);
        EXPECT_EQ(Manager::mInst, &second);
        rt.DestroyImmediate(second.gameObject());
        EXPECT_EQ(Manager::mInst.get(), nullptr);

        auto& third = rt.CreateObject("c").AddComponent<Manager>();
        Manager::mInst = nullptr;  // as a script that assigns nil
        EXPECT_EQ(Manager::mInst.get(), nullptr);
        Manager::mInst = &third;
        EXPECT_EQ(Manager::mInst->gameObject().name(), "c");
    }
    EXPECT_EQ(Manager::mInst.get(), nullptr);
    Runtime next;
    EXPECT_EQ(Manager::mInst.get(), nullptr);
}
