/*
 * Binds small native types to Lua and checks what scripts see of them: construction, overloads,
 * properties, error texts, object lifetime and argument counts. The fixture registers Counter and
 * Widget before each test, a script then leaves its results in globals, and the test reads those
 * back by name. Counter is shared between Lua and native code, while Widget belongs to the engine
 * and scripts merely refer to it.
 */
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "script/Bind.h"
#include "support/ScriptFixture.h"

namespace {

struct Counter {
    int value = 0;
    std::string label = "c";
    // Both written constructors count here. The total is static and carries over between tests in
    // one process, so tests may compare it only with a lower bound.
    static int made;
    Counter() { ++made; }
    explicit Counter(int v) : value(v) { ++made; }
    int Add(int n) { return value += n; }
    std::string Describe() const { return label + "=" + std::to_string(value); }
    // The three forms differ in argument type and in argument count, so that each way of choosing
    // an overload is exercised.
    std::string Kind(int) { return "int"; }
    std::string Kind(const std::string&) { return "string"; }
    std::string Kind(int, int) { return "two"; }
    void Fail() { throw std::runtime_error("native failure"); }
};
int Counter::made = 0;

struct Widget : vandra::engine::Component {
    int clicks = 0;
};

class BindingTest : public testsupport::ScriptFixture {
protected:
    // Kind needs the casts because the address of an overloaded method is ambiguous without a
    // target type. The second constructor is a lambda returning a shared_ptr, which shows that a
    // factory can stand beside the default form.
    void SetUp() override {
        host.Class<Counter>("Test.Counter")
            .Constructor<>()
            .Constructor([](int v) { return std::make_shared<Counter>(v); })
            .Method("Add", &Counter::Add)
            .Method("Describe", &Counter::Describe)
            .Method("Kind", static_cast<std::string (Counter::*)(int)>(&Counter::Kind))
            .Method("Kind", static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Kind))
            .Method("Kind", static_cast<std::string (Counter::*)(int, int)>(&Counter::Kind))
            .Method("Fail", &Counter::Fail)
            .Property("label", &Counter::label)
            .ReadOnly("value", &Counter::value)
            .Static("Twice", [](int n) { return n * 2; })
            .StaticProperty("made", [] { return Counter::made; });
        // Widget gets no script constructor here. The lambda captures the fixture and reads the
        // pointer on each access, so a test can set it after registration.
        host.Class<Widget>("Widget").Property("clicks", &Widget::clicks).StaticProperty("first", [this] {
            return first;
        });
    }
    // Not owned. It has to be cleared once its object is destroyed, or Widget.first would hand
    // scripts a dangling pointer.
    Widget* first = nullptr;
};

}  // namespace

// Starting from 0, Add(2) and Add(3) give 5, so Describe returns "n=5" with the new label;
// New(40):Add(2) gives 42. Reading an unknown member yields nil, whereas writing one is an error,
// as the error cases show.
TEST_F(BindingTest, ConstructorsMethodsPropertiesAndStatics) {
    Run(R"(
        local c = Test.Counter.New()
        c:Add(2); c:Add(3)
        c.label = "n"
        r1 = c:Describe()
        r2 = c.value
        r3 = Test.Counter.New(40):Add(2)
        r4 = Test.Counter.Twice(21)
        r5 = Test.Counter.made
        r6 = tostring(c):match("^Test.Counter: ") ~= nil
        r7 = c.nothing == nil
    )");
    EXPECT_EQ(String("r1"), "n=5");
    EXPECT_EQ(Number("r2"), 5);
    EXPECT_EQ(Number("r3"), 42);
    EXPECT_EQ(Number("r4"), 42);
    EXPECT_GE(Number("r5"), 2);
    EXPECT_TRUE(Bool("r6"));
    EXPECT_TRUE(Bool("r7"));
}

TEST_F(BindingTest, OverloadsAreChosenByCountAndType) {
    Run(R"(
        local c = Test.Counter.New()
        a, b, d = c:Kind(1), c:Kind("x"), c:Kind(1, 2)
    )");
    EXPECT_EQ(String("a"), "int");
    EXPECT_EQ(String("b"), "string");
    EXPECT_EQ(String("d"), "two");
    // When several forms exist and none fits, the message lists the types received, with the
    // object itself first.
    EXPECT_NE(ErrorOf("Test.Counter.New():Kind(true)").find("Counter.Kind: no form takes (Counter, boolean)"),
              std::string::npos);
}

// Pairs a script that must fail with a piece of the message it must fail with.
struct ErrorCase {
    const char* code;
    const char* message;
};

// Derives from BindingTest so that its SetUp registers the same types for every case.
class BindingErrorTest : public BindingTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BindingErrorTest, MismatchesAreScriptErrorsNamingMemberAndArgument) {
    std::string err = ErrorOf(GetParam().code);
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
}

