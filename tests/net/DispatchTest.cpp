// Requests, responses and listeners as scripts use them, through NetManager and
// the real game server.
#include "NetFixture.h"
#include "Packets.h"

using namespace nettest;

namespace {

// Gives each test an open connection of type 1 and the Lua globals NM, got, events and body.
// Listeners store what they saw in globals, because a local of one DoString chunk is out of reach
// for the next and for the C++ side that polls the results.
class Dispatch : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        StartServer();
        host.DoString("NM = GameFramework.NetManager.mInst; got = {}; events = {}");
        // WriteString puts two bytes in front of the text, so body("first") is 7 bytes long. A
        // listener first takes the integer before a received body with ReadInt, then the text with
        // ReadString.
        host.DoString(
            "function body(s) local b = GameFramework.ByteBuffer.New() b:WriteString(s) return b:ToBytes() end");
        host.DoString(
            "NM:ConnectAsync(1, '127.0.0.1', " + std::to_string(server->Port()) +
            ", function(s) events[#events+1] = 'up ' .. s.ServerType end,"
            "  function(s) events[#events+1] = 'down' end, function(s) events[#events+1] = 'failed' end, nil)");
        // Any first event ends the wait, a failure included; the next check tells which one it
        // was.
        ASSERT_TRUE(TickUntil([&] { return Lua("result = #events").AsNumber() == 1; }));
        ASSERT_EQ(Lua("result = events[1]").AsString(), "up 1");
    }
    // The condition is a Lua expression evaluated afresh on each try, so it can name only globals.
    bool WaitFor(const std::string& condition) {
        return TickUntil([&] { return Lua("result = " + condition).AsBool(); });
    }
};

}  // namespace

// The second request goes out while the first of the same service is pending, so its context is
// not kept and its reply arrives with RequestData nil.
TEST_F(Dispatch, RequestsMatchRepliesByServiceAndKeepTheirContext) {
    // Replies trickle in a byte every 2 ms, so both requests go out before any reply is whole.
    host.DoString(R"(
        local n = GameFramework.ByteBuffer.New() n:WriteInt(1) n:WriteInt(2)
        NM:SendData(1, n:ToBytes(), 900004)
    )");
    // The listener copies the fields it needs into its own table, since a record returns to a pool
    // after dispatch and can be reused.
    host.DoString(R"(
        NM:AddListener(1, 1001, function(t, sd)
            local b = sd.LuaReceiveData
            local count = b:ReadInt()
            got[#got+1] = { t = t, cb = sd.CallbackID, svc = sd.ServiceID, size = sd.Size, count = count,
                            text = b:ReadString(), ctx = sd.RequestData, err = sd.errCode }
        end)
        NM:SendData(1, body("first"), 1001, { name = "ctx-1" })
        -- the callback ids: 2 went to the control request
        NM:SendData(1, body("second"), 1001, { name = "ctx-2" })
    )");
    ASSERT_TRUE(WaitFor("#got == 2"));
    // The control request took callback id 2, so these two get 3 and 4. Size and the leading
    // integer are both 7: two length bytes and the five letters of "first".
    EXPECT_TRUE(Lua(R"(
        local a, b = got[1], got[2]
        result = a.t == 1 and a.svc == 1001 and a.cb == 3 and a.text == "first" and a.ctx.name == "ctx-1"
             and a.count == 7 and a.size == 7 and a.err == GameFramework.SessionData.NORMAL
             -- the second request was not pending: its reply arrives unmatched
             and b.cb == 4 and b.text == "second" and b.ctx == nil
    )")
                    .AsBool());
}

