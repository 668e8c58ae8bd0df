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

// Goes by the string's length and not by a terminator, so zero bytes inside a Lua string survive.
// The result is a copy that no longer depends on the script's string; StringOf is the exact
// reverse.
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string StringOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Registers the buffer as one chain in which Params and Doc describe the member named just before
// them, so a new member must be inserted together with its own pair. Writes go through lambdas
// that fix the argument type, which sets how many bytes a script number takes; most reads bind the
// C++ method directly. ReadBytes appears twice: without an argument it reads the count from the
// data, with one the script supplies it.
void BindByteBuffer(script::Host& host) {
    using B = ByteBuffer;
    // The length prefixes differ between the writers, so each read must match its write. The text
    // "abc" takes 2 + 3 = 5 bytes through WriteString but 4 + 3 = 7 through WriteBytes; reading
    // the second with ReadString would take half of the count for the length.
    host.Class<B>(
            "GameFramework.ByteBuffer",
            "A growable byte buffer with typed writes and reads over one position: "
            "message bodies are built and read with it. Integers are little-endian, floats and doubles big-endian; "
            "after writing, call ResetPosition before reading back.")
        .Constructor([] { return std::make_shared<B>(); })
        .Doc("an empty buffer that can be written and read")
        .Constructor([](std::optional<std::string> data) {
            // nil is passed on as an explicit nullopt and does not fall back to the default
            // constructor, because the two buffers differ: this one can be written but not read,
            // the default one allows both.
            if (!data) return std::make_shared<B>(std::nullopt);
            return std::make_shared<B>(BytesOf(*data));
        })
        .Params("data")
        .Doc(
            "a buffer that reads the byte string `data` from its start and cannot be written; with nil, an empty "
            "buffer that can be written but not read")
        .Method("WriteByte", [](B& b, std::uint8_t v) { b.WriteByte(v); })
        .Params("value")
        .Doc("writes an unsigned 8-bit value (0 to 255)")
        .Method("WriteShort", [](B& b, std::uint16_t v) { b.WriteShort(v); })
        .Params("value")
        .Doc("writes an unsigned 16-bit value (0 to 65535), 2 bytes")
        .Method("WriteInt", [](B& b, std::int32_t v) { b.WriteInt(v); })
        .Params("value")
        .Doc("writes a signed 32-bit integer, 4 bytes")
        .Method("WriteLong", [](B& b, std::int64_t v) { b.WriteLong(v); })
        .Params("value")
        .Doc("writes a signed 64-bit integer, 8 bytes")
        .Method("WriteFloat", [](B& b, float v) { b.WriteFloat(v); })
        .Params("value")
        .Doc("writes a single-precision float, 4 bytes big-endian")
        .Method("WriteDouble", [](B& b, double v) { b.WriteDouble(v); })
        .Params("value")
        .Doc("writes a double, 8 bytes big-endian")
        .Method("WriteString", [](B& b, std::string_view v) { b.WriteString(v); })
        .Params("text")
        .Doc("writes a 2-byte length, then the text's UTF-8 bytes (no terminator)")
        .Method(
            "WriteBytes",
            [](B& b, std::string_view v) { b.WriteBytes(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()); })
        .Params("bytes")
        .Doc("writes a 4-byte count, then the bytes of the byte string")
        .Method("WriteBuffer",
                [](B& b, config::LuaStringBuffer* strBuffer) {
                    // The nil case is left to WriteBuffer so that scripts get its own error text.
                    // That call has to leave by an exception, since the next line dereferences
                    // strBuffer.
                    if (!strBuffer) b.WriteBuffer(nullptr);
                    // A LuaStringBuffer can exist without bytes. It gets a separate message here,
                    // so a script can tell an empty holder from a nil argument.
                    if (!strBuffer->buffer) throw std::runtime_error("LuaStringBuffer holds no bytes");
                    b.WriteBuffer(strBuffer->buffer.get());
                })
        .Params("strBuffer")
        .Doc("as WriteBytes, for the bytes a LuaStringBuffer holds; nil raises \"strBuffer value or null\"")
        .Method("ReadByte", &B::ReadByte)
        .Doc("reads an unsigned 8-bit value; past the end of the data raises an error")
        .Method("ReadShort", &B::ReadShort)
        .Doc("reads an unsigned 16-bit value")
        .Method("ReadInt", &B::ReadInt)
        .Doc("reads a signed 32-bit integer")
        .Method("ReadLong", &B::ReadLong)
        .Doc("reads a signed 64-bit integer")
        .Method("ReadFloat", &B::ReadFloat)
        .Doc("reads a big-endian single-precision float")
        .Method("ReadDouble", &B::ReadDouble)
        .Doc("reads a big-endian double")
        .Method("ReadString", &B::ReadString)
        .Doc("reads a string written by WriteString (2-byte length, then UTF-8)")
        .Method("ReadBytes", [](B& b) { return StringOf(b.ReadBytes()); })
        .Doc("reads a 4-byte count, then that many bytes (those there are, when the data ends first)")
        .Method("ReadBytes", [](B& b, std::int32_t len) { return StringOf(b.ReadBytes(len)); })
        .Params("length")
        .Doc("reads `length` raw bytes with no count in front (fewer when the data ends first)")
        .Method("ReadBuffer", &B::ReadBuffer)
        .Doc("as ReadBytes(), the bytes as a Lua string")
        .Method("ReadableLen", &B::ReadableLen)
        .Doc("bytes left between the position and the end (0 right after writing)")
        .Method("ToBytes", [](B& b) { return StringOf(b.ToBytes()); })
        .Doc("the whole content from offset 0 as a byte string, whatever the position")
        .Method("Flush", &B::Flush)
        .Doc("flushes written data into the buffer")
        .Method("Clear", &B::Clear)
        .Doc("empties the buffer (position and length 0); it stays usable")
        .Method("ResetPosition", &B::ResetPosition)
        .Doc("moves the position to 0, keeping the content: call it before reading back what was written")
        .Method("Close", &B::Close)
        .Doc("closes the buffer; every later call raises an error");
}

