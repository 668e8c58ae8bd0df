// Function::Run: the call native code makes when it has no use for the result (network
// listeners, callbacks). Arguments go onto the Lua stack without a Value in between.
#include <gtest/gtest.h>

#include "script/Bind.h"
#include "support/ScriptFixture.h"

namespace {

// Bound in SetUp with a readable id, which lets the script prove that it received this very
// object.
struct Item {
    int id = 0;
};
// Deliberately not registered with the host, so passing one as an argument makes Run throw.
struct Unbound {};

class FunctionRunTest : public testsupport::ScriptFixture {
protected:
    void SetUp() override {
        host.Class<Item>("Test.Item").ReadOnly("id", [](Item& i) { return i.id; });
    }
    // Wraps a script global in a counted handle; the global must already hold a function when this
    // is called.
    vandra::script::Function Fn(const std::string& name) {
        return vandra::script::Function(host.GetGlobal(name).AsRef());
    }
};

// The script counts with select('#', ...) so that the nil in the middle of the list is not lost,
// and turns each value into text because table.concat does not accept nil or booleans. It also
// returns a value, which Run has to discard without leaving it on the stack.
TEST_F(FunctionRunTest, EveryKindOfArgumentArrivesInOrder) {
    Run(R"(
        function f(...)
            local out = {}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                local t = type(v)
                out[i] = t == 'userdata' and ('item ' .. v.id) or t == 'function' and 'fn' or tostring(v)
            end
            seen = table.concat(out, ',')
            return 'ignored'
        end
        function g() end
    )");
    auto item = std::make_shared<Item>();
    item->id = 7;
    // An empty shared_ptr is expected to arrive as nil, not as a box around nothing.
    std::shared_ptr<Item> none;
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    Fn("f").Run(3, 2.5, true, item, none, std::string("s"), "c", Fn("g"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(String("seen"), "3,2.5,true,item 7,nil,s,c,fn");
    vandra::script::Function().Run(1);  // an empty handle does nothing
    EXPECT_EQ(lua_gettop(L), top);
}

// Takes the stack height once and compares it after three kinds of failure: a script error through
// Run, an argument that cannot be pushed, and a script error through Call.
TEST_F(FunctionRunTest, FailuresLeaveTheStackAsItWas) {
    Run("function boom(n) error('boom ' .. n) end function ok(x) end");
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    try {
        Fn("boom").Run(4);
        FAIL() << "no error";
    } catch (const vandra::script::Error& e) {
        EXPECT_NE(e.message().find("boom 4"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(L), top);
    // An argument that cannot be pushed fails before the call, with nothing left behind.
    EXPECT_THROW(Fn("ok").Run(1, std::make_shared<Unbound>()), std::runtime_error);
    EXPECT_EQ(lua_gettop(L), top);
    // The Value-returning form shares the call path: its failures unwind the same way.
    EXPECT_THROW(Fn("boom").Call(5), vandra::script::Error);
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace

namespace {

class CallBatchTest : public testsupport::ScriptFixture {};

// The total shows which calls really ran: three times 10, then 1 through the nested call, then 100
// through Call, which makes 131.
TEST_F(CallBatchTest, CallsInABatchShareOneHandlerAndLeaveTheStackAsTheyFoundIt) {
    host.Table("Probe").Function("Nested", [](vandra::script::Function f) { f.Run(1); });  // a call inside a call
    Run(R"(
        n = 0
        function add(k) n = n + k end
        function fail() error("batched failure") end
        function nested() Probe.Nested(add) end
    )");
    vandra::script::Function add(host.GetGlobal("add").AsRef()), fail(host.GetGlobal("fail").AsRef()),
        nested(host.GetGlobal("nested").AsRef());
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    {
        // The batch occupies one stack slot for as long as it lives, hence top + 1. The inner
        // scope ends it, and the slot must be gone afterwards.
        vandra::script::CallBatch batch(&host);
        const int inBatch = lua_gettop(L);
        EXPECT_EQ(inBatch, top + 1);
        for (int i = 0; i < 3; ++i) add.Run(10);
        EXPECT_EQ(lua_gettop(L), inBatch);
        try {
            fail.Run();
            FAIL() << "no error";
        } catch (const vandra::script::Error& e) {
            EXPECT_NE(e.message().find("batched failure"), std::string::npos);
            EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
        }
        // A failing call must remove its own error values but leave the batch's slot in place,
        // since the later calls still rely on it.
        EXPECT_EQ(lua_gettop(L), inBatch);
        nested.Run();
        // add returns nothing, which Call reports as a nil Value.
        EXPECT_EQ(add.Call(100).isNil(), true);
        EXPECT_EQ(lua_gettop(L), inBatch);
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Number("n"), 131);
}

TEST_F(CallBatchTest, DirectCallsUseTheHandlerOnlyFromTheFrameThatMadeTheBatch) {
    // Starts as true so that the check below passes only if the binding really ran and found no
    // usable batch.
    bool usableInside = true;
    host.Table("Probe").Function("Inside",
                                 [&usableInside] { usableInside = vandra::script::CallBatch::Usable() != nullptr; });
    Run(R"(
        n = 0
        function add(k) n = n + (k or 1) end
        function fail() error("direct failure") end
        function probe() Probe.Inside() end
    )");
    // The last handle is left empty on purpose, to be passed to the batch like the others.
    vandra::script::Function add(host.GetGlobal("add").AsRef()), fail(host.GetGlobal("fail").AsRef()),
        probe(host.GetGlobal("probe").AsRef()), none;
    lua_State* L = host.L();
    const int top = lua_gettop(L);
    {
        vandra::script::CallBatch batch(&host);
        const int inBatch = lua_gettop(L);
        EXPECT_EQ(vandra::script::CallBatch::Usable(), &batch);
        // With no argument k is nil and add counts 1; the next call adds 10.0, giving the 11
        // checked at the end.
        batch.Run(add);
        batch.Run(add, 10.0);
        batch.Run(none);  // an empty handle calls nothing
        try {
            batch.Run(fail);
            FAIL() << "no error";
        } catch (const vandra::script::Error& e) {
            EXPECT_NE(e.message().find("direct failure"), std::string::npos);
            EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
        }
        EXPECT_EQ(lua_gettop(L), inBatch);
        // A binding run by the script stands in a deeper frame: the batch is not usable there.
        batch.Run(probe);
        EXPECT_FALSE(usableInside);
        lua_pushnil(L);  // nor with something of the caller's own on top
        EXPECT_EQ(vandra::script::CallBatch::Usable(), nullptr);
        // Restores the height the batch expects before it is used again.
        lua_pop(L, 1);
        {
            // The second host has its own globals and its own stack, so m becomes 5 there while
            // this host's stack must stay at the same height. It is destroyed before the batch
            // ends.
            vandra::script::Host other;  // a function of another host goes the ordinary way
            other.DoString("m = 0 function bump(k) m = m + k end");
            batch.Run(vandra::script::Function(other.GetGlobal("bump").AsRef()), 5.0);
            EXPECT_EQ(other.GetGlobal("m").AsNumber(), 5);
        }
        EXPECT_EQ(lua_gettop(L), inBatch);
    }
    EXPECT_EQ(vandra::script::CallBatch::Usable(), nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Number("n"), 11);
}

}  // namespace

namespace {

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so passing it as a plain number would
// give ...992. The value 42 fits and prints without a suffix in both builds.
TEST_F(CallBatchTest, SixtyFourBitArgumentsOfCallbacksStayExact) {
    Run("function f(a, b) seen = tostring(a) .. ' ' .. tostring(b) end");
    vandra::script::Function(host.GetGlobal("f").AsRef()).Run(int64_t{9007199254740993}, int64_t{42});
#if defined(VANDRA_PUC_LUA)
    EXPECT_EQ(String("seen"), "9007199254740993 42");
#else
    EXPECT_EQ(String("seen"), "9007199254740993LL 42");
#endif
}

}  // namespace
