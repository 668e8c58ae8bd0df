/*
 * Frames the traffic of one server connection. Outgoing bodies get a callback id and a header,
 * then go to SendPacket; incoming bytes enter at DoReceive, are split by decoder_ and come back
 * through OnPacket or OnBadBody. The decoder carries an unfinished packet from one arrival to the
 * next, so it must be emptied before bytes of a different stream reach it.
 */
#include "net/SocketClient.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

#include <stdexcept>

namespace vandra::net {

SocketClient::SocketClient(int serverType_) : SocketTcp(serverType_) {
    if (engine::Runtime* rt = engine::Runtime::Current()) {
        const auto& settings = rt->GetSettings();
        long long body = settings.GetInt("net.max_body_size", PacketDecoder::kDefaultMaxBodySize);
        long long inflate = settings.GetInt("net.max_inflate_size", PacketDecoder::kDefaultMaxInflateSize);
        // Zero or a negative setting keeps the decoder's default, as does having no current
        // runtime.
        if (body > 0) decoder_.SetMaxBodySize(static_cast<std::uint64_t>(body));
        if (inflate > 0) decoder_.SetMaxInflateSize(static_cast<std::size_t>(inflate));
    }
}

void SocketClient::Connect(const std::string& host_, int port_) {
    if (IsConnected(false)) return;
    // A new connection starts with an empty decoder: bytes of a packet the old one never
    // finished would otherwise be taken as the start of the new stream.
    decoder_.Clear();
    OnNewConnection();
    SocketTcp::Connect(host_, port_);
}

void SocketClient::Connect() {
    if (IsConnected(false)) return;
    SocketTcp::Connect();
}

void SocketClient::Clear() {
    decoder_.Clear();
    SocketTcp::Clear();
}

std::int32_t SocketClient::NextCallbackId() {
    // After kLastCallbackId the ids restart at 1, not 0; testing before adding keeps the id from
    // stepping past the last one.
    callbackId = callbackId == kLastCallbackId ? 1 : callbackId + 1;
    return callbackId;
}

std::int32_t SocketClient::Send(const Bytes& data, std::int32_t service) {
    // The connection is not checked here; the returned id is the one written into the header.
    std::int32_t id = NextCallbackId();
    SendPacket(WrapHead(&data, service, id));
    return id;
}

bool SocketClient::Send(const Bytes& data, std::uint32_t service) {
    if (!IsConnected(false)) {
        OnDisConnect();
        return false;
    }
    // The cast selects the overload taking a signed service; without it this function would call
    // itself forever. True means the packet was handed to SendPacket, not that it arrived.
    Send(data, static_cast<std::int32_t>(service));
    return true;
}

SocketClient::Bytes SocketClient::WrapHead(const Bytes* data, std::int32_t service, std::int32_t callbackid) {
    // Null data is treated like an empty body, giving a packet of header only.
    const std::size_t n = data ? data->size() : 0;
    if (n > 0xFFFFFFFFull) throw std::length_error("body too large for its length field");
    Bytes out;
    out.reserve(DATA_HEAD_NOCOMP_LEN + n);  // the body is appended, not zeroed first
    out.resize(DATA_HEAD_NOCOMP_LEN);
    // A size above 2147483647 turns negative in the cast, but its bits survive because
    // IntSaveToBytes converts back to unsigned.
    IntSaveToBytes(out, 0, static_cast<std::int32_t>(n), DATA_LEN);
    IntSaveToBytes(out, DATA_LEN, callbackid, REQ_ID_LEN);
    IntSaveToBytes(out, DATA_LEN + REQ_ID_LEN, service, SERVICE_ID_LEN);
    if (n) out.insert(out.end(), data->begin(), data->end());
    return out;
}

void SocketClient::IntSaveToBytes(Bytes& bs, std::uint32_t offset, std::int32_t data, int byteNum) {
    // The limit of 4 also keeps the shift below 32 bits; widening before the addition keeps the
    // bounds check from wrapping.
    if (byteNum < 0 || byteNum > 4 || offset + static_cast<std::size_t>(byteNum) > bs.size())
        throw std::out_of_range("IntSaveToBytes: outside the array");
    auto v = static_cast<std::uint32_t>(data);
    // Highest byte first: 300 in 4 bytes becomes 00 00 01 2C, and in 2 bytes 01 2C, since bytes
    // that do not fit are dropped from the top.
    for (int i = 0; i < byteNum; ++i) bs[offset + i] = static_cast<std::uint8_t>(v >> (8 * (byteNum - 1 - i)));
}

std::uint32_t SocketClient::ReadUInt32(const Bytes& bs, int offset) {
    // The negative test must come first, because the cast would turn a negative offset into a huge
    // one.
    if (offset < 0 || static_cast<std::size_t>(offset) + 4 > bs.size())
        throw std::out_of_range("ReadUInt32: outside the array");
    const std::uint8_t* p = bs.data() + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool SocketClient::ReadBoolean(const Bytes& bs, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bs.size())
        throw std::out_of_range("ReadBoolean: outside the array");
    return bs[offset] != 0;
}

SocketClient::Bytes SocketClient::DecompressPacket(std::span<const std::uint8_t> srcArr) {
    return decoder_.Decompress(srcArr);
}

// The body is ignored here. OnPacket passes a span valid only during the call, so code that keeps
// the bytes must copy them.
void SocketClient::DecodePackage(std::span<const std::uint8_t>) {}

void SocketClient::DoReceive(const std::uint8_t* data, int len) {
    // A negative length would become an enormous span size in the cast below.
    if (len <= 0) return;
    // Feed has already emptied its cache when it returns this status, but clearing leaves the last
    // header, so the message can still give the announced size.
    if (decoder_.Feed(std::span<const std::uint8_t>(data, static_cast<std::size_t>(len)), *this) ==
        PacketDecoder::Status::BodyTooLarge) {
        // The stream cannot be trusted past a header like this: drop what is cached,
        // close the socket and report the loss.
        engine::Log::Error("net: server " + std::to_string(serverType) + " sent a packet header of " +
                           std::to_string(decoder_.LastHeader().size) + " body bytes, over the limit of " +
                           std::to_string(decoder_.MaxBodySize()) + "; connection dropped");
        CloseAndInitTcp();
        OnDisConnect();
    }
}

void SocketClient::OnPacket(const PacketHeader&, std::span<const std::uint8_t> body) { DecodePackage(body); }

void SocketClient::OnBadBody(const PacketHeader& header, const std::string& error) {
    // The size logged is the compressed length, as transmitted.
    engine::Log::Error("net: dropped a packet of service " + std::to_string(header.service) + " (callback " +
                       std::to_string(header.callbackId) + ", " + std::to_string(header.size) +
                       " bytes) whose body did not inflate: " + error);
    OnBodyFailed(header);
}

}  // namespace vandra::net