// Adds the members shared by all three connection classes, once for each class, with lambdas
// taking that class as T. T appears only in the lambdas and cannot be deduced, so each caller
// names it, while Builder follows from the argument. Send is left out because its forms differ
// between the plain and the framing connections. A member added here must exist on SocketTcp,
// SocketClient and SocketClientProxy alike.
template <class T, class Builder>
Builder& SocketTcpMembers(Builder& c) {
    // The order for a script is SetAddress, Connect() and then Loop every frame: the connect
    // finishes on another thread, and its result becomes an event only when Loop runs. Connections
    // held by the network manager get their Loop from it; one made directly by a script needs the
    // script to call it. Lambdas also settle which Connect is meant, as the name has a form with
    // an address and one without.
    c.Method("SetAddress", [](T& s, std::string host, int port) { s.SetAddress(host, port); })
        .Params("host, port")
        .Doc("stores the server's host name and port for Connect(); connects nothing yet")
        .Method("Connect", [](T& s) { s.Connect(); })
        .Doc(
            "connects to the address SetAddress stored (nothing when none is set); the result comes as the "
            "\"CONNECT_SUCCEED\" or \"CONNECT_FAILED\" event")
        .Method("Connect", [](T& s, std::string host, int port) { s.Connect(host, port); })
        .Params("host, port")
        .Doc(
            "stores host and port and starts connecting; the result comes as the \"CONNECT_SUCCEED\" or "
            "\"CONNECT_FAILED\" event. A session connection that already reports connected is left alone")
        .Method("ClearCachedData", [](T& s) { s.ClearCachedData(); })
        .Doc("empties the cache of sent bytes")
        .Method("ReSendCachedData", [](T& s) { s.ReSendCachedData(); })
        .Doc("sends what the cache of sent bytes holds readable once more (in practice nothing: every send empties it)")
        .Method("Loop", [](T& s) { s.Loop(); })
        .Doc(
            "the per-frame step: announces a finished connect (\"CONNECT_SUCCEED\" or \"CONNECT_FAILED\"), and on a "
            "session connection reads and dispatches what arrived; the network manager runs it for its connections")
        .Method("IsConnected", [](T& s, bool really) { return s.IsConnected(really); })
        .Params("really")
        .Doc(
            "whether the connection is up: `really` false asks the socket and the device's network, true also probes "
            "the socket (a connection the server closed answers false)")
        .Method("ReConnect", [](T& s) { s.ReConnect(); })
        .Doc("closes the socket and connects again to the stored address")
        .Method("CloseAndInitTcp", [](T& s) { s.CloseAndInitTcp(); })
        .Doc("closes and drops the socket, with no event; a later connect success is announced again")
        .Method("Clear", [](T& s) { s.Clear(); })
        .Doc("closes the socket and forgets the cached bytes and the last error, with no event")
        .ReadOnly("Port", [](T& s) { return s.Port(); })
        .Doc("the port of the last connect or SetAddress")
        .ReadOnly("Host", [](T& s) { return s.Host(); })
        .Doc("the host name of the last connect or SetAddress")
        .ReadOnly("ServerType", [](T& s) { return s.ServerType(); })
        .Doc("the server type given to New: the number the network manager and listeners know the connection by")
        .ReadOnly("ErrorMessage", [](T& s) { return s.ErrorMessage(); })
        .Doc("the message of the last connect or send failure (empty when none)")
        .ReadOnly("IsStartConnect", [](T& s) { return s.IsStartConnect(); })
        .Doc("whether a connect was started");
    return c;
}

