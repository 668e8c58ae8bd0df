// Script bindings of the network subsystem. Byte arrays cross as Lua strings.
#include "net/bindings.h"

#include "config/LuaStringBuffer.h"
#include "engine/Runtime.h"
#include "net/ByteBuffer.h"
#include "net/NetManager.h"
#include "net/SessionData.h"
#include "net/SocketClientProxy.h"
#include "script/Bind.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vandra::net {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string StringOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

void BindByteBuffer(script::Host& host) {
    using B = ByteBuffer;
    host.Class<B>("GameFramework.ByteBuffer")
        .Constructor([] { return std::make_shared<B>(); })
        .Constructor([](std::optional<std::string> data) {
            if (!data) return std::make_shared<B>(std::nullopt);
            return std::make_shared<B>(BytesOf(*data));
        })
        .Method("WriteByte", [](B& b, std::uint8_t v) { b.WriteByte(v); })
        .Method("WriteShort", [](B& b, std::uint16_t v) { b.WriteShort(v); })
        .Method("WriteInt", [](B& b, std::int32_t v) { b.WriteInt(v); })
        .Method("WriteLong", [](B& b, std::int64_t v) { b.WriteLong(v); })
        .Method("WriteFloat", [](B& b, float v) { b.WriteFloat(v); })
        .Method("WriteDouble", [](B& b, double v) { b.WriteDouble(v); })
        .Method("WriteString", [](B& b, std::string_view v) { b.WriteString(v); })
        .Method("WriteBytes", [](B& b, std::string_view v) {
            b.WriteBytes(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
        })
        .Method("WriteBuffer", [](B& b, config::LuaStringBuffer* strBuffer) {
            if (!strBuffer) b.WriteBuffer(nullptr);
            if (!strBuffer->buffer) throw std::runtime_error("LuaStringBuffer holds no bytes");
            b.WriteBuffer(strBuffer->buffer.get());
        })
        .Method("ReadByte", &B::ReadByte)
        .Method("ReadShort", &B::ReadShort)
        .Method("ReadInt", &B::ReadInt)
        .Method("ReadLong", &B::ReadLong)
        .Method("ReadFloat", &B::ReadFloat)
        .Method("ReadDouble", &B::ReadDouble)
        .Method("ReadString", &B::ReadString)
        .Method("ReadBytes", [](B& b) { return StringOf(b.ReadBytes()); })
        .Method("ReadBytes", [](B& b, std::int32_t len) { return StringOf(b.ReadBytes(len)); })
        .Method("ReadBuffer", &B::ReadBuffer)
        .Method("ReadableLen", &B::ReadableLen)
        .Method("ToBytes", [](B& b) { return StringOf(b.ToBytes()); })
        .Method("Flush", &B::Flush)
        .Method("Clear", &B::Clear)
        .Method("ResetPosition", &B::ResetPosition)
        .Method("Close", &B::Close);
}

template <class T, class Builder>
Builder& SocketTcpMembers(Builder& c) {
    c.Method("SetAddress", [](T& s, std::string host, int port) { s.SetAddress(host, port); })
        .Method("Connect", [](T& s) { s.Connect(); })
        .Method("Connect", [](T& s, std::string host, int port) { s.Connect(host, port); })
        .Method("ClearCachedData", [](T& s) { s.ClearCachedData(); })
        .Method("ReSendCachedData", [](T& s) { s.ReSendCachedData(); })
        .Method("Loop", [](T& s) { s.Loop(); })
        .Method("IsConnected", [](T& s, bool really) { return s.IsConnected(really); })
        .Method("ReConnect", [](T& s) { s.ReConnect(); })
        .Method("CloseAndInitTcp", [](T& s) { s.CloseAndInitTcp(); })
        .Method("Clear", [](T& s) { s.Clear(); })
        .ReadOnly("Port", [](T& s) { return s.Port(); })
        .ReadOnly("Host", [](T& s) { return s.Host(); })
        .ReadOnly("ServerType", [](T& s) { return s.ServerType(); })
        .ReadOnly("ErrorMessage", [](T& s) { return s.ErrorMessage(); })
        .ReadOnly("IsStartConnect", [](T& s) { return s.IsStartConnect(); });
    return c;
}

// Send(data) of the connection, and on the framing layer Send(data, service): a service
// that only fits an unsigned 32-bit value takes the checked form (true when sent),
// any other the form that returns the callback id.
template <class T, class Builder>
Builder& SendForms(Builder& c) {
    c.Method("Send", [](T& s, std::string data, double service) -> script::Value {
        if (service > std::numeric_limits<std::int32_t>::max())
            return script::Value(s.Send(BytesOf(data), static_cast<std::uint32_t>(service)));
        return script::Value(s.Send(BytesOf(data), static_cast<std::int32_t>(service)));
    });
    c.Method("Send", [](T& s, std::string data) { static_cast<SocketTcp&>(s).Send(BytesOf(data)); });
    return c;
}

void BindConnections(script::Host& host) {
    auto tcp = host.Class<SocketTcp>("GameFramework.SocketTcp");
    tcp.Constructor([](int serverType) { return std::make_shared<SocketTcp>(serverType); });
    tcp.Method("Send", [](SocketTcp& s, std::string data) { s.Send(BytesOf(data)); });
    SocketTcpMembers<SocketTcp>(tcp);

    auto client = host.Class<SocketClient>("GameFramework.SocketClient");
    client.Constructor([](int serverType) { return std::make_shared<SocketClient>(serverType); });
    SendForms<SocketClient>(client);
    SocketTcpMembers<SocketClient>(client);
    client.template Base<SocketTcp>();

    using P = SocketClientProxy;
    auto proxy = host.Class<P>("GameFramework.SocketClientProxy");
    proxy.Constructor([](int serverType) { return std::make_shared<P>(serverType); })
        .Method("AddListener", [](P& p, std::uint32_t service, script::Function fn) { p.AddListener(service, fn); })
        .Method("RemoveListener",
                [](P& p, std::uint32_t service, script::Function fn) { p.RemoveListener(service, fn); })
        .Method("SendData",
                [](P& p, std::optional<std::string> data, std::uint32_t service, std::optional<script::Value> context) {
                    std::optional<Bytes> body;
                    if (data) body = BytesOf(*data);
                    p.SendData(body ? &*body : nullptr, service, context ? *context : script::Value());
                })
        .Property("onNetMsgBack", [](P& p) { return p.onNetMsgBack; },
                  [](P& p, script::Function f) { p.onNetMsgBack = std::move(f); })
        .Property("onNetDataError", [](P& p) { return p.onNetDataError; },
                  [](P& p, script::Function f) { p.onNetDataError = std::move(f); });
    SendForms<P>(proxy);
    SocketTcpMembers<P>(proxy);
    proxy.template Base<SocketClient>();
}

void BindSessionData(script::Host& host) {
    using S = SessionData;
    host.Class<S>("GameFramework.SessionData")
        .Constructor([] { return std::make_shared<S>(); })
        .Method("Init", [](S& s, std::uint32_t callbackId, std::uint32_t serviceId, std::optional<script::Value> rd) {
            s.Init(callbackId, serviceId, rd ? *rd : script::Value());
        })
        .Method("InitMsg", [](S& s, std::optional<std::string> data, std::uint32_t size) {
            Bytes b = data ? BytesOf(*data) : SessionData::EMPTY;
            s.InitMsg(b, size);
        })
        .Method("Clear", &S::Clear)
        .StaticProperty("EMPTY", [] { return std::string(); })
        .StaticProperty("NORMAL", [] { return SessionData::NORMAL; })
        .Property("errCode", &S::errCode)
        .Property("SendingData", [](S& s) { return StringOf(s.SendingData()); },
                  [](S& s, std::optional<std::string> d) {
                      if (d)
                          s.SetSendingData(BytesOf(*d));
                      else
                          s.SetSendingData(std::nullopt);
                  })
        .Property("ReceiveData",
                  [](S& s) -> std::optional<std::string> {
                      if (!s.ReceiveData()) return std::nullopt;
                      return StringOf(*s.ReceiveData());
                  },
                  [](S& s, std::optional<std::string> d) {
                      if (d)
                          s.SetReceiveData(BytesOf(*d));
                      else
                          s.SetReceiveData(std::nullopt);
                  })
        .ReadOnly("Size", [](S& s) { return s.Size(); })
        .ReadOnly("ServiceID", [](S& s) { return s.ServiceID(); })
        .ReadOnly("CallbackID", [](S& s) { return s.CallbackID(); })
        .ReadOnly("RequestData", [](S& s) { return s.RequestData(); })
        .ReadOnly("LuaSendingData", [](S& s) { return s.LuaSendingData(); })
        .ReadOnly("LuaReceiveData", [](S& s) { return s.LuaReceiveData(); });
}

void BindNetManager(script::Host& host) {
    using N = NetManager;
    host.Class<N>("GameFramework.NetManager")
        .StaticProperty("mInst", [] { return N::mInst.get(); }, [](N* n) { N::mInst = n; })
        .Method("ConnectAsync",
                [](N& n, int type, std::string host_, int port, script::Function a, script::Function b,
                   script::Function c, script::Function d) {
                    n.ConnectAsync(type, host_, port, std::move(a), std::move(b), std::move(c), std::move(d));
                })
        .Method("ReConnect", [](N& n, int type, bool again) { n.ReConnect(type, again); })
        .Method("IsReConnect", [](N& n, int type, bool first) { return n.IsReConnect(type, first); })
        .Method("IsConnected", [](N& n, int type, bool really) { return n.IsConnected(type, really); })
        .Method("AddListener",
                [](N& n, int type, std::uint32_t service, script::Function fn) { n.AddListener(type, service, fn); })
        .Method("RemoveListener",
                [](N& n, int type, std::uint32_t service, script::Function fn) { n.RemoveListener(type, service, fn); })
        .Method("SendData",
                [](N& n, int type, std::optional<std::string> data, std::uint32_t service,
                   std::optional<script::Value> context) {
                    std::optional<Bytes> body;
                    if (data) body = BytesOf(*data);
                    n.SendData(type, body ? &*body : nullptr, service, context ? *context : script::Value());
                })
        .Method("OnCloseAndClearTcp", [](N& n, int type) { n.OnCloseAndClearTcp(type); })
        .Method("OnCloseAndClearAllTcp", [](N& n) { n.OnCloseAndClearAllTcp(); })
        .Method("Clear", [](N& n) { n.Clear(); })
        .Method("GetSocket", [](N& n, int type) { return n.GetSocket(type); })
        // Game-server addresses the build provides ("net.<key>" settings); nil when unset.
        .Static("GetServerSetting",
                [](std::string key) -> std::optional<std::string> {
                    engine::Runtime* rt = engine::Runtime::Current();
                    if (!rt) return std::nullopt;
                    return rt->GetSettings().Find("net." + key);
                })
        .Method("Update", [](N& n) { n.Update(); });
}

} // namespace

void registerNetBindings(script::Host& host) {
    BindByteBuffer(host);
    BindConnections(host);
    BindSessionData(host);
    BindNetManager(host);
}

}  // namespace vandra::net
