// Template objects: reading, checking and instantiating scene-object trees from JSON.
#include <gtest/gtest.h>

#include "engine/ComponentKinds.h"
#include "engine/Rotator.h"
#include "engine/Runtime.h"
#include "engine/Template.h"

namespace {

using vandra::engine::ComponentKinds;
using vandra::engine::Runtime;
using vandra::engine::Template;
using vandra::engine::TemplateError;

// Records the fields it had when it woke, to show they are set before Awake.
class Probe : public vandra::engine::Component {
public:
    float speed = 1;
    int count = 0;
    std::string label = "none";
    vandra::engine::Vector3 offset;
    std::vector<int> steps;
    vandra::engine::Color tint;

    // Left out of Fields on purpose of the check: a copied instance can only get this text from
    // its own Awake.
    std::string seenInAwake;
    void Awake() override { seenInAwake = label + "/" + std::to_string(count); }

    static void Fields(vandra::engine::FieldList<Probe>& f) {
        f.Add("speed", &Probe::speed)
            .Add("count", &Probe::count)
            .Add("label", &Probe::label)
            .Add("offset", &Probe::offset)
            .Add("steps", &Probe::steps)
            .Add("tint", &Probe::tint);
    }
};

class Plain : public vandra::engine::Component {};

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentKinds::Register<Probe>("Probe");
        ComponentKinds::Register<Plain>("Plain");
        // Runs before each test and is not undone in TearDown, so it has to bear being repeated
        // within one process.
        ComponentKinds::RegisterEngine();
    }
    // The kinds are registered statically, outside the runtime, and would otherwise outlast the
    // test. One test has already removed "Probe" by the time this runs, so removing an absent kind
    // must be harmless.
    void TearDown() override {
        ComponentKinds::Unregister("Probe");
        ComponentKinds::Unregister("Plain");
    }
    Runtime runtime;
};

// Vectors and colours appear both as arrays and as objects with some members left out. The omitted
// ones keep their defaults: a scale of {"x": 2} becomes (2, 1, 1), and a tint of {"r": 0.5}
// becomes (0.5, 1, 1, 1).
const char* kHero = R"({
  "name": "Hero", "tag": "Player", "layer": 8, "position": [1, 2, 3], "scale": {"x": 2},
  "components": [
    {"kind": "Probe", "fields": {"speed": 2.5, "count": 3, "label": "hero", "offset": [0, 1, 0],
                                 "steps": [1, 2, 3], "tint": {"r": 0.5}}},
    {"kind": "Rotator", "fields": {"speed": [0, 90, 0]}}
  ],
  "children": [
    {"name": "Sword", "active": false, "components": [{"kind": "Plain", "enabled": false}]},
    {"name": "Shield", "children": [{"name": "Strap"}]}
  ]
})";

TEST_F(TemplateTest, InstantiatesTheTreeWithFieldsSetBeforeAwake) {
    auto t = Template::Parse(kHero, "test:Hero");
    EXPECT_EQ(t->ObjectCount(), 4u);

    vandra::engine::SceneObject& hero = runtime.Instantiate(*t);
    EXPECT_EQ(hero.name(), "Hero(Clone)");
    EXPECT_EQ(hero.tag, "Player");
    EXPECT_EQ(hero.layer, 8);
    EXPECT_EQ(hero.localPosition, (vandra::engine::Vector3{1, 2, 3}));
    EXPECT_EQ(hero.localScale, (vandra::engine::Vector3{2, 1, 1}));
    Probe* p = hero.GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->seenInAwake, "hero/3");
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->offset, (vandra::engine::Vector3{0, 1, 0}));
    EXPECT_EQ(p->steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->tint, (vandra::engine::Color{0.5f, 1, 1, 1}));
    ASSERT_NE(hero.FindChild("Sword"), nullptr);
    EXPECT_FALSE(hero.FindChild("Sword")->activeSelf());
    EXPECT_FALSE(hero.FindChild("Sword")->GetComponent<Plain>()->enabled());
    EXPECT_NE(hero.FindChild("Shield/Strap"), nullptr);

    // The rotator runs like any component.
    runtime.Tick(0.5);
    EXPECT_FLOAT_EQ(hero.localEulerAngles.y, 45.0f);

    // Two instances are independent trees; a copy of an instance copies field values.
    vandra::engine::SceneObject& again = runtime.Instantiate(*t);
    EXPECT_NE(&again, &hero);
    p->label = "changed";
    vandra::engine::SceneObject& copy = runtime.Instantiate(hero);
    ASSERT_NE(copy.GetComponent<Probe>(), nullptr);
    EXPECT_EQ(copy.GetComponent<Probe>()->label, "changed");
    EXPECT_EQ(copy.GetComponent<Probe>()->seenInAwake, "changed/3");
    EXPECT_NE(copy.GetComponent<vandra::engine::Rotator>(), nullptr);
    EXPECT_EQ(copy.FindChild("Sword")->GetComponent<Plain>(), nullptr);  // no fields: not copyable
    EXPECT_EQ(again.GetComponent<Probe>()->label, "hero");
}