// Send(data) of the connection, and on the framing layer Send(data, service): a service
// that only fits an unsigned 32-bit value takes the checked form (true when sent),
// any other the form that returns the callback id.
template <class T, class Builder>
Builder& SendForms(Builder& c) {
    // The service arrives as a double, which holds every signed and unsigned 32-bit integer
    // exactly, so the sign and size of the script's number are still known when the form is
    // chosen. It must lie between -2^31 and 2^32-1, because converting a double outside the range
    // of the target type is undefined in C++.
    c.Method("Send",
             [](T& s, std::string data, double service) -> script::Value {
                 // The type of the cast selects the overload, and with it what the script gets
                 // back. Service 2147483647 is not above the limit and takes the signed form,
                 // returning a callback id; 2147483648 is above it and takes the unsigned form,
                 // returning true or false. Changing either cast changes the script's result type.
                 if (service > std::numeric_limits<std::int32_t>::max())
                     return script::Value(s.Send(BytesOf(data), static_cast<std::uint32_t>(service)));
                 return script::Value(s.Send(BytesOf(data), static_cast<std::int32_t>(service)));
             })
        .Params("data, service")
        .Doc(
            "frames `data` as a packet for the service id `service` (with the next callback id) and sends it; a "
            "service above 2^31-1 answers whether the packet was sent, any other the callback id used");
    // The cast makes the compiler look Send up in SocketTcp, where the form with bytes alone is
    // declared; Send overloads declared in a derived class would hide it. Send is virtual there,
    // so an override in the derived class still runs.
    c.Method("Send", [](T& s, std::string data) { static_cast<SocketTcp&>(s).Send(BytesOf(data)); })
        .Params("data")
        .Doc("sends the byte string `data` as it is, with no packet header");
    return c;
}

