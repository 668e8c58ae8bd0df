/*
 * Turns numbers, texts and byte arrays into bytes and back, over one vector and one position that
 * writes and reads both move. Typed calls check that their side is available, then go through Put,
 * Take or TakeUpTo. After writing, the position stands behind the last byte written, so call
 * ResetPosition before reading it back. A number that runs out of data throws, while the contents
 * of a text or array come back shorter. After Close, typed calls throw until Reset or
 * ResetToBytes.
 */
#include "net/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vandra::net {

namespace {

// Shifting the value instead of copying its memory gives the same bytes on any machine: the 16-bit
// 0x0102 becomes 02 01.
template <typename U>
void StoreLE(std::uint8_t* out, U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fills from the last byte to the first: the float 1.0, with the bits 0x3F800000, becomes 3F 80 00
// 00.
template <typename U>
void StoreBE(std::uint8_t* out, U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) out[sizeof(U) - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The cast has to come before the shift. A plain byte widens only to int, too narrow for the
// shifts of up to 56 bits that a 64-bit value needs.
template <typename U>
U LoadLE(const std::uint8_t* in) {
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(in[i]) << (8 * i);
    return v;
}

// Each round moves the earlier bytes up and appends the next: 01 02 gives 0x01, then 0x0102.
template <typename U>
U LoadBE(const std::uint8_t* in) {
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | in[i]);
    return v;
}

}  // namespace

ByteBuffer::ByteBuffer() = default;

// An empty vector still counts as data and gives a read-only buffer whose first ReadByte throws.
// The stream flag stays set in both cases, so ToBytes, Clear and ResetPosition work either way.
ByteBuffer::ByteBuffer(std::optional<Bytes> data) {
    if (data) {
        data_ = std::move(*data);
        hasWriter_ = false;
    } else {
        hasReader_ = false;
    }
}

void ByteBuffer::RequireWriter() const {
    if (!hasWriter_) throw std::runtime_error("writer value or null");
}

void ByteBuffer::RequireReader() const {
    if (!hasReader_) throw std::runtime_error("reader value or null");
}

void ByteBuffer::RequireStream() const {
    if (!hasStream_) throw std::runtime_error("stream value or null");
}

// Overwrites what lies at the position and grows only past the end: with 4 bytes held and the
// position at 2, writing 4 bytes replaces 2 and adds 2.
void ByteBuffer::Put(const void* src, std::size_t n) {
    // An empty array may come with a null pointer, which must not reach memcpy.
    if (n == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(src);
    if (position_ == data_.size()) {
        // Appending (the usual case): no zero fill before the copy.
        data_.insert(data_.end(), p, p + n);
    } else {
        if (position_ + n > data_.size()) data_.resize(position_ + n);
        std::memcpy(data_.data() + position_, p, n);
    }
    position_ += n;
}

// All or nothing: when too few bytes are left it throws before copying, and the position stays
// where it was.
void ByteBuffer::Take(void* dst, std::size_t n) {
    if (data_.size() - std::min(position_, data_.size()) < n) throw EndOfDataError();
    std::memcpy(dst, data_.data() + position_, n);
    position_ += n;
}

// Asked for 5 bytes with 3 left, it returns 3 and leaves the position at the end.
ByteBuffer::Bytes ByteBuffer::TakeUpTo(std::size_t n) {
    std::size_t avail = data_.size() - std::min(position_, data_.size());
    std::size_t take = std::min(n, avail);
    Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(position_),
              data_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
    position_ += take;
    return out;
}

void ByteBuffer::WriteByte(std::uint8_t v) {
    RequireWriter();
    Put(&v, 1);
}

void ByteBuffer::WriteShort(std::uint16_t v) {
    RequireWriter();
    std::uint8_t b[2];
    StoreLE(b, v);
    Put(b, sizeof b);
}

void ByteBuffer::WriteInt(std::int32_t v) {
    RequireWriter();
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(v));
    Put(b, sizeof b);
}

void ByteBuffer::WriteLong(std::int64_t v) {
    RequireWriter();
    std::uint8_t b[8];
    StoreLE(b, static_cast<std::uint64_t>(v));
    Put(b, sizeof b);
}

void ByteBuffer::WriteFloat(float v) {
    RequireWriter();
    std::uint8_t b[4];
    StoreBE(b, std::bit_cast<std::uint32_t>(v));
    Put(b, sizeof b);
}

void ByteBuffer::WriteDouble(double v) {
    RequireWriter();
    std::uint8_t b[8];
    StoreBE(b, std::bit_cast<std::uint64_t>(v));
    Put(b, sizeof b);
}

// The count is in bytes, not characters: "hi" becomes 02 00 68 69. A text that is too long throws
// before anything is written.
void ByteBuffer::WriteString(std::string_view v) {
    RequireWriter();
    // The count field is 16 bits: a longer text cannot be written faithfully.
    if (v.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("WriteString: text of " + std::to_string(v.size()) +
                                " bytes exceeds the 65535-byte limit of its count");
    std::uint8_t b[2];
    StoreLE(b, static_cast<std::uint16_t>(v.size()));
    Put(b, sizeof b);
    Put(v.data(), v.size());
}

void ByteBuffer::WriteBytes(const std::uint8_t* data, std::size_t size) {
    RequireWriter();
    // ReadBytes reads the count as signed, so a larger one would come back negative and be
    // refused.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("WriteBytes: array too large for its count");
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(size));
    Put(b, sizeof b);
    Put(data, size);
}

void ByteBuffer::WriteBuffer(const Bytes* strBuffer) {
    if (!strBuffer) throw std::runtime_error("strBuffer value or null");
    WriteBytes(*strBuffer);
}

std::uint8_t ByteBuffer::ReadByte() {
    RequireReader();
    std::uint8_t v;
    Take(&v, 1);
    return v;
}

std::uint16_t ByteBuffer::ReadShort() {
    RequireReader();
    std::uint8_t b[2];
    Take(b, sizeof b);
    return LoadLE<std::uint16_t>(b);
}

std::int32_t ByteBuffer::ReadInt() {
    RequireReader();
    std::uint8_t b[4];
    Take(b, sizeof b);
    return static_cast<std::int32_t>(LoadLE<std::uint32_t>(b));
}

std::int64_t ByteBuffer::ReadLong() {
    RequireReader();
    std::uint8_t b[8];
    Take(b, sizeof b);
    return static_cast<std::int64_t>(LoadLE<std::uint64_t>(b));
}

float ByteBuffer::ReadFloat() {
    RequireReader();
    std::uint8_t b[4];
    Take(b, sizeof b);
    return std::bit_cast<float>(LoadBE<std::uint32_t>(b));
}

double ByteBuffer::ReadDouble() {
    RequireReader();
    std::uint8_t b[8];
    Take(b, sizeof b);
    return std::bit_cast<double>(LoadBE<std::uint64_t>(b));
}

// A count of 10 with 4 bytes left gives a 4-byte text and no error; only a cut-off count throws.
std::string ByteBuffer::ReadString() {
    std::uint16_t n = ReadShort();
    Bytes b = TakeUpTo(n);
    return std::string(b.begin(), b.end());
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() {
    std::int32_t n = ReadInt();
    if (n < 0) throw std::out_of_range("ReadBytes: negative count " + std::to_string(n));
    return TakeUpTo(static_cast<std::size_t>(n));
}

// Here the length comes from the caller, and no count is read from the data.
ByteBuffer::Bytes ByteBuffer::ReadBytes(std::int32_t len) {
    RequireReader();
    if (len < 0) throw std::out_of_range("ReadBytes: negative length " + std::to_string(len));
    return TakeUpTo(static_cast<std::size_t>(len));
}

std::string ByteBuffer::ReadBuffer() {
    Bytes b = ReadBytes();
    return std::string(b.begin(), b.end());
}

std::int64_t ByteBuffer::ReadableLen() const {
    RequireReader();
    return static_cast<std::int64_t>(data_.size()) - static_cast<std::int64_t>(position_);
}

// Copies the whole contents, wherever the position stands. Flush would throw on a read-only
// buffer, hence the test.
ByteBuffer::Bytes ByteBuffer::ToBytes() {
    RequireStream();
    if (hasWriter_) Flush();
    return data_;
}

void ByteBuffer::Flush() {
    RequireWriter();
    // Writes go straight into the stream; nothing is held back.
}

void ByteBuffer::Clear() {
    RequireStream();
    data_.clear();
    position_ = 0;
}

void ByteBuffer::ResetPosition() {
    RequireStream();
    position_ = 0;
}

void ByteBuffer::Reset() {
    data_.clear();
    position_ = 0;
    hasStream_ = hasWriter_ = hasReader_ = true;
}

// The size is checked before anything changes. A 3-byte body gives 7 bytes, ready for ReadBytes().
// The data must not point into this buffer, as the resize may move its storage.
void ByteBuffer::ResetToBytes(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("WriteBytes: array too large for its count");
    // Like Reset, without emptying the storage first: a buffer refilled message after
    // message is resized (zero-filling only what grows) and overwritten.
    position_ = 0;
    hasStream_ = hasWriter_ = hasReader_ = true;
    data_.resize(4 + size);
    StoreLE(data_.data(), static_cast<std::uint32_t>(size));
    if (size) std::memcpy(data_.data() + 4, data, size);
}

// Unlike Clear, this also asks for the memory to be given back.
void ByteBuffer::Close() {
    hasWriter_ = hasReader_ = hasStream_ = false;
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

}  // namespace vandra::net