// Argument numbers count the object as #1, so the first value written after a colon call is #2. In
// .Add(5, 1) the dot passes no object and 5 lands in its place. The last case also expects the
// script position ahead of the member's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindingErrorTest,
    ::testing::Values(
        ErrorCase{"Test.Counter.New():Add('x')", "Counter.Add: bad argument #2 (number expected, got string)"},
        ErrorCase{"Test.Counter.New():Add()", "Counter.Add: bad argument #2 (number expected, got no value)"},
        ErrorCase{"Test.Counter.New().Add(5, 1)", "Counter.Add: bad argument #1 (Counter expected, got number)"},
        ErrorCase{"Test.Counter.New().value = 3", "Counter.value is read-only"},
        ErrorCase{"Test.Counter.New().bogus = 3", "Counter has no member 'bogus'"},
        ErrorCase{"Test.Counter.made = 3", "Counter.made is read-only"},
        ErrorCase{"Test.Counter.New():Fail()", "test:1: Counter.Fail: native failure"}));

TEST_F(BindingTest, NativeErrorsAreCatchableByScripts) {
    Run(R"(
        ok, err = pcall(function() Test.Counter.New():Fail() end)
        after = "still running"
    )");
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("native failure"), std::string::npos);
    EXPECT_EQ(String("after"), "still running");
}

// The script keeps w across the destruction of its component. Using a member then has to raise an
// error, while tostring has to succeed and say that the object is gone.
TEST_F(BindingTest, EngineObjectsAreWeakHandles) {
    auto& o = runtime.CreateObject("o");
    first = &o.AddComponent<Widget>();
    Run(R"(
        w = Widget.first
        w.clicks = 3
        same = (Widget.first == w)
    )");
    EXPECT_EQ(first->clicks, 3);
    EXPECT_TRUE(Bool("same"));
    runtime.DestroyImmediate(o);
    first = nullptr;
    runtime.Tick(0.01);
    EXPECT_NE(ErrorOf("return w.clicks").find("Widget object is destroyed"), std::string::npos);
    Run("gone = tostring(w):find('destroyed') ~= nil");
    EXPECT_TRUE(Bool("gone"));
}

TEST_F(BindingTest, SharedObjectsLiveAsLongAsEitherSideHoldsThem) {
    std::shared_ptr<Counter> kept;
    host.Table("Probe").Function("Keep", [&](std::shared_ptr<Counter> c) { kept = std::move(c); });
    // Clearing c drops the script's last reference before the collection, so the box gives up its
    // share and the use count falls to 1.
    Run("local c = Test.Counter.New(7); Probe.Keep(c); c = nil; collectgarbage(); collectgarbage()");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value, 7);
    EXPECT_EQ(kept.use_count(), 1);  // Lua let go of its share
}

// Compares the stack height around a script making many bound calls, a named call from native code
// and a lookup that finds nothing. A slot leaked by any of them would show as a difference.
TEST_F(BindingTest, BindingsLeaveTheStackAsTheyFoundIt) {
    lua_State* L = host.L();
    int top = lua_gettop(L);
    Run("local c = Test.Counter.New(); for i = 1, 100 do c:Add(i); c:Kind('x'); local _ = c.value end");
    host.CallNamed("Test.Counter.Twice", {vandra::script::Value(1)});
    host.HasFunction("missing.function");
    EXPECT_EQ(lua_gettop(L), top);
}

struct Gadget {
    int clicks = 0;
};

TEST_F(BindingTest, CountCheckedMembersRefuseTooManyOrTooFewArguments) {
    // The optional second parameter of Set is what turns its expected count into the range "1 to
    // 2".
    host.Class<Gadget>("Strict.Gadget")
        .CheckArgumentCounts()
        .Constructor<>()
        .Method("Set", [](Gadget& g, int n, std::optional<int> m) { g.clicks = n + m.value_or(0); })
        .ReadOnly("clicks", &Gadget::clicks)
        .Static("Pair", [](std::string a, std::string b) { return a + b; });
    host.Table("Loose").Function("One", [](int n) { return n; });
    Run("g = Strict.Gadget.New()");
    // These counts leave the object out, unlike the argument numbers in type errors: g:Set(1, 2,
    // 3) is reported as 3.
    for (auto [code, message] : std::vector<std::pair<const char*, const char*>>{
             {"g:Set(1, 2, 3)", "Gadget.Set: expected 1 to 2 arguments, got 3"},
             {"g:Set()", "Gadget.Set: expected 1 to 2 arguments, got 0"},
             {"Strict.Gadget.New(1)", "Gadget.New: expected 0 arguments, got 1"},
             {"Strict.Gadget.Pair('a')", "Gadget.Pair: expected 2 arguments, got 1"},
             {"Strict.Gadget.Pair('a', 'b', 'c')", "Gadget.Pair: expected 2 arguments, got 3"}}) {
        std::string err = ErrorOf(code);
        EXPECT_NE(err.find(message), std::string::npos) << code << ": " << err;
    }
    // Set assigns instead of adding, so the second call replaces 4 with 4 + 1 = 5.
    Run("g:Set(4) g:Set(4, 1) clicks = g.clicks joined = Strict.Gadget.Pair('a', 'b') loose = Loose.One(1, 'extra')");
    EXPECT_EQ(Number("clicks"), 5);
    EXPECT_EQ(String("joined"), "ab");
    EXPECT_EQ(Number("loose"), 1);  // members without the check keep ignoring extra arguments
}