// Registers the three connection classes from the base down: SocketTcp, then SocketClient, then
// SocketClientProxy, so each Base call names a class registered before it. Each class receives the
// shared members under its own type, and the two framing classes add SendForms as well. Each
// builder is kept in a variable because the helpers take it by non-const reference, which a
// temporary cannot bind to.
void BindConnections(script::Host& host) {
    auto tcp = host.Class<SocketTcp>(
        "GameFramework.SocketTcp",
        "A TCP connection to a server: connects "
        "asynchronously, announces the result on the event bus, sends whole byte strings. Scripts usually go "
        "through NetManager.");
    // Connections must be created through make_shared: SocketTcp derives from
    // enable_shared_from_this, and shared_from_this throws when no shared_ptr owns the object. The
    // same holds for the two derived classes below.
    tcp.Constructor([](int serverType) { return std::make_shared<SocketTcp>(serverType); })
        .Params("serverType")
        .Doc("a connection known by the number `serverType`, not connected");
    // Bound directly and not through SendForms, because the plain connection has no Send that
    // takes a service.
    tcp.Method("Send", [](SocketTcp& s, std::string data) { s.Send(BytesOf(data)); })
        .Params("data")
        .Doc(
            "sends the byte string `data` (also kept in the cache of sent bytes); a lost connection is announced as "
            "\"DISCONNECTED\" and the data dropped");
    SocketTcpMembers<SocketTcp>(tcp);

    auto client =
        host.Class<SocketClient>("GameFramework.SocketClient",
                                 "A TCP connection that frames what it sends "
                                 "as packets (header, callback id, service id) and decodes the packets it receives.");
    client.Constructor([](int serverType) { return std::make_shared<SocketClient>(serverType); })
        .Params("serverType")
        .Doc("a connection known by the number `serverType`, not connected");
    // Gives the class both ways of sending: with a service the data is framed as a packet, without
    // one the bytes go out bare. The receiving side must expect whichever form the script uses,
    // since the bare form adds no header.
    SendForms<SocketClient>(client);
    SocketTcpMembers<SocketClient>(client);
    client.template Base<SocketTcp>();

    using P = SocketClientProxy;
    // Adds requests and listeners on top of the framing. Both are keyed by service id and not by
    // callback id, so two requests of one service are told apart only by their order: the first
    // one pending gets the next response. Listeners are called for each message of their service,
    // whether or not a request was waiting for it.
    auto proxy = host.Class<P>(
        "GameFramework.SocketClientProxy",
        "A packet connection with sessions: requests are "
        "matched to their responses by service id, and each response is handed to the listeners of its service.");
    proxy.Constructor([](int serverType) { return std::make_shared<P>(serverType); })
        .Params("serverType")
        .Doc("a connection known by the number `serverType`, not connected")
        .Method("AddListener", [](P& p, std::uint32_t service, script::Function fn) { p.AddListener(service, fn); })
        .Params("serviceId, callBack")
        .Doc(
            "calls callBack(serverType, session) for every message of the service `serviceId`; a function already "
            "listening is not added again")
        .Method("RemoveListener",
                [](P& p, std::uint32_t service, script::Function fn) { p.RemoveListener(service, fn); })
        .Params("serviceId, callBack")
        .Doc("stops callBack listening to the service; the last one removed drops the service")
        .Method("SendData",
                [](P& p, std::optional<std::string> data, std::uint32_t service, std::optional<script::Value> context) {
                    // The optional keeps nil apart from a string of length zero: nil reaches
                    // SendData as a null pointer, an empty string as a pointer to an empty vector.
                    std::optional<Bytes> body;
                    if (data) body = BytesOf(*data);
                    // The pointer refers to the local body above and is valid only until this
                    // lambda returns, so SendData must not hold on to it. A missing context
                    // becomes a default script::Value.
                    p.SendData(body ? &*body : nullptr, service, context ? *context : script::Value());
                })
        .Params("data, serviceId, requestData")
        .Doc(
            "sends the body `data` (nil for none) as a request of the service; the first pending request of a "
            "service gets the response's session, carrying `requestData` (any value, nil allowed)")
        .Property(
            "onNetMsgBack", [](P& p) { return p.onNetMsgBack; },
            [](P& p, script::Function f) { p.onNetMsgBack = std::move(f); })
        .Doc("a function called with no arguments after every message was dispatched to its listeners; nil for none")
        .Property(
            "onNetDataError", [](P& p) { return p.onNetDataError; },
            [](P& p, script::Function f) { p.onNetDataError = std::move(f); })
        .Doc(
            "a function taking a session, for the scripts' own use: scripts may set and read it, the shell never "
            "calls it; nil for none");
    SendForms<P>(proxy);
    SocketTcpMembers<P>(proxy);
    proxy.template Base<SocketClient>();
}

