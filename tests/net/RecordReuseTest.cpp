// Pooled records come back message after message: what is reused (the record's script
// object, its body buffer) and what must never be rewritten behind a holder's back.
#include "NetFixture.h"
#include "Packets.h"

#include "net/SessionData.h"

using namespace nettest;
using vandra::net::ByteBuffer;
using vandra::net::SessionData;

namespace {

std::string BodyText(ByteBuffer& b) {
    b.ResetPosition();
    Bytes got = b.ReadBytes();
    return std::string(got.begin(), got.end());
}

class Reuse : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        StartServer();
        host.DoString("NM = GameFramework.NetManager.mInst; seen = {}; kept = {}; up = false");
        host.DoString("NM:ConnectAsync(1, '127.0.0.1', " + std::to_string(server->Port()) +
                      ", function() up = true end, nil, nil, nil)");
        ASSERT_TRUE(TickUntil([&] { return Lua("result = up").AsBool(); }));
    }
    bool WaitFor(const std::string& condition) {
        return TickUntil([&] { return Lua("result = " + condition).AsBool(); });
    }
};

}  // namespace

TEST(SessionDataBody, RefilledInPlaceOnlyWhenNobodyElseHoldsIt) {
    SessionData sd;
    sd.InitMsg(Text("first"), 5);
    ByteBuffer* first = sd.luaReceiveData.get();
    sd.InitMsg(Text("second"), 6);
    EXPECT_EQ(sd.luaReceiveData.get(), first);  // nobody kept it: same buffer, new body
    EXPECT_EQ(BodyText(*sd.luaReceiveData), "second");

    std::shared_ptr<ByteBuffer> holder = sd.luaReceiveData;
    holder->ResetPosition();
    holder->ReadInt();  // the holder is part way through it
    sd.InitMsg(Text("third"), 5);
    EXPECT_NE(sd.luaReceiveData.get(), holder.get());
    EXPECT_EQ(holder->Position(), 4u);
    EXPECT_EQ(BodyText(*holder), "second");
    EXPECT_EQ(BodyText(*sd.luaReceiveData), "third");

    // A buffer closed by its reader comes back as a fresh one, positioned at the start.
    holder.reset();
    sd.luaReceiveData->Close();
    sd.InitMsg(Text(""), 0);
    ASSERT_FALSE(sd.luaReceiveData->IsClosed());
    EXPECT_EQ(sd.luaReceiveData->Position(), 0u);
    EXPECT_EQ(sd.luaReceiveData->ReadableLen(), 4);
    EXPECT_EQ(sd.luaReceiveData->ReadInt(), 0);
}

TEST_F(Reuse, ARecordComesBackAsTheSameObjectAndKeptBodiesStayTheirs) {
    host.DoString(R"(
        NM:AddListener(1, 8, function(t, sd)
            seen[#seen + 1] = sd
            kept[#kept + 1] = sd.LuaReceiveData
        end)
        local function body(s) local b = GameFramework.ByteBuffer.New() b:WriteString(s) return b:ToBytes() end
        NM:SendData(1, body("one"), 8)
    )");
    ASSERT_TRUE(WaitFor("#seen == 1"));
    // The pool holds the one record; the next request takes it again.
    host.DoString(R"(
        local b = GameFramework.ByteBuffer.New() b:WriteString("two")
        NM:SendData(1, b:ToBytes(), 8)
    )");
    ASSERT_TRUE(WaitFor("#seen == 2"));
    EXPECT_TRUE(Lua(R"(
        local function text(b) b:ResetPosition() b:ReadInt() return b:ReadString() end
        result = rawequal(seen[1], seen[2]) and seen[2].ServiceID == 8
             and text(kept[1]) == "one" and text(kept[2]) == "two"
    )")
                    .AsBool());
}

TEST_F(Reuse, RecordsTakenOutOfThePoolAreReleasedOnceScriptsLetGo) {
    auto s = net->GetSocket(1);
    host.DoString("n = 0 NM:AddListener(1, 9, function(t, sd) n = n + 1 end)");
    // Many messages in one arrival: one batch, so each gets a record of its own.
    auto burst = [&](int count) {
        Bytes stream;
        for (int i = 0; i < count; ++i) stream = Cat({stream, Packet(9, 0, Text("x"))});
        s->DoReceive(stream.data(), static_cast<int>(stream.size()));
    };
    burst(100);
    ASSERT_TRUE(WaitFor("n == 100"));
    std::vector<std::weak_ptr<SessionData>> dropped(s->sessionDataList.begin(), s->sessionDataList.end());
    ASSERT_GE(dropped.size(), 100u);
    s->sessionDataList.clear();  // native code lets go of the pool
    // Later traffic makes new records; the dropped ones must not be kept alive for ever.
    burst(1000);
    ASSERT_TRUE(WaitFor("n == 1100"));
    host.DoString("collectgarbage() collectgarbage()");
    std::size_t alive = 0;
    for (auto& w : dropped) alive += !w.expired();
    EXPECT_EQ(alive, 0u);
}
