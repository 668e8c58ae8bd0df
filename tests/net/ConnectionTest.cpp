// A connection against the real game server on loopback: connect, announce, send,
// receive, liveness, failures and the cache of sent bytes.
#include "NetFixture.h"
#include "Packets.h"

#include "net/Reachability.h"

using namespace nettest;
using vandra::net::SocketClientProxy;

namespace {

// The parameter is both the address the server listens on and the one the client dials, so the two
// share an address family.
class Connection : public NetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    std::shared_ptr<SocketClientProxy> Connected(const std::string& host) {
        auto s = std::make_shared<SocketClientProxy>(7);
        s->Connect(host, server->Port());
        EXPECT_TRUE(TickUntil([&] {
            s->Loop();
            return log.Count("CONNECT_SUCCEED") > 0;
        }));
        return s;
    }
};

}  // namespace

// Connect only starts the attempt. The outcome reaches the event log when Loop runs, so each wait
// calls Loop itself.
TEST_P(Connection, ConnectsOnceAnnouncedAndRoundTripsAPacket) {
    gameserver::Options o;
    o.host = GetParam();
    StartServer(o);
    auto s = std::make_shared<SocketClientProxy>(7);
    s->Connect(GetParam(), server->Port());
    EXPECT_TRUE(log.names.empty());  // announced by the per-frame step, never by Connect
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return !log.names.empty();
    }));
    EXPECT_EQ(log.names, std::vector<std::string>{"CONNECT_SUCCEED"});
    EXPECT_EQ(log.sockets[0], s);
    EXPECT_EQ(s->SocketIsV6(), std::string(GetParam()) == "::1");
    EXPECT_TRUE(s->IsConnected(false));
    EXPECT_TRUE(s->IsConnected(true));

    // Connect on a live connection does nothing; the success is not announced again.
    s->Connect(GetParam(), server->Port());
    for (int i = 0; i < 3; ++i) s->Loop();
    EXPECT_EQ(log.names.size(), 1u);

    // The qualified name picks the base class's Send, which returns the callback id given to the
    // request. The reply carries the same id.
    std::int32_t id = s->SocketClient::Send(Text("ping"), std::int32_t(1001));
    EXPECT_EQ(id, 2);  // the first id a connection issues
    // The reply as the dispatch would hand it on: decoded, not dispatched yet.
    ASSERT_TRUE(TickUntil([&] {
        // CheckReceive takes the place of Loop because the reply has to stay in responeList for
        // the test to inspect.
        s->CheckReceive();
        return !s->responeList.empty();
    }));
    auto sd = s->responeList.back();
    EXPECT_EQ(sd->serviceId, 1001u);
    EXPECT_EQ(sd->callbackId, 2u);
    // An integer precedes the body and has to be read off first. ReadBytes then asks for 100
    // bytes, but only the four of "ping" are left, so it returns those.
    sd->LuaReceiveData()->ReadInt();
    EXPECT_EQ(sd->LuaReceiveData()->ReadBytes(100), Text("ping"));
}

INSTANTIATE_TEST_SUITE_P(Loopback, Connection, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) { return std::string(info.param[0] == ':' ? "IPv6" : "IPv4"); });

// The failure is already logged when Connect returns, with no Loop call in between, unlike the
// refused connect of the next test.
TEST_F(NetFixture, UnresolvableHostFailsBeforeConnectReturns) {
    auto s = std::make_shared<SocketClientProxy>(3);
    // A label longer than 63 bytes is refused by the resolver without asking any server.
    s->Connect(std::string(64, 'a') + ".invalid", 4000);
    EXPECT_EQ(log.names, std::vector<std::string>{"CONNECT_FAILED"});
    EXPECT_FALSE(s->ErrorMessage().empty());
    EXPECT_FALSE(s->HasSocket());
}

// A connect to the port held by DeadPort is refused. Once Release has given it up, the server can
// bind the same number, and ReConnect, which takes no address, finds a listener at the stored one.
TEST_F(NetFixture, RefusedConnectIsReportedByTheNextFrameAndReConnectAnnouncesAgain) {
    DeadPort dead;
    std::uint16_t port = dead.port();
    auto s = std::make_shared<SocketClientProxy>(3);
    s->Connect("127.0.0.1", port);
    EXPECT_TRUE(log.names.empty());
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return !log.names.empty();
    }));
    EXPECT_EQ(log.names, std::vector<std::string>{"CONNECT_FAILED"});
    EXPECT_NE(s->ErrorMessage().find("refused"), std::string::npos) << s->ErrorMessage();

    dead.Release();
    gameserver::Options o;
    o.port = port;
    StartServer(o);
    s->ReConnect();
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 1;
    }));
    s->ReConnect();  // a repeated success is announced again
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 2;
    }));
    EXPECT_EQ(log.Count("CONNECT_FAILED"), 1);
}