// Exposes the record that serves both directions: Init prepares one with ids and context, InitMsg
// adds a received body. Bodies are best read through LuaSendingData and LuaReceiveData, since the
// plain properties hand their bytes over when set and then read as empty or nil. As records are
// reused after a listener returns, a script that needs a value later must copy it out during the
// call.
void BindSessionData(script::Host& host) {
    using S = SessionData;
    // The ByteBuffer forms carry a 4-byte count in front of the body. A body of 10 bytes therefore
    // makes a buffer of 14: ReadBuffer takes the count itself and returns the 10 bytes, while a
    // script using typed reads must first call ReadInt, which gives 10, or every later field is
    // read 4 bytes too early.
    host.Class<S>(
            "GameFramework.SessionData",
            "The record of one request or one received message: its ids, its body "
            "as a ByteBuffer read from the start, and the script's own context value. A record handed to a listener "
            "is valid during the call only; it is reused afterwards.")
        .Constructor([] { return std::make_shared<S>(); })
        .Doc("an empty record")
        .Method("Init",
                [](S& s, std::uint32_t callbackId, std::uint32_t serviceId, std::optional<script::Value> rd) {
                    // Init has to come before InitMsg when a script fills a record by hand,
                    // because Init sets the size to 0 and forgets a received body.
                    s.Init(callbackId, serviceId, rd ? *rd : script::Value());
                })
        .Params("callbackId, serviceId, requestData")
        .Doc("sets the ids and the context value (nil allowed), size 0, and forgets a received body")
        .Method("InitMsg",
                [](S& s, std::optional<std::string> data, std::uint32_t size) {
                    // b is a copy of its own in both cases, so whatever InitMsg does with its
                    // argument cannot alter the shared EMPTY. The size is passed on as given and
                    // not taken from b: for a compressed body it is the packed size, so 300 bytes
                    // that unpack to 1000 go with size 300.
                    Bytes b = data ? BytesOf(*data) : SessionData::EMPTY;
                    s.InitMsg(b, size);
                })
        .Params("data, size")
        .Doc("sets the received body (nil for an empty one) and the size from the packet header")
        .Method("Clear", &S::Clear)
        .Doc("empties and drops both bodies")
        .StaticProperty("EMPTY", [] { return std::string(); })
        .Doc("the empty body (an empty string)")
        .StaticProperty("NORMAL", [] { return SessionData::NORMAL; })
        .Doc("0, the errCode of every received message")
        .Property("errCode", &S::errCode)
        .Doc("the error code: 0 on every received message; scripts may set it")
        .Property(
            "SendingData", [](S& s) { return StringOf(s.SendingData()); },
            [](S& s, std::optional<std::string> d) {
                // Written as two calls because a byte vector and nullopt have no common type for a
                // conditional expression. nil stores no body, which is different from storing one
                // of length zero.
                if (d)
                    s.SetSendingData(BytesOf(*d));
                else
                    s.SetSendingData(std::nullopt);
            })
        .Doc("the request body: setting bytes stores them in LuaSendingData at once, after which this reads empty")
        .Property(
            "ReceiveData",
            [](S& s) -> std::optional<std::string> {
                // The check must come before the dereference below. It also lets the script tell a
                // missing body, which reads as nil, from one that has no bytes.
                if (!s.ReceiveData()) return std::nullopt;
                return StringOf(*s.ReceiveData());
            },
            [](S& s, std::optional<std::string> d) {
                // Splits nil from bytes as the SendingData setter does, so assigning nil removes
                // the received body.
                if (d)
                    s.SetReceiveData(BytesOf(*d));
                else
                    s.SetReceiveData(std::nullopt);
            })
        .Doc("the received body: setting bytes stores them in LuaReceiveData at once, after which this reads nil")
        .ReadOnly("Size", [](S& s) { return s.Size(); })
        .Doc(
            "the body size from the packet header as sent (the compressed size for a compressed body); 0 for a "
            "request")
        .ReadOnly("ServiceID", [](S& s) { return s.ServiceID(); })
        .Doc("the service id")
        .ReadOnly("CallbackID", [](S& s) { return s.CallbackID(); })
        .Doc("the callback id")
        .ReadOnly("RequestData", [](S& s) { return s.RequestData(); })
        .Doc("the context value the script passed with the request; nil for a message that matched no request")
        .ReadOnly("LuaSendingData", [](S& s) { return s.LuaSendingData(); })
        .Doc("the request body as a ByteBuffer at its start (a 4-byte count, then the bytes), or nil")
        .ReadOnly("LuaReceiveData", [](S& s) { return s.LuaReceiveData(); })
        .Doc(
            "the received body as a ByteBuffer at its start: ReadBuffer gives the whole body as one string, or "
            "ReadInt the count and then the typed reads walk it; nil when none");
}

