#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vandra::net {

// Raised by a typed read that runs past the end of the data.
class EndOfDataError : public std::runtime_error {
public:
    EndOfDataError() : std::runtime_error("Unable to read beyond the end of the stream.") {}
};

// Growable byte buffer with typed writes and reads over one shared position.
// Integers are little-endian, floats and doubles big-endian, strings carry an
// unsigned 16-bit byte count and byte arrays a signed 32-bit count.
class ByteBuffer {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Empty and growable, with writer and reader.
    ByteBuffer();
    // With bytes: read-only over them, position 0. Without (nullopt): write-only.
    explicit ByteBuffer(std::optional<Bytes> data);

    void WriteByte(std::uint8_t v);
    void WriteShort(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteString(std::string_view v);
    void WriteBytes(const std::uint8_t* data, std::size_t size);
    void WriteBytes(const Bytes& v) { WriteBytes(v.data(), v.size()); }
    // The bytes held by a script string buffer; null (no buffer) is an error.
    void WriteBuffer(const Bytes* strBuffer);

    std::uint8_t ReadByte();
    std::uint16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    Bytes ReadBytes();
    Bytes ReadBytes(std::int32_t len);
    // As ReadBytes(), as a byte string (scripts receive it as a Lua string).
    std::string ReadBuffer();

    std::int64_t ReadableLen() const;
    Bytes ToBytes();
    void Flush();
    void Clear();
    void ResetPosition();
    void Close();

    // Native-side access for the network code (no script binding).
    std::size_t Length() const { return data_.size(); }
    std::size_t Position() const { return position_; }
    bool IsClosed() const { return !hasStream_; }
    // Back to the state of a new ByteBuffer() (writer and reader, empty, position 0),
    // keeping the storage for reuse.
    void Reset();
    // Reset, then WriteBytes(data, size) and the position back at 0: the buffer a
    // received body is handed over in.
    void ResetToBytes(const std::uint8_t* data, std::size_t size);
    // True when the buffer is what ResetToBytes of no bytes leaves: the count 0, at position 0.
    bool HoldsEmptyBody() const {
        return hasStream_ && hasWriter_ && hasReader_ && position_ == 0 && data_.size() == 4 && !data_[0] &&
               !data_[1] && !data_[2] && !data_[3];
    }

private:
    void RequireWriter() const;
    void RequireReader() const;
    void RequireStream() const;
    void Put(const void* src, std::size_t n);
    void Take(void* dst, std::size_t n);
    // Reads up to n bytes (fewer when the data ends first).
    Bytes TakeUpTo(std::size_t n);

    Bytes data_;
    std::size_t position_ = 0;
    bool hasStream_ = true;
    bool hasWriter_ = true;
    bool hasReader_ = true;
};

}  // namespace vandra::net
