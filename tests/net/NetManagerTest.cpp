// The network manager's callbacks and reconnect policy, with game time stepped by hand.
#include "NetFixture.h"

using namespace nettest;

namespace {

class Manager : public NetFixture {
protected:
    void SetUp() override {
        // The base step comes first: it registers the network classes in the script host and runs
        // the first frame, and the chunks below need both.
        NetFixture::SetUp();
        host.DoString("NM = GameFramework.NetManager.mInst; calls = {}");
        // Each callback adds one line with the server type, such as "failed 4", so that the order
        // and the number of calls can be checked from C++. The last callback gets the type itself,
        // not a connection.
        host.DoString(R"(
            function connect(type, port)
                NM:ConnectAsync(type, '127.0.0.1', port,
                    function(s) calls[#calls+1] = 'connected ' .. s.ServerType end,
                    function(s) calls[#calls+1] = 'disconnected ' .. s.ServerType end,
                    function(s) calls[#calls+1] = 'failed ' .. s.ServerType end,
                    function(t) calls[#calls+1] = 'gaveup ' .. t end)
            end
        )");
    }
    std::string Calls() { return Lua("result = table.concat(calls, ',')").AsString(); }
    // Only lines that begin with the prefix count. Asking for "connected" skips "disconnected 2",
    // where the plain search finds the word at position 4 instead of 1.
    int Count(const std::string& prefix) {
        return static_cast<int>(Lua("local n = 0 for _, c in ipairs(calls) do if c:find('" + prefix +
                                    "', 1, true) == 1 then n = n + 1 end end result = n")
                                    .AsNumber());
    }
};

}  // namespace

TEST_F(Manager, ThirtyOneAttemptsThenOnReConnectFailedOnce) {
    // Must live until the end of the test, as it keeps the port bound and so every attempt
    // refused.
    DeadPort dead;
    host.DoString("connect(4, " + std::to_string(dead.port()) + ")");
    // This failure belongs to the connect call itself, not to a reconnect, which is why the loop
    // waits for attempts + 1 failures.
    ASSERT_TRUE(TickUntil([&] { return Count("failed") == 1; }));
    EXPECT_EQ(net->reConnectList, std::vector<int>{4});
    int attempts = 0;
    // Each pass: 3 s of game time, then wait for the attempt's failure.
    for (int pass = 0; pass < 40; ++pass) {
        // A rise of the counter is the sign that this pass started an attempt. The 40 passes go
        // beyond the 31 expected attempts, so a further one would be noticed.
        int before = net->reconnectNum;
        runtime.Tick(3.0);
        if (net->reconnectNum > before) {
            ++attempts;
            ASSERT_TRUE(TickUntil([&] { return Count("failed") == attempts + 1; }, 0.0));
        }
    }
    EXPECT_EQ(attempts, 31);
    EXPECT_EQ(Count("gaveup"), 1);
    EXPECT_EQ(Lua("result = calls[#calls]").AsString(), "gaveup 4");
    EXPECT_TRUE(net->socketList.empty());
    EXPECT_EQ(net->reConnectList, std::vector<int>{4});  // stays queued; later passes do nothing
}

TEST_F(Manager, PassesAreThreeSecondsApartAndASuccessResetsTheCounter) {
    gameserver::Options refusing;
    // An hour outlasts the test, so connecting keeps failing until this server is replaced.
    refusing.refuseFor = std::chrono::hours(1);
    StartServer(refusing);
    std::uint16_t port = server->Port();
    host.DoString("connect(2, " + std::to_string(port) + ")");
    // Waiting with frames of 0 seconds leaves the clock alone, so only the explicit ticks count
    // towards the 3 seconds.
    ASSERT_TRUE(TickUntil([&] { return Count("failed") == 1; }, 0.0));
    ASSERT_EQ(net->reConnectList, std::vector<int>{2});

    // At once: no pass ran in the last 3 seconds (time starts at 0.02 here).
    runtime.Tick(3.0);
    EXPECT_EQ(net->reconnectNum, 1);
    ASSERT_TRUE(TickUntil([&] { return Count("failed") == 2; }, 0.0));
    runtime.Tick(2.9);  // not yet 3 seconds since the last pass
    EXPECT_EQ(net->reconnectNum, 1);
    // 2.9 and 0.2 make 3.1 seconds since the last pass, enough for the second one.
    runtime.Tick(0.2);
    EXPECT_EQ(net->reconnectNum, 2);
    ASSERT_TRUE(TickUntil([&] { return Count("failed") == 3; }, 0.0));

    // The old server has to go before the new one can take the same port, the one the queued
    // connection keeps trying.
    server.reset();
    gameserver::Options o;
    o.port = port;
    StartServer(o);
    runtime.Tick(3.0);
    ASSERT_TRUE(TickUntil([&] { return Count("connected") == 1; }, 0.0));
    EXPECT_EQ(net->reconnectNum, 0);
    EXPECT_TRUE(net->reConnectList.empty());
    EXPECT_TRUE(net->isConnected);

    // After a success a disconnect queues nothing: the scripts decide.
    ASSERT_TRUE(WaitServerConnections(1));
    server->CloseAll();
    ASSERT_TRUE(TickUntil([&] { return !net->IsConnected(2, true); }, 0.0));
    // Sending on the lost connection must not report the loss again: after the check above and
    // this send together the count is 1.
    host.DoString("NM:SendData(2, 'x', 1)");
    EXPECT_EQ(Count("disconnected"), 1);
    EXPECT_TRUE(net->reConnectList.empty());
    // Asking twice leaves a single entry in the queue.
    host.DoString("NM:ReConnect(2, true) NM:ReConnect(2, true)");
    EXPECT_EQ(net->reConnectList, std::vector<int>{2});
    EXPECT_TRUE(Lua("result = NM:IsReConnect(2, true)").AsBool());  // at once, clock restarted
    // Exact equality works because no frame runs between the script call and this line, so both
    // sides come from the same game time.
    EXPECT_EQ(net->reconnectTime, static_cast<float>(runtime.GetTime().time));
    ASSERT_TRUE(TickUntil([&] { return Count("connected") == 2; }, 0.0));
}

TEST_F(Manager, ConnectAsyncOnALiveConnectionOnlySwapsCallbacks) {
    StartServer();
    host.DoString("connect(1, " + std::to_string(server->Port()) + ")");
    ASSERT_TRUE(TickUntil([&] { return Count("connected") == 1; }));
    ASSERT_TRUE(WaitServerConnections(1));
    auto accepted = server->Accepted();
    // Emptying calls first means that a "connected" from the second request would show up below.
    host.DoString("calls = {} connect(1, " + std::to_string(server->Port()) + ")");
    for (int i = 0; i < 5; ++i) runtime.Tick(0.02);
    EXPECT_EQ(server->Accepted(), accepted);
    // The second request put the flag back to false although the connection is alive. With the
    // flag true, as in the test before, a disconnect queues nothing; with it false the type is
    // queued.
    EXPECT_FALSE(net->isConnected);
    EXPECT_EQ(Calls(), "");
    // Now a disconnect of any connection queues its type by itself.
    server->CloseAll();
    ASSERT_TRUE(TickUntil([&] { return !net->IsConnected(1, true); }, 0.0));
    host.DoString("NM:SendData(1, nil, 1)");
    EXPECT_EQ(Calls(), "disconnected 1");
    EXPECT_EQ(net->reConnectList, std::vector<int>{1});
}

TEST_F(Manager, UnknownServerTypesGetIdleConnectionsAndSilentCloseKeepsListeners) {
    EXPECT_FALSE(Lua("result = NM:IsConnected(11, false)").AsBool());
    host.DoString("NM:AddListener(12, 5, function() end) NM:SendData(13, 'abc', 5, {})");
    // Types 11, 12 and 13 each got an entry at first use, by a query, a listener and a send. They
    // stand in that order, so index 1 is type 12.
    ASSERT_EQ(net->socketList.size(), 3u);
    for (auto& s : net->socketList) EXPECT_FALSE(s->HasSocket());
    EXPECT_EQ(net->socketList[1]->ServerType(), 12);

    StartServer();
    host.DoString("connect(12, " + std::to_string(server->Port()) + ")");
    ASSERT_TRUE(TickUntil([&] { return Count("connected") == 1; }));
    // Drops the events of the connect, so that whatever is logged from here on comes from the
    // close.
    log.names.clear();
    host.DoString("NM:OnCloseAndClearAllTcp()");
    for (int i = 0; i < 3; ++i) runtime.Tick(0.02);
    EXPECT_TRUE(log.names.empty());
    EXPECT_EQ(Count("disconnected"), 0);
    // The listener for service 5 outlives the close, and the same entry serves the next connect.
    // Clear, further down, removes the entries themselves.
    EXPECT_EQ(net->socketList[1]->listeners.count(5), 1u);
    host.DoString("connect(12, " + std::to_string(server->Port()) + ")");
    ASSERT_TRUE(TickUntil([&] { return Count("connected") == 2; }));

    host.DoString("NM:Clear()");
    EXPECT_TRUE(net->socketList.empty());
}

TEST_F(Manager, QuitClearsAndLogs) {
    host.DoString("NM:AddListener(3, 5, function() end)");
    runtime.Shutdown();
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "应用程序退出"));
    // TearDown calls Clear through net when it is set; after the shutdown that has to be skipped.
    net = nullptr;
}