// Exposes the manager, whose calls mostly start with a server type that picks the connection.
// Scripts need not create connections themselves: ConnectAsync and GetSocket make a missing one.
// The callbacks belong to the manager and not to a connection, so a ConnectAsync for a second
// server replaces those given for the first; a script with several servers has to tell them apart
// inside the callbacks.
void BindNetManager(script::Host& host) {
    using N = NetManager;
    // With 31 attempts 3 seconds apart, a server that stays away is given up after about 31 x 3 =
    // 93 seconds, and only then does onReConnectFailed run.
    host.Class<N>("GameFramework.NetManager",
                  "The network manager: one session connection per server type, run every "
                  "frame, with reconnect attempts every 3 seconds after a failed or lost connect (at most 31, then "
                  "onReConnectFailed).")
        .StaticProperty(
            "mInst", [] { return N::mInst.get(); }, [](N* n) { N::mInst = n; })
        .Doc("the instance, made at start-up (nil before); scripts may set it")
        .Method("ConnectAsync",
                [](N& n, int type, std::string host_, int port, script::Function a, script::Function b,
                   script::Function c, script::Function d) {
                    // The four functions have the same type, so the compiler would accept them in
                    // any order; they must stay as connected, disconnected, connect failed,
                    // reconnect failed. The last is the odd one out, receiving the server type
                    // where the others receive the connection.
                    n.ConnectAsync(type, host_, port, std::move(a), std::move(b), std::move(c), std::move(d));
                })
        .Params("serverType, host, port, onConnected, onDisconnected, onConnectFailed, onReConnectFailed")
        .Doc(
            "connects the connection of that server type (made when missing) to host:port; the first three callbacks "
            "get the connection object, onReConnectFailed the server type; each may be nil, and they replace those "
            "of any earlier call for every connection")
        .Method("ReConnect", [](N& n, int type, bool again) { n.ReConnect(type, again); })
        .Params("serverType, isReConnect")
        .Doc(
            "with `isReConnect` true, queues the server type for reconnect attempts from the next pass (every 3 "
            "seconds); with false, nothing")
        .Method("IsReConnect", [](N& n, int type, bool first) { return n.IsReConnect(type, first); })
        .Params("serverType, isFirstConnect")
        .Doc(
            "makes one reconnect attempt now and answers true, or false when the attempts are used up (the "
            "connection is then dropped and onReConnectFailed called); `isFirstConnect` true restarts the 3-second "
            "clock")
        .Method("IsConnected", [](N& n, int type, bool really) { return n.IsConnected(type, really); })
        .Params("serverType, really")
        .Doc(
            "whether that connection is up: `really` false asks the socket, true also probes it (a connection the "
            "server closed answers false)")
        .Method("AddListener",
                [](N& n, int type, std::uint32_t service, script::Function fn) { n.AddListener(type, service, fn); })
        .Params("serverType, serviceId, callBack")
        .Doc(
            "calls callBack(serverType, session) for every message of the service on that connection; a function "
            "already listening is not added again")
        .Method("RemoveListener",
                [](N& n, int type, std::uint32_t service, script::Function fn) { n.RemoveListener(type, service, fn); })
        .Params("serverType, serviceId, callBack")
        .Doc("stops callBack listening to the service")
        .Method("SendData",
                [](N& n, int type, std::optional<std::string> data, std::uint32_t service,
                   std::optional<script::Value> context) {
                    std::optional<Bytes> body;
                    if (data) body = BytesOf(*data);
                    // As with the proxy's SendData, a null pointer stands for no body, and the
                    // pointer to the local body ends with this call.
                    n.SendData(type, body ? &*body : nullptr, service, context ? *context : script::Value());
                })
        .Params("serverType, data, serviceId, requestData")
        .Doc(
            "sends the body `data` (nil for none) as a request of the service on that connection, with the context "
            "value `requestData` (any value, nil allowed) for the response's session")
        .Method("OnCloseAndClearTcp", [](N& n, int type) { n.OnCloseAndClearTcp(type); })
        .Params("serverType")
        .Doc("closes that connection's socket, with no event; listeners and pending requests stay")
        .Method("OnCloseAndClearAllTcp", [](N& n) { n.OnCloseAndClearAllTcp(); })
        .Doc("OnCloseAndClearTcp for every connection")
        .Method("Clear", [](N& n) { n.Clear(); })
        .Doc("clears every connection (sockets closed, listeners and records dropped) and forgets them all")
        .Method("GetSocket", [](N& n, int type) { return n.GetSocket(type); })
        .Params("serverType")
        .Doc("the connection of that server type, made when missing")
        // Game-server addresses the build provides ("net.<key>" settings); nil when unset.
        .Static("GetServerSetting",
                [](std::string key) -> std::optional<std::string> {
                    engine::Runtime* rt = engine::Runtime::Current();
                    // Without a running engine the answer is nil, the same as for a setting that
                    // is not there, so scripts need just one check.
                    if (!rt) return std::nullopt;
                    // The prefix is added here and not by the script: the key "lobby" looks up
                    // "net.lobby". It also keeps this function to the network settings, as no key
                    // can reach a name outside "net.".
                    return rt->GetSettings().Find("net." + key);
                })
        .Params("key")
        .Doc("the game-server address the build gives under the setting \"net.<key>\", nil when unset")
        .Method("Update", [](N& n) { n.Update(); })
        .Doc("the per-frame step (the shell runs it every frame): reconnect attempts, then every connection's Loop");
}

}  // namespace

// The entry point that puts the whole network subsystem on a script host. The section comes first,
// ahead of the classes that belong to it. ByteBuffer is registered before SessionData, whose
// properties return buffers, and the connection classes before NetManager, whose GetSocket returns
// one. A new class needs its own Bind function and a call here, otherwise scripts never see it.
void registerNetBindings(script::Host& host) {
    host.Section("Network",
                 "Connections to the game servers. NetManager keeps one connection per server type "
                 "(a number the game chooses) and runs them every frame; each message arrives as a SessionData "
                 "for the listeners of its service id, its body a ByteBuffer.");
    BindByteBuffer(host);
    BindConnections(host);
    BindSessionData(host);
    BindNetManager(host);
}

}  // namespace vandra::net
