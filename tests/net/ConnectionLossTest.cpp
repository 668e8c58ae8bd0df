// Connections that go away: a silent close during a connect, a reset by the server, a
// reconnect after a server closed mid-packet, and requests left by a lost connection.
#include "NetFixture.h"
#include "Packets.h"

#include "net/NetWorker.h"

#include <asio/post.hpp>

#include <future>

using namespace nettest;

namespace {

class Loss : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        host.DoString("NM = GameFramework.NetManager.mInst; calls = {}; got = {}");
        host.DoString(R"(
            function connect(type, port)
                NM:ConnectAsync(type, '127.0.0.1', port,
                    function(s) calls[#calls+1] = 'connected ' .. s.ServerType end,
                    function(s) calls[#calls+1] = 'disconnected ' .. s.ServerType end,
                    function(s) calls[#calls+1] = 'failed ' .. s.ServerType end, nil)
            end
            function body(s) local b = GameFramework.ByteBuffer.New() b:WriteString(s) return b:ToBytes() end
            function text(sd) sd.LuaReceiveData:ReadInt() return sd.LuaReceiveData:ReadString() end
        )");
    }
    std::string Calls() { return Lua("result = table.concat(calls, ',')").AsString(); }
    bool WaitFor(const std::string& condition) {
        return TickUntil([&] { return Lua("result = " + condition).AsBool(); });
    }
    // Lets every completion the network worker has queued so far run.
    static void DrainWorker() {
        for (int round = 0; round < 3; ++round) {
            std::promise<void> done;
            asio::post(vandra::net::NetWorker::Instance().io(), [&] { done.set_value(); });
            done.get_future().wait();
        }
    }
};

}  // namespace

TEST_F(Loss, SilentCloseDuringAConnectStaysSilent) {
    DeadPort dead;  // the connect would be refused
    host.DoString("connect(3, " + std::to_string(dead.port()) + ") NM:OnCloseAndClearTcp(3)");
    DrainWorker();
    for (int i = 0; i < 5; ++i) runtime.Tick(1.0);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(log.names.empty());
    EXPECT_TRUE(net->reConnectList.empty());
    EXPECT_EQ(net->reconnectNum, 0);
}

TEST_F(Loss, OneConnectionsFailureDoesNotStarveTheOthers) {
    StartServer();
    host.DoString("connect(1, " + std::to_string(server->Port()) + ") connect(2, " + std::to_string(server->Port()) +
                  ")");
    ASSERT_TRUE(WaitFor("#calls == 2"));
    auto first = net->GetSocket(1), second = net->GetSocket(2);

    // A listener of the first connection fails in the frame that also brings the second its message.
    host.DoString(R"(
        NM:AddListener(1, 8, function() error("listener of 1 failed") end)
        NM:AddListener(2, 8, function(t, sd) got[#got+1] = text(sd) end)
        NM:SendData(1, body("a"), 8) NM:SendData(2, body("b"), 8)
    )");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((first->BytesWaiting() == 0 || second->BytesWaiting() == 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    runtime.Tick(0.02);
    EXPECT_EQ(Lua("result = table.concat(got, ',')").AsString(), "b");
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error, "listener of 1 failed"));

    // The server resets the first connection: its step reports it at once, with no send.
    host.DoString("calls = {} NM:SendData(1, nil, 900007)");
    ASSERT_TRUE(WaitFor("#calls >= 1"));
    EXPECT_EQ(Calls(), "disconnected 1");
    EXPECT_TRUE(logs.Contains(vandra::engine::LogLevel::Error,
                              "--------------------NetState.DISCONNECTED-------------------CheckReceive2------- "));
    EXPECT_NE(first->ErrorMessage().find("reset"), std::string::npos) << first->ErrorMessage();
    for (int i = 0; i < 3; ++i) runtime.Tick(0.02);
    EXPECT_EQ(Calls(), "disconnected 1");  // reported once
    host.DoString("NM:SendData(2, body('still'), 8)");
    ASSERT_TRUE(WaitFor("#got == 2"));
    EXPECT_EQ(Lua("result = got[2]").AsString(), "still");
}

TEST_F(Loss, ReconnectStartsWithAnEmptyDecoderAndNoRequestOfTheLostConnection) {
    StartServer();
    host.DoString("connect(1, " + std::to_string(server->Port()) + ")");
    ASSERT_TRUE(WaitFor("#calls == 1"));
    auto s = net->GetSocket(1);
    host.DoString(R"(
        NM:AddListener(1, 30, function(t, sd) got[#got+1] = text(sd) .. '/' .. tostring(sd.RequestData and sd.RequestData.n) end)
        NM:AddListener(1, 31, function(t, sd) got[#got+1] = 'stray 31' end)
    )");
    // Half a packet (a header announcing 100 bytes, 10 of them), then the server closes.
    const Bytes half = RawPacket(100, 5, 31, 0, Bytes(10, 'z'));
    std::string chars;
    for (auto b : half) chars += (chars.empty() ? "" : ",") + std::to_string(b);
    host.DoString("NM:SendData(1, string.char(" + chars + "), 900006)");
    ASSERT_TRUE(TickUntil([&] { return s->CachedSize() == half.size(); }));
    // A request of service 30 is pending when the connection goes.
    host.DoString("NM:SendData(1, nil, 900001) NM:SendData(1, body('lost'), 30, { n = 1 })");
    ASSERT_TRUE(TickUntil([&] { return server->OpenConnections() == 0 && !net->IsConnected(1, true); }));
    // A send on the lost connection: nothing goes out, so nothing may wait for a reply (the
    // request sent just before the loss may be pending: the server may have closed first).
    const std::uint32_t refusedId = static_cast<std::uint32_t>(s->callbackId + 1);
    host.DoString("NM:SendData(1, body('refused'), 30, { n = 2 })");
    EXPECT_TRUE(!s->requestList.count(30) || s->requestList[30]->callbackId != refusedId);

    host.DoString("calls = {} NM:IsReConnect(1, true)");
    ASSERT_TRUE(WaitFor("#calls == 1"));
    EXPECT_EQ(s->CachedSize(), 0u);
    host.DoString("NM:SendData(1, body('fresh'), 30, { n = 3 }) NM:SendData(1, body('next'), 30)");
    ASSERT_TRUE(WaitFor("#got == 2"));
    // The first reply of the new connection is delivered, to its own request.
    EXPECT_EQ(Lua("result = table.concat(got, ',')").AsString(), "fresh/3,next/nil");
}