// Request 900005 switches the server's compression and 900002 makes it push a number of messages
// of a service with the appended payload. Pushes answer no request, so their callback id is 0.
TEST_F(Dispatch, PushedMessagesCompressedAndEmptyBodiesInStreamOrder) {
    // Pushes: 3 messages of service 77 (no request pending) with one body, then an empty one.
    host.DoString(R"(
        NM:AddListener(1, 77, function(t, sd)
            local b = sd.LuaReceiveData
            got[#got+1] = { cb = sd.CallbackID, size = sd.Size, len = b:ReadableLen(), all = b:ReadBuffer() }
        end)
        local function push(count, service, payload, compress)
            local c = GameFramework.ByteBuffer.New() c:WriteByte(compress and 1 or 0)
            NM:SendData(1, c:ToBytes(), 900005)
            local p = GameFramework.ByteBuffer.New() p:WriteInt(count) p:WriteInt(service)
            NM:SendData(1, p:ToBytes() .. payload, 900002)
        end
        push(3, 77, string.rep("abc", 400), true)
        push(1, 77, "", true)
    )");
    ASSERT_TRUE(WaitFor("#got == 4"));
    // ReadableLen covers the leading four-byte integer and the inflated body, here 4 + 1200 for
    // 400 times "abc", while Size counts the compressed bytes.
    EXPECT_TRUE(Lua(R"(
        local ok = true
        for i = 1, 3 do
            local g = got[i]
            ok = ok and g.cb == 0 and g.all == string.rep("abc", 400) and g.len == 4 + 1200
                 and g.size > 0 and g.size < 1200   -- the transmitted (compressed) size
        end
        local e = got[4]
        result = ok and e.size == 0 and e.len == 4 and e.all == ""
    )")
                    .AsBool());
    EXPECT_EQ(Lua("local b = GameFramework.ByteBuffer.New() b:WriteBytes('') result = b:ToBytes()").AsString(),
              std::string(4, '\0'));
}

// The shortest body, "message 1" with its two length bytes, already takes 11 bytes, so every reply
// spans several 5-byte writes and the incomplete part has to survive between receives.
TEST_F(Dispatch, SplitRepliesAreReassembled) {
    host.DoString(R"(
        local n = GameFramework.ByteBuffer.New() n:WriteInt(5)
        NM:SendData(1, n:ToBytes(), 900004)   -- the server now writes 5 bytes at a time
        NM:AddListener(1, 42, function(t, sd) sd.LuaReceiveData:ReadInt() got[#got+1] = sd.LuaReceiveData:ReadString() end)
        for i = 1, 20 do NM:SendData(1, body("message " .. i), 42) end
    )");
    ASSERT_TRUE(WaitFor("#got == 20"));
    EXPECT_EQ(Lua("result = got[1] .. '|' .. got[20]").AsString(), "message 1|message 20");
}

// b and c are declared ahead so that a can refer to c before c has its function. The repeated
// AddListener of a is dropped, so the list starts as a, b and is b, c after the first message.
TEST_F(Dispatch, ListenersAddedAndRemovedDuringDispatch) {
    host.DoString(R"(
        calls = {}
        local b, c
        local function a(t, sd) calls[#calls+1] = 'a' NM:RemoveListener(1, 5, a) NM:AddListener(1, 5, c) end
        b = function() calls[#calls+1] = 'b' end
        c = function() calls[#calls+1] = 'c' end
        NM:AddListener(1, 5, a)
        NM:AddListener(1, 5, a)     -- once only
        NM:AddListener(1, 5, b)
        NM:SendData(1, body("x"), 5)
    )");
    ASSERT_TRUE(WaitFor("#calls >= 3"));
    // a removes itself (b is not skipped) and adds c, which is called in the same dispatch.
    EXPECT_EQ(Lua("result = table.concat(calls, ',')").AsString(), "a,b,c");
    host.DoString("calls = {} NM:SendData(1, body('y'), 5)");
    ASSERT_TRUE(WaitFor("#calls >= 2"));
    EXPECT_EQ(Lua("result = table.concat(calls, ',')").AsString(), "b,c");
}

TEST_F(Dispatch, MessageWithoutListenersStillRunsOnNetMsgBack) {
    host.DoString(R"(
        back = 0
        NM:GetSocket(1).onNetMsgBack = function() back = back + 1 end
        NM:SendData(1, body('z'), 12345)
    )");
    ASSERT_TRUE(WaitFor("back == 1"));
    // Dispatching a service that has no listeners must not leave an empty entry behind.
    EXPECT_TRUE(net->GetSocket(1)->listeners.empty());
}

TEST_F(Dispatch, RemovingTheLastListenerRemovesTheServiceEntry) {
    // f is a global so that the later chunk can hand RemoveListener the same function that was
    // added.
    host.DoString("f = function() end NM:AddListener(1, 9, f) NM:AddListener(1, 9, f)");
    auto s = net->GetSocket(1);
    ASSERT_EQ(s->listeners.count(9), 1u);
    EXPECT_EQ(s->listeners[9].size(), 1u);
    host.DoString("NM:RemoveListener(1, 9, f)");
    EXPECT_EQ(s->listeners.count(9), 0u);
}

// The text is stored before the error is raised, so "boom" is recorded too. The error ends that
// frame's dispatch, and "three" stays queued for a later tick.
TEST_F(Dispatch, FailingListenerStopsTheFrameButLosesNoLaterMessage) {
    host.DoString(R"(
        NM:AddListener(1, 6, function(t, sd)
            local text = (sd.LuaReceiveData:ReadInt() and sd.LuaReceiveData:ReadString())
            got[#got+1] = text
            if text == "boom" then error("listener failed") end
        end)
        -- one frame receives all three: send them together
        NM:SendData(1, body("one"), 6) NM:SendData(1, body("boom"), 6) NM:SendData(1, body("three"), 6)
    )");
    ASSERT_TRUE(WaitFor("#got >= 3"));
    EXPECT_EQ(Lua("result = table.concat(got, ',')").AsString(), "one,boom,three");
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "listener failed"));
}

TEST_F(Dispatch, CallbackIdWrapsAfterTheLastId) {
    auto s = net->GetSocket(1);
    // The next id is one higher, 2147483646, and is the last before the wrap. Counting resumes at
    // 1, not at 0, the id that pushed messages carry.
    s->callbackId = 2147483645;
    host.DoString(R"(
        NM:AddListener(1, 3, function(t, sd) got[#got+1] = sd.CallbackID end)
        NM:SendData(1, body("a"), 3)
    )");
    ASSERT_TRUE(WaitFor("#got == 1"));
    host.DoString("NM:SendData(1, body('b'), 3) NM:SendData(1, body('c'), 3)");
    ASSERT_TRUE(WaitFor("#got == 3"));
    EXPECT_EQ(Lua("result = table.concat(got, ',')").AsString(), "2147483646,1,2");
}

// The list goes from a, b, c to b, c, a when a moves itself, then to c, a when c removes b. The
// second message therefore reaches c and then a.
TEST_F(Dispatch, ListenerThatRemovesAndReAddsItselfSkipsNobody) {
    host.DoString(R"(
        calls = {}
        local a
        a = function() calls[#calls+1] = 'a' NM:RemoveListener(1, 5, a) NM:AddListener(1, 5, a) end
        local function b() calls[#calls+1] = 'b' end
        local function c() calls[#calls+1] = 'c' NM:RemoveListener(1, 5, b) end  -- b was called already
        NM:AddListener(1, 5, a) NM:AddListener(1, 5, b) NM:AddListener(1, 5, c)
        NM:SendData(1, body("x"), 5)
    )");
    ASSERT_TRUE(WaitFor("#calls >= 3"));
    // One more tick gives an unwanted repeat call the chance to be recorded before the comparison.
    runtime.Tick(0.02);
    // a moved itself to the end: it is not called twice, and b and c still get the message.
    EXPECT_EQ(Lua("result = table.concat(calls, ',')").AsString(), "a,b,c");
    host.DoString("calls = {} NM:SendData(1, body('y'), 5)");
    ASSERT_TRUE(WaitFor("#calls >= 2"));
    runtime.Tick(0.02);
    EXPECT_EQ(Lua("result = table.concat(calls, ',')").AsString(), "c,a");
}

// A reused record must have its sending side reset, or the listener of service 77 would find the
// body of the earlier request to 1001.
TEST_F(Dispatch, PushedMessageCarriesNoEarlierRequestBody) {
    host.DoString(R"(
        NM:AddListener(1, 1001, function(t, sd) got[#got+1] = sd.LuaSendingData:ReadBuffer() end)
        NM:AddListener(1, 77, function(t, sd)
            local b = sd.LuaSendingData
            got[#got+1] = b:ReadableLen() .. ':' .. b:ReadBuffer()
        end)
        NM:SendData(1, body("request"), 1001)
    )");
    ASSERT_TRUE(WaitFor("#got == 1"));
    // The record of that reply is back in the pool; the push takes it.
    host.DoString(R"(
        local p = GameFramework.ByteBuffer.New() p:WriteInt(1) p:WriteInt(77)
        NM:SendData(1, p:ToBytes(), 900002)
    )");
    ASSERT_TRUE(WaitFor("#got == 2"));
    // ReadBuffer returns raw bytes, and the first two are the length that WriteString wrote.
    EXPECT_EQ(Lua("result = got[1]").AsString().substr(2), "request");
    EXPECT_EQ(Lua("result = got[2]").AsString(), "4:");
}

// The broken packet announces 6 bytes for service 50 and is flagged as compressed, but does not
// inflate. It still ends the pending request and hands that request's context to onNetDataError.
TEST_F(Dispatch, ReplyThatDoesNotInflateEndsItsRequestAndGoesToOnNetDataError) {
    // The server writes back a broken reply of service 50 and then a good one; meanwhile a
    // request of service 50 is pending (replies trickle in a byte every 2 ms, so it is sent
    // before any of them is whole).
    const Bytes raw = Cat({RawPacket(6, 9, 50, 1, {1, 2, 3, 4, 5, 6}), Packet(50, 10, Text("later"))});
    // Decimal numbers for string.char spare zero and control bytes any escaping in the Lua source.
    std::string chars;
    for (auto b : raw) chars += (chars.empty() ? "" : ",") + std::to_string(b);
    host.DoString("raw = string.char(" + chars + ")");
    host.DoString(R"(
        errors = {}
        NM:GetSocket(1).onNetDataError = function(sd)
            errors[#errors+1] = { svc = sd.ServiceID, err = sd.errCode, ctx = sd.RequestData, size = sd.Size,
                                  len = sd.LuaReceiveData:ReadableLen() }
        end
        NM:AddListener(1, 50, function(t, sd)
            sd.LuaReceiveData:ReadInt()
            got[#got+1] = { text = sd.LuaReceiveData:ReadBuffer(), ctx = sd.RequestData }
        end)
        local n = GameFramework.ByteBuffer.New() n:WriteInt(1) n:WriteInt(2)
        NM:SendData(1, n:ToBytes(), 900004)
        NM:SendData(1, raw, 900006)
        NM:SendData(1, body("asked"), 50, { name = "ctx" })
    )");
    // The two are the good packet "later" and the server's reply to "asked". Both follow the
    // broken one, which has used up the pending record.
    ASSERT_TRUE(WaitFor("#got == 2"));
    EXPECT_TRUE(Lua(R"(
        local e = errors[1]
        result = #errors == 1 and e.svc == 50 and e.err == 1 and e.ctx.name == "ctx" and e.size == 6 and e.len == 4
             -- neither later message is taken as the reply of the request the broken one answered
             and got[1].ctx == nil and got[2].ctx == nil
    )")
                    .AsBool());
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "did not inflate"));
}

// The outer listener calls Loop until the inner one has run, and the five-second deadline keeps a
// missing reply from hanging the test. The error comes after the nested dispatch has returned.
TEST_F(Dispatch, ListenerRunningTheStepItselfThenFailing) {
    // A listener that waits for another reply by running the connection's step (a dispatch
    // inside a dispatch), and then raises an error.
    host.DoString(R"(
        order = {}
        local sock = NM:GetSocket(1)
        NM:AddListener(1, 6, function() order[#order+1] = 'inner' end)
        NM:AddListener(1, 5, function()
            order[#order+1] = 'outer'
            NM:SendData(1, body('i'), 6)
            local deadline = os.clock() + 5
            while #order < 2 and os.clock() < deadline do sock:Loop() end
            order[#order+1] = 'back'
            error('outer listener failed')
        end)
        NM:SendData(1, body('o'), 5)
    )");
    ASSERT_TRUE(WaitFor("#order >= 3"));
    EXPECT_EQ(Lua("result = table.concat(order, ',')").AsString(), "outer,inner,back");
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "outer listener failed"));
    // A further message shows that dispatch still works after the nested step and the error.
    host.DoString("NM:SendData(1, body('again'), 6)");
    ASSERT_TRUE(WaitFor("#order >= 4"));
    EXPECT_EQ(Lua("result = order[4]").AsString(), "inner");
}

// Records of one receive hold their bodies where the receive put them until a script asks. A
// receive that reuses that place first (a listener running the step; the next frame after a
// failing listener, with more already arrived) leaves the records still waiting their bodies.
TEST_F(Dispatch, WaitingRecordsKeepTheirBodiesWhenTheReceiveBufferIsReused) {
    // The buffer can be reused in two ways: for a, the listener runs the step while later records
    // wait; for c, it raises an error, which leaves d and e to a later frame. The 40-character
    // bodies are longer than the waiting ones, so they could overwrite bodies still held in the
    // buffer.
    host.DoString(R"(
        order = {}
        local sock = NM:GetSocket(1)
        local function text(sd) sd.LuaReceiveData:ReadInt() return sd.LuaReceiveData:ReadString() end
        NM:AddListener(1, 6, function(t, sd) order[#order+1] = 'inner ' .. text(sd) end)
        NM:AddListener(1, 5, function(t, sd)
            local s = text(sd)
            order[#order+1] = s
            if s == 'a' then
                NM:SendData(1, body(string.rep('x', 40)), 6)
                local deadline = os.clock() + 5
                while #order < 2 and os.clock() < deadline do sock:Loop() end
            elseif s == 'c' then
                NM:SendData(1, body(string.rep('y', 40)), 6)
                error('listener failed after c')
            end
        end)
        -- one frame receives them all: sent together
        NM:SendData(1, body('a'), 5) NM:SendData(1, body('b'), 5) NM:SendData(1, body('c'), 5)
        NM:SendData(1, body('d'), 5) NM:SendData(1, body('e'), 5)
    )");
    // Five letters and two inner messages make seven. Sorting then puts a to e before the texts
    // that begin with "inner", whatever the order of arrival.
    ASSERT_TRUE(WaitFor("#order >= 7"));
    // Which record the nested step takes first depends on how the bytes arrive; every body is whole.
    EXPECT_EQ(Lua("table.sort(order) result = table.concat(order, ',')").AsString(),
              "a,b,c,d,e,inner " + std::string(40, 'x') + ",inner " + std::string(40, 'y'));
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "listener failed after c"));
}
