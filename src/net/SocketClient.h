#pragma once
// The framing layer of a game-server connection. Going out, each body gets a
// 12-byte big-endian header (length, callback id, service id). Coming in, the
// byte stream is reassembled into packets with a 13-byte header (the same three
// fields and a compression flag), flagged bodies are inflated, and each body is
// handed to DecodePackage with the header fields in force.

#include "net/PacketDecoder.h"
#include "net/SocketTcp.h"

#include <cstdint>
#include <span>
#include <string>

namespace vandra::net {

class SocketClient : public SocketTcp, private PacketSink {
public:
    static constexpr int DATA_LEN = 4;
    static constexpr int REQ_ID_LEN = 4;
    static constexpr int SERVICE_ID_LEN = 4;
    static constexpr int IS_COMPRESS_LEN = 1;
    static constexpr int DATA_HEAD_LEN = 13;
    static constexpr int DATA_HEAD_NOCOMP_LEN = 12;
    static constexpr std::int32_t kLastCallbackId = 2147483646;

    explicit SocketClient(int serverType);

    void Connect(const std::string& host, int port) override;
    void Connect() override;
    void DoReceive(const std::uint8_t* data, int len) override;
    void Clear() override;

    // The decode hook: one call per complete packet, header fields in force.
    virtual void DecodePackage(std::span<const std::uint8_t> dataArr);
    // Frames and sends the body with the next callback id; returns that id.
    virtual std::int32_t Send(const Bytes& data, std::int32_t service);
    // Sends only when the quick liveness test passes; otherwise reports the loss.
    virtual bool Send(const Bytes& data, std::uint32_t service);
    virtual Bytes WrapHead(const Bytes* data, std::int32_t service, std::int32_t callbackid);
    using SocketTcp::Send;

    static void IntSaveToBytes(Bytes& bs, std::uint32_t offset, std::int32_t data, int byteNum);
    static std::uint32_t ReadUInt32(const Bytes& bs, int offset);
    static bool ReadBoolean(const Bytes& bs, int offset);
    Bytes DecompressPacket(std::span<const std::uint8_t> srcArr);

    // Advances the callback id: after 2147483646 comes 1.
    std::int32_t NextCallbackId();

    std::uint32_t package_size() const { return decoder_.LastHeader().size; }
    std::uint32_t package_callbackId() const { return decoder_.LastHeader().callbackId; }
    std::uint32_t package_service() const { return decoder_.LastHeader().service; }
    std::uint32_t package_errCode() const { return 0; }
    bool ifCompress() const { return true; }
    int dataHeadLen() const { return DATA_HEAD_LEN; }
    std::int32_t callbackId = 1;

    // Received bytes not yet a whole packet.
    std::size_t CachedSize() const { return decoder_.CachedSize(); }
    void SetMaxBodySize(std::uint64_t v) { decoder_.SetMaxBodySize(v); }
    void SetMaxInflateSize(std::size_t v) { decoder_.SetMaxInflateSize(v); }
    std::uint64_t MaxBodySize() const { return decoder_.MaxBodySize(); }
    std::size_t MaxInflateSize() const { return decoder_.MaxInflateSize(); }

protected:
    // A flagged body that did not inflate; the packet is dropped (already logged).
    virtual void OnBodyFailed(const PacketHeader&) {}
    // A connect is starting on a new socket: what was left of the old stream is gone.
    virtual void OnNewConnection() {}

private:
    void OnPacket(const PacketHeader& header, std::span<const std::uint8_t> body) override;
    void OnBadBody(const PacketHeader& header, const std::string& error) override;

    PacketDecoder decoder_;
};

}  // namespace vandra::net
