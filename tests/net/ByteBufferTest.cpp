/*
 * Checks the byte layout, the shared position and the failure behaviour of ByteBuffer from C++.
 * Values go in through the Write methods and come out either as raw bytes from ToBytes, which
 * shows the layout, or through the Read methods after ResetPosition. The rewind is needed because
 * writing and reading move the same position. Buffers built from given bytes stand for incoming
 * data, including data cut short or lacking a usable count.
 */
#include "net/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using vandra::net::ByteBuffer;
using Bytes = ByteBuffer::Bytes;

namespace {

// Needs no rewind, as ToBytes returns the whole content wherever the position is.
Bytes Written(const std::function<void(ByteBuffer&)>& write) {
    ByteBuffer b;
    write(b);
    return b.ToBytes();
}

// Returns an empty string when nothing is thrown, so a missing exception shows up as a mismatch
// with the expected message.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ByteBuffer, EncodingsMatchTheWireLayout) {
    struct Case {
        const char* name;
        std::function<void(ByteBuffer&)> write;
        Bytes expected;
    };
    // Integers go low byte first, so 258 (0x0102) becomes 02 01, while float and double go high
    // byte first. Strings carry a two-byte count, byte blocks and buffers a four-byte one.
    const Case cases[] = {
        {"int", [](ByteBuffer& b) { b.WriteInt(1); }, {0x01, 0, 0, 0}},
        {"negative int", [](ByteBuffer& b) { b.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"short", [](ByteBuffer& b) { b.WriteShort(258); }, {0x02, 0x01}},
        {"long", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708LL); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float is big-endian", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"double is big-endian", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"string", [](ByteBuffer& b) { b.WriteString("abc"); }, {0x03, 0, 'a', 'b', 'c'}},
        {"empty string", [](ByteBuffer& b) { b.WriteString(""); }, {0, 0}},
        {"bytes",
         [](ByteBuffer& b) {
             b.WriteBytes(Bytes{0xAA, 0xBB});
         },
         {0x02, 0, 0, 0, 0xAA, 0xBB}},
        {"buffer",
         [](ByteBuffer& b) {
             Bytes s{0, 'x'};
             b.WriteBuffer(&s);
         },
         {0x02, 0, 0, 0, 0, 'x'}},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

TEST(ByteBuffer, RoundTripsEveryTypeAfterResetPosition) {
    ByteBuffer b;
    b.WriteByte(250);
    // The largest 16-bit value must come back as 65535, not as -1: shorts are read unsigned.
    b.WriteShort(65535);
    b.WriteInt(-123456);
    b.WriteLong(-9000000000LL);
    b.WriteFloat(-2.5f);
    b.WriteDouble(3.141592653589793);
    b.WriteString("\xe4\xbd\xa0\xe5\xa5\xbd");  // UTF-8 text passes through as bytes
    b.WriteBytes(Bytes{1, 0, 2});
    // Written as bytes but read below with ReadBuffer; the two share one layout.
    b.WriteBytes(Bytes{'z'});
    EXPECT_EQ(b.ReadableLen(), 0);
    b.ResetPosition();
    EXPECT_EQ(b.ReadByte(), 250);
    EXPECT_EQ(b.ReadShort(), 65535);
    EXPECT_EQ(b.ReadInt(), -123456);
    EXPECT_EQ(b.ReadLong(), -9000000000LL);
    EXPECT_EQ(b.ReadFloat(), -2.5f);
    EXPECT_EQ(b.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(b.ReadString(), "\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(b.ReadBytes(), (Bytes{1, 0, 2}));
    EXPECT_EQ(b.ReadBuffer(), "z");
    EXPECT_EQ(b.ReadableLen(), 0);
}

TEST(ByteBuffer, OnePositionForWritesAndReads) {
    ByteBuffer b;
    b.WriteInt(7);
    // The position stands behind the four bytes just written, so there is nothing to read until
    // the rewind.
    EXPECT_THROW(b.ReadInt(), vandra::net::EndOfDataError);
    b.ResetPosition();
    EXPECT_EQ(b.ReadInt(), 7);

    ByteBuffer o;
    o.WriteInt(1);
    o.WriteInt(2);
    o.ResetPosition();
    // Replaces the first four of eight bytes and leaves the position at 4, hence the four readable
    // bytes below.
    o.WriteInt(3);
    EXPECT_EQ(o.ToBytes(), (Bytes{3, 0, 0, 0, 2, 0, 0, 0}));  // overwrite in place, no shrink
    EXPECT_EQ(o.ReadableLen(), 4);                            // ToBytes leaves the position alone

    o.Clear();
    EXPECT_EQ(o.ReadableLen(), 0);
    EXPECT_TRUE(o.ToBytes().empty());
}

TEST(ByteBuffer, FloatByteOrderIsNotTheIntegerOrder) {
    ByteBuffer be(Bytes{0x3F, 0x80, 0, 0});
    EXPECT_EQ(be.ReadFloat(), 1.0f);
    // Read high byte first this is 0x0000803F: the exponent bits are all zero and the fraction is
    // not, which makes it a subnormal number.
    ByteBuffer le(Bytes{0, 0, 0x80, 0x3F});
    float tiny = le.ReadFloat();
    EXPECT_NE(tiny, 1.0f);
    EXPECT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
}

TEST(ByteBuffer, ShortDataBehindACountYieldsWhatIsThere) {
    // The count promises five bytes but two follow; the read returns those two and does not throw.
    ByteBuffer s(Bytes{5, 0, 'a', 'b'});
    EXPECT_EQ(s.ReadString(), "ab");
    ByteBuffer a(Bytes{9, 0, 0, 0, 1, 2});
    EXPECT_EQ(a.ReadBytes(), (Bytes{1, 2}));
    ByteBuffer r(Bytes{1, 2, 3});
    EXPECT_EQ(r.ReadBytes(2), (Bytes{1, 2}));
    EXPECT_EQ(r.ReadBytes(5), (Bytes{3}));
    EXPECT_TRUE(r.ReadBytes(1).empty());
    // A count itself that runs short is an end-of-data error, and the position stays.
    ByteBuffer c(Bytes{1, 0, 0});
    EXPECT_THROW(c.ReadBytes(), vandra::net::EndOfDataError);
    EXPECT_EQ(c.ReadableLen(), 3);
    // Four FF bytes are a count of -1, which is refused with a different exception from the one
    // for missing data.
    ByteBuffer neg(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_THROW(neg.ReadBytes(), std::out_of_range);
}

// Each part of the buffer has its own message: the writer is absent on a buffer made from bytes,
// the reader on one made from nullopt, and after Close the stream is gone as well.
TEST(ByteBuffer, MissingPartsRaiseTheirMessages) {
    ByteBuffer readOnly(Bytes{1, 2, 3, 4});
    ByteBuffer writeOnly(std::nullopt);
    ByteBuffer closed;
    closed.WriteInt(1);
    closed.Close();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"write on read-only", [&] { readOnly.WriteInt(1); }, "writer value or null"},
        {"flush on read-only", [&] { readOnly.Flush(); }, "writer value or null"},
        {"read on write-only", [&] { writeOnly.ReadByte(); }, "reader value or null"},
        {"readable on write-only", [&] { writeOnly.ReadableLen(); }, "reader value or null"},
        {"write after close", [&] { closed.WriteString("x"); }, "writer value or null"},
        {"read after close", [&] { closed.ReadBytes(1); }, "reader value or null"},
        {"ToBytes after close", [&] { closed.ToBytes(); }, "stream value or null"},
        {"Clear after close", [&] { closed.Clear(); }, "stream value or null"},
        {"ResetPosition after close", [&] { closed.ResetPosition(); }, "stream value or null"},
        {"WriteBuffer without buffer", [&] { ByteBuffer().WriteBuffer(nullptr); }, "strBuffer value or null"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message) << c.name;

    // The failed calls have left both one-sided buffers usable and the read position at the start:
    // bytes 1 to 4 read low byte first give 0x04030201.
    writeOnly.WriteInt(5);
    EXPECT_EQ(writeOnly.ToBytes(), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(readOnly.ReadInt(), 0x04030201);
    EXPECT_EQ(readOnly.ToBytes(), (Bytes{1, 2, 3, 4}));
}

// 65535 is the most a two-byte count can hold. The size has to be checked before the count is
// written, otherwise a refused string would leave a stray count that later reads would trip over.
TEST(ByteBuffer, OverlongStringIsRefusedAndNothingIsWritten) {
    ByteBuffer b;
    b.WriteInt(9);
    EXPECT_NO_THROW(b.WriteString(std::string(65535, 'a')));
    std::size_t before = b.Length();
    EXPECT_THROW(b.WriteString(std::string(65536, 'a')), std::length_error);
    EXPECT_EQ(b.Length(), before);
    b.ResetPosition();
    EXPECT_EQ(b.ReadInt(), 9);
    EXPECT_EQ(b.ReadString().size(), 65535u);
}