TEST_F(TemplateTest, BadTemplatesAreRefusedWithWhereAndWhy) {
    // The message is only a part of the full error text, so a case can leave out the object path
    // or the kind where another case already covers it. A nested object is named by its path, as
    // in 'A/B'.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"name": "A", "components": [{"kind": "Glow"}]})", "object 'A': unknown component kind 'Glow'"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"kind": "Probe", "fields": {"speed": "fast"}}]}]})",
         "object 'A/B': component kind 'Probe' field 'speed': number expected, got string"},
        {R"({"name": "A", "components": [{"kind": "Probe", "fields": {"count": 1.5}}]})",
         "field 'count': integer expected, got number"},
        {R"({"name": "A", "components": [{"kind": "Probe", "fields": {"steps": [1, "x"]}}]})",
         "field 'steps': array of integer expected, got array"},
        {R"({"name": "A", "components": [{"kind": "Probe", "fields": {"offset": [1, 2]}}]})",
         "field 'offset': vector3 expected"},
        {R"({"name": "A", "components": [{"kind": "Probe", "fields": {"sped": 1}}]})",
         "component kind 'Probe' has no field 'sped' (fields: speed, count, label, offset, steps, tint)"},
        {R"({"name": "A", "components": [{"kind": "Plain", "fields": {"x": 1}}]})",
         "component kind 'Plain' has no field 'x' (fields: none)"},
        {R"({"name": "A", "colour": 1})", "unknown key \"colour\""},
        {R"({"tag": "x"})", "an object needs a string \"name\""},
        {R"({"name": "A", "layer": 40})", "\"layer\": integer from 0 to 31 expected"},
        {R"({"name": "A", )", "not valid JSON"},
    };
    for (const auto& c : cases) {
        try {
            Template::Parse(c.json, "b:T");
            // Reached only if Parse did not throw; without it a wrongly accepted template would
            // pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The name given to Parse must appear in each error, so that a reader can tell which
            // template it came from.
            EXPECT_NE(std::string(e.what()).find("template b:T"), std::string::npos) << e.what();
        }
    }
}

// Builds 300 objects nested through "children" around one leaf, which is well-formed JSON. The
// depth alone has to raise TemplateError, before recursion can use up the stack.
TEST_F(TemplateTest, DeepNestingIsRefusedNotOverflowed) {
    std::string json;
    for (int i = 0; i < 300; ++i) json += R"({"name":"n","children":[)";
    json += R"({"name":"leaf"})";
    for (int i = 0; i < 300; ++i) json += "]}";
    EXPECT_THROW(Template::Parse(json, "deep"), TemplateError);
}

TEST_F(TemplateTest, AKindGoneSinceReadingLeavesNothingBehind) {
    auto t = Template::Parse(R"({"name": "A", "children": [{"name": "B", "components": [{"kind": "Probe"}]}]})", "x");
    // Parse accepted the kind while it was registered, so Instantiate has to look it up again and
    // can still fail.
    ComponentKinds::Unregister("Probe");
    size_t roots = runtime.roots().size();
    EXPECT_THROW(runtime.Instantiate(*t), TemplateError);
    // The kind belongs to the child B, so the failure comes below the root; the unchanged count
    // shows that A is not left in the scene half built.
    EXPECT_EQ(runtime.roots().size(), roots);
}

}  // namespace