TEST_F(NetFixture, ServerCloseIsNoticedByTheLivenessTestBeforeASend) {
    StartServer();
    auto s = std::make_shared<SocketClientProxy>(4);
    s->Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 1;
    }));
    // A client can see its connect succeed before the server has accepted it. Without this wait
    // CloseAll could run too early and miss the connection.
    ASSERT_TRUE(WaitServerConnections(1));
    server->CloseAll();
    // The per-frame receive alone only sees that nothing is there.
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return s->HasSocket() && !s->IsConnected(true);
    }));
    EXPECT_TRUE(s->IsConnected(false));  // still "connected" until a send finds out
    log.names.clear();
    logs.Clear();
    s->SendData(nullptr, 1001, vandra::script::Value());
    EXPECT_EQ(log.names, std::vector<std::string>{"DISCONNECTED"});
    // This has to stop the test on failure, since size() - 2 below would wrap round on a shorter
    // log.
    ASSERT_GE(logs.Lines().size(), 2u);
    const auto& lines = logs.Lines();
    EXPECT_EQ(lines[lines.size() - 2].text, "--------------------DoSend-------------------CheckReceive3------- ");
    EXPECT_EQ(lines.back().text, "--------------------NetState.DISCONNECTED--------------------------");
    EXPECT_EQ(lines.back().level, vandra::engine::LogLevel::Error);
    // Its packet never left, so no record waits for a reply.
    EXPECT_EQ(s->requestList.count(1001), 0u);
}

TEST_F(NetFixture, NoNetworkMeansNotConnected) {
    StartServer();
    auto s = std::make_shared<SocketClientProxy>(5);
    s->Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 1;
    }));
    // The override is static, so it reaches beyond this socket until UseHostState lifts it. The
    // socket stays open meanwhile and counts as connected afterwards without a new Connect.
    vandra::net::Reachability::SetReachable(false);
    EXPECT_FALSE(s->IsConnected(false));
    EXPECT_FALSE(s->IsConnected(true));
    EXPECT_FALSE(s->Send(Text("x"), std::uint32_t(9)));  // the checked form reports the loss
    // The two IsConnected calls only answer; the one event comes from Send.
    EXPECT_EQ(log.Count("DISCONNECTED"), 1);
    vandra::net::Reachability::UseHostState();  // the loopback peer is reachable again
    EXPECT_TRUE(s->IsConnected(true));
}

TEST_F(NetFixture, ClearAndCloseRaiseNoEventAndStopTheStep) {
    StartServer();
    auto s = std::make_shared<SocketClientProxy>(6);
    s->Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 1;
    }));
    // CloseAndInitTcp drops the socket but keeps the address, so Connect works without arguments
    // afterwards.
    s->CloseAndInitTcp();
    EXPECT_FALSE(s->HasSocket());
    s->Connect();  // the stored address
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 2;
    }));
    s->Clear();
    EXPECT_EQ(s->ErrorMessage(), "");
    for (int i = 0; i < 5; ++i) s->Loop();
    // The two entries are the two successes: neither CloseAndInitTcp nor Clear added one, nor did
    // the steps after Clear.
    EXPECT_EQ(log.names.size(), 2u);
}

// The send completion runs on the worker while the main thread keeps appending.
TEST_F(NetFixture, SentBytesCacheIsEmptiedByTheSendCompletion) {
    StartServer();
    auto s = std::make_shared<SocketClientProxy>(8);
    s->Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        return log.Count("CONNECT_SUCCEED") == 1;
    }));
    int replies = 0;
    // Nothing waits between the sends, so the cache can grow here while completions on the worker
    // empty it. Services cycle through 1000, 1001 and 1002.
    for (int i = 0; i < 200; ++i) s->SocketClient::Send(Bytes(100, std::uint8_t(i)), std::int32_t(1000 + i % 3));
    ASSERT_TRUE(TickUntil([&] {
        s->Loop();
        replies = static_cast<int>(server->Requests());
        // Both conditions are needed: the server can have counted all 200 requests while the last
        // send completion has yet to empty the cache.
        return replies == 200 && s->SentCacheLength() == 0;
    }));
    s->ReSendCachedData();  // nothing is left readable to resend
    EXPECT_EQ(s->SentCacheLength(), 0);
}

// Derive gets the interfaces and routing tables as arguments, so the result does not depend on the
// machine running the test. The texts follow the layout of Linux's /proc/net/route and
// /proc/net/ipv6_route.
TEST(Reachability, SomeNetworkMeansAnInterfaceUpWithARoute) {
    using R = vandra::net::Reachability;
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string v4default = header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string v6global =
        "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "00000100 00000001 00000000 00000001     wlan0\n";
    const std::string v6linkOnly =
        "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "00000100 00000002 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "ffffffff 00000001 00000000 00200200       lo\n";
    const std::vector<R::Interface> lo{{"lo", true, true}};
    const std::vector<R::Interface> loEth{{"lo", true, true}, {"eth0", true, false}};
    const std::vector<R::Interface> loEthDown{{"lo", true, true}, {"eth0", false, false}};
    const std::vector<R::Interface> wlan{{"wlan0", true, false}};
    struct Case {
        const char* what;
        std::vector<R::Interface> interfaces;
        std::string v4, v6;
        bool network, loopback;
    };
    // With the same IPv4 table, eth0 up gives a network and eth0 down gives none. The last row
    // lists no lo interface, so loopback is false although there is a network.
    const Case cases[] = {
        {"loopback only", lo, header, v6linkOnly, false, true},
        {"eth0 up with a default route", loEth, v4default, "", true, true},
        {"eth0 down", loEthDown, v4default, "", false, true},
        {"eth0 up without a route", loEth, header, "", false, true},
        {"eth0 with only link-local routes", loEth, header, v6linkOnly, false, true},
        {"wlan0 with a global IPv6 route", wlan, header, v6global, true, false},
    };
    for (const auto& c : cases) {
        R::HostState s = R::Derive(c.interfaces, c.v4, c.v6);
        EXPECT_EQ(s.network, c.network) << c.what;
        EXPECT_EQ(s.loopback, c.loopback) << c.what;
    }
}
