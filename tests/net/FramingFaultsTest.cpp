// Hostile or broken server data over a real connection: bodies over the limit,
// bodies that do not inflate, and the outgoing header layout.
#include "NetFixture.h"
#include "Packets.h"

using namespace nettest;
using vandra::net::SocketClient;
using vandra::net::SocketClientProxy;

namespace {

class Faults : public NetFixture {
protected:
    std::shared_ptr<SocketClientProxy> Open() {
        StartServer();
        auto s = net->GetSocket(2);
        s->Connect("127.0.0.1", server->Port());
        EXPECT_TRUE(TickUntil([&] { return log.Count("CONNECT_SUCCEED") == 1; }));
        return s;
    }
    // Asks the server to write `raw` back as it is.
    void Echo(SocketClientProxy& s, const Bytes& raw) { s.SendData(&raw, 900006, vandra::script::Value()); }
    int Received(SocketClientProxy& s) { return static_cast<int>(s.sessionDataList.size()); }
};

}  // namespace

TEST_F(Faults, HeaderOverTheBodyLimitDropsTheConnectionAndReportsIt) {
    runtime.GetSettings().Set("net.max_body_size", "1000");
    auto s = Open();
    ASSERT_EQ(s->MaxBodySize(), 1000u);
    Echo(*s, Cat({Packet(1, 1, Text("before")), RawPacket(1001, 2, 2, 0, Bytes(100, 0))}));
    ASSERT_TRUE(TickUntil([&] { return log.Count("DISCONNECTED") == 1; }));
    EXPECT_EQ(Received(*s), 1);  // the packet before it still arrived
    EXPECT_EQ(s->CachedSize(), 0u);
    EXPECT_FALSE(s->HasSocket());
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "over the limit of 1000"));
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error,
                              "--------------------NetState.DISCONNECTED--------------------------"));
    // Nothing is cached for ever, and the manager's step keeps running.
    for (int i = 0; i < 5; ++i) runtime.Tick(0.02);
    EXPECT_EQ(log.Count("DISCONNECTED"), 1);
}

TEST_F(Faults, OverLimitFoundByTheLivenessTestIsReportedOnce) {
    runtime.GetSettings().Set("net.max_body_size", "10");
    auto s = Open();
    Echo(*s, RawPacket(0x7FFFFFFF, 2, 2, 0, {}));
    // Wait until the bytes are there without stepping the manager, then send: the test
    // in front of the send reads them.
    ASSERT_TRUE(TickUntil([&] { return server->Requests() >= 1; }, 0.0));
    while (s->HasSocket()) {
        s->SocketClient::Send(Text("x"), std::int32_t(5));
    }
    EXPECT_EQ(log.Count("DISCONNECTED"), 1);
}

TEST_F(Faults, BodiesThatDoNotInflateAreDroppedAndTheStreamStaysAligned) {
    runtime.GetSettings().Set("net.max_inflate_size", "4096");
    auto s = Open();
    ASSERT_EQ(s->MaxInflateSize(), 4096u);
    s->sessionDataList.clear();
    Echo(*s, Cat({RawPacket(6, 1, 50, 1, {1, 2, 3, 4, 5, 6}),  // not a zlib stream
                  Packet(51, 2, Bytes(100000, 'x'), 1),        // inflates past the limit
                  Packet(52, 3, Text("after"), 1)}));
    ASSERT_TRUE(TickUntil([&] { return Received(*s) >= 3; }));
    // The two bad ones reached no listener: they went to the data-error callback.
    ASSERT_EQ(Received(*s), 3);
    EXPECT_TRUE(s->sessionDataList[0]->bodyFailed);
    EXPECT_TRUE(s->sessionDataList[1]->bodyFailed);
    auto last = s->sessionDataList.back();
    EXPECT_FALSE(last->bodyFailed);
    EXPECT_EQ(last->serviceId, 52u);
    last->LuaReceiveData()->ResetPosition();
    EXPECT_EQ(last->LuaReceiveData()->ReadBytes(), Text("after"));
    EXPECT_EQ(logs.Count("did not inflate"), 2u);
    EXPECT_EQ(log.Count("DISCONNECTED"), 0);
    EXPECT_TRUE(s->IsConnected(true));
}

TEST(Framing, OutgoingHeaderLayout) {
    SocketClient c(1);
    const Bytes body{1, 2, 3};
    EXPECT_EQ(c.WrapHead(&body, 1001, 2), (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0x03, 0xE9, 1, 2, 3}));
    EXPECT_EQ(c.WrapHead(nullptr, 7, 9), (Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 7}));
    EXPECT_EQ(SocketClient::ReadUInt32(Bytes{0xFF, 0, 0, 1}, 0), 0xFF000001u);
    EXPECT_TRUE(SocketClient::ReadBoolean(Bytes{0, 2}, 1));
    Bytes b(4);
    SocketClient::IntSaveToBytes(b, 1, 0x0A0B0C, 3);
    EXPECT_EQ(b, (Bytes{0, 0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(c.DecompressPacket(Zlib(Text("hello"))), Text("hello"));
    EXPECT_THROW(c.DecompressPacket(Text("no zlib")), std::runtime_error);

    EXPECT_EQ(c.NextCallbackId(), 2);
    c.callbackId = 2147483646;
    EXPECT_EQ(c.NextCallbackId(), 1);
}
