/*
 * Feeds hand-built byte streams to the packet decoder and checks what reaches its sink. The sink
 * used here turns each callback into a plain value, so whole sequences of packets can be compared.
 * One call of Feed plays the part of one network arrival, and bytes that do not complete a packet
 * stay cached in the decoder for the next call. Many tests therefore choose the cut with care,
 * around the 13-byte header or inside a body. The others cover the two size limits, bodies that
 * fail to inflate, and a sink that clears the decoder during a callback.
 */
#include "net/PacketDecoder.h"

#include "Packets.h"

#include <gtest/gtest.h>

using namespace nettest;
using vandra::net::PacketDecoder;
using vandra::net::PacketHeader;

namespace {

// One callback of the sink. The size is the one from the header, so for a compressed body it
// differs from body.size().
struct Got {
    std::uint32_t service, callbackId, size;
    Bytes body;
    bool bad = false;
    bool operator==(const Got&) const = default;
};

// Lets gtest print a readable value on a mismatch; it shows the body's length, since bodies here
// run to 5000 bytes.
std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "{svc " << g.service << " cb " << g.callbackId << " size " << g.size << " body " << g.body.size()
              << (g.bad ? " bad" : "") << "}";
}

struct Recorder : vandra::net::PacketSink {
    std::vector<Got> got;
    void OnPacket(const PacketHeader& h, std::span<const std::uint8_t> body) override {
        // The body is copied out of the span, so the record does not depend on the memory the
        // decoder passed in.
        got.push_back({h.service, h.callbackId, h.size, Bytes(body.begin(), body.end())});
    }
    void OnBadBody(const PacketHeader& h, const std::string&) override {
        got.push_back({h.service, h.callbackId, h.size, {}, true});
    }
};

struct Decoder : ::testing::Test {
    PacketDecoder dec;
    Recorder rec;
    PacketDecoder::Status Feed(const Bytes& b) { return dec.Feed(b, rec); }
    // Feeds the half-open range from up to but not including to, so two calls sharing a cut point
    // lose and repeat nothing.
    PacketDecoder::Status Feed(const Bytes& b, std::size_t from, std::size_t to) {
        return dec.Feed(std::span<const std::uint8_t>(b.data() + from, to - from), rec);
    }
};

}  // namespace

TEST_F(Decoder, HeaderSplitAcrossArrivals) {
    Bytes p = Packet(1001, 2, {1, 2, 3, 4, 5});
    // 12 bytes are one short of a full header, so nothing can be parsed yet.
    Feed(p, 0, 12);
    EXPECT_TRUE(rec.got.empty());
    EXPECT_EQ(dec.CachedSize(), 12u);
    Feed(p, 12, p.size());
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0], (Got{1001, 2, 5, {1, 2, 3, 4, 5}}));
    EXPECT_EQ(dec.CachedSize(), 0u);
}

TEST_F(Decoder, PartialBodyIsCachedWithItsHeaderParsed) {
    Bytes p = Packet(7, 9, {1, 2, 3, 4, 5});
    // 15 bytes are the header and 2 of the 5 body bytes: the header's fields are readable already,
    // but the sink hears nothing until the body is whole.
    Feed(p, 0, 15);
    EXPECT_TRUE(rec.got.empty());
    EXPECT_EQ(dec.CachedSize(), 15u);
    EXPECT_EQ(dec.LastHeader().size, 5u);
    EXPECT_EQ(dec.LastHeader().service, 7u);
    Feed(p, 15, p.size());
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].body, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(Decoder, MergedPacketsDecodeInOrderAndCacheTheRest) {
    Bytes a = Packet(1, 10, Text("first"));
    Bytes b = Packet(2, 11, {}, 0);
    Bytes c = Packet(3, 12, Text("third packet"));
    Bytes all = Cat({a, b, c});
    // The packets take 18, 13 and 25 bytes, so the cut falls at 18 + 13 + 12 = 43 and leaves 12
    // bytes of the third one, not even its full header.
    std::size_t half = a.size() + b.size() + c.size() / 2;
    Feed(all, 0, half);
    ASSERT_EQ(rec.got.size(), 2u);
    EXPECT_EQ(rec.got[0], (Got{1, 10, 5, Text("first")}));
    EXPECT_EQ(rec.got[1], (Got{2, 11, 0, {}}));
    EXPECT_EQ(dec.CachedSize(), c.size() / 2);
    Feed(all, half, all.size());
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_EQ(rec.got[2].body, Text("third packet"));
}

TEST_F(Decoder, EveryChunkingOfAStreamGivesTheSamePackets) {
    Bytes big(5000);
    // The pattern runs through all 256 byte values before it repeats, so lost or shifted bytes
    // show up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7);
    Bytes stream = Cat({Packet(1, 1, Text("a")), Packet(2, 2, big, 1), Packet(3, 3, {}, 1), Packet(4, 4, big),
                        Packet(5, 5, Text("z"), 1)});
    std::vector<Got> whole;
    {
        PacketDecoder d;
        Recorder r;
        d.Feed(stream, r);
        whole = r.got;
    }
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[1].body, big);
    // 12, 13 and 14 lie around the header length, 1 and 2 split every field of it, and even the
    // largest chunk is smaller than the 5000-byte body.
    for (std::size_t chunk : {1u, 2u, 12u, 13u, 14u, 977u, 4096u}) {
        PacketDecoder d;
        Recorder r;
        for (std::size_t off = 0; off < stream.size(); off += chunk)
            d.Feed(std::span<const std::uint8_t>(stream.data() + off, std::min(chunk, stream.size() - off)), r);
        EXPECT_EQ(r.got, whole) << "chunk " << chunk;
        EXPECT_EQ(d.CachedSize(), 0u);
    }
}

TEST_F(Decoder, CompressedBodiesAreInflatedAndKeepTheTransmittedSize) {
    Bytes body(3000, 'q');
    Bytes p = Packet(5, 6, body, 1);
    Bytes emptyFlagged = RawPacket(0, 7, 5, 1, {});
    Feed(Cat({p, emptyFlagged}));
    ASSERT_EQ(rec.got.size(), 2u);
    EXPECT_EQ(rec.got[0].body, body);
    EXPECT_EQ(rec.got[0].size, p.size() - PacketDecoder::kHeaderLen);
    EXPECT_LT(rec.got[0].size, body.size());
    EXPECT_EQ(rec.got[1], (Got{5, 7, 0, {}}));  // flagged but empty: nothing to inflate
}

TEST_F(Decoder, CorruptOrOversizedInflationDropsOnlyThatPacket) {
    // The header gives the true count of 6 raw bytes. Only the content is bad, so the decoder can
    // still find the next header.
    Bytes garbage = RawPacket(6, 1, 50, 1, {1, 2, 3, 4, 5, 6});
    Bytes zipped = Zlib(Bytes(100, 'x'));
    // Cuts 3 bytes off the 4-byte checksum that ends a zlib stream, so the data never comes to its
    // proper end.
    Bytes truncated = RawPacket(std::uint32_t(zipped.size() - 3), 2, 51, 1, Bytes(zipped.begin(), zipped.end() - 3));
    // Valid zlib data, but its 5000 bytes exceed the limit of 4096 set below.
    Bytes bomb = Packet(52, 3, Bytes(5000, 0), 1);
    Bytes good = Packet(53, 4, Text("still aligned"));
    dec.SetMaxInflateSize(4096);
    Bytes stream = Cat({garbage, truncated, bomb, good});
    // Split mid-way so that the packet after the bad ones spans two arrivals.
    Feed(stream, 0, stream.size() - 4);
    Feed(stream, stream.size() - 4, stream.size());
    ASSERT_EQ(rec.got.size(), 4u);
    EXPECT_TRUE(rec.got[0].bad);
    EXPECT_TRUE(rec.got[1].bad);
    EXPECT_TRUE(rec.got[2].bad);
    EXPECT_EQ(rec.got[3], (Got{53, 4, 13, Text("still aligned")}));
}

TEST_F(Decoder, InflateLimitIsInclusive) {
    dec.SetMaxInflateSize(4096);
    Feed(Packet(1, 1, Bytes(4096, 'a'), 1));
    Feed(Packet(1, 2, Bytes(4097, 'a'), 1));
    ASSERT_EQ(rec.got.size(), 2u);
    EXPECT_EQ(rec.got[0].body.size(), 4096u);
    EXPECT_TRUE(rec.got[1].bad);
}

TEST_F(Decoder, BodyOverTheLimitIsAProtocolErrorThatDropsTheCache) {
    dec.SetMaxBodySize(100);
    // Exactly at the limit of 100 and so accepted; the next packet announces 101.
    Bytes ok = Packet(1, 1, Bytes(100, 1));
    Bytes huge = RawPacket(101, 2, 2, 0, Bytes(20, 0));
    EXPECT_EQ(Feed(Cat({ok, huge})), PacketDecoder::Status::BodyTooLarge);
    ASSERT_EQ(rec.got.size(), 1u);  // what came before is still handed on
    EXPECT_EQ(dec.CachedSize(), 0u);
    // The refused header stays readable after the cache is dropped, so a caller can still tell
    // which size was at fault.
    EXPECT_EQ(dec.LastHeader().size, 101u);

    // Also when the header arrives in pieces behind cached bytes, and for sizes past 2^31.
    PacketDecoder d;
    Recorder r;
    // This size would be negative as a signed 32-bit number and so slip under a signed comparison.
    // The packet has no body: the refusal must come as soon as the header is complete, here with
    // the 8 bytes after the first 5.
    Bytes h = RawPacket(0xFFFFFFF0u, 3, 3, 0, {});
    EXPECT_EQ(d.Feed(std::span(h.data(), 5), r), PacketDecoder::Status::Ok);
    EXPECT_EQ(d.Feed(std::span(h.data() + 5, h.size() - 5), r), PacketDecoder::Status::BodyTooLarge);
    EXPECT_EQ(d.CachedSize(), 0u);
    // After the loss the decoder starts clean.
    EXPECT_EQ(d.Feed(Packet(4, 4, {9}), r), PacketDecoder::Status::Ok);
    ASSERT_EQ(r.got.size(), 1u);
}

TEST_F(Decoder, SinkMayClearTheDecoderMidArrival) {
    struct Clearing : Recorder {
        PacketDecoder* d = nullptr;
        void OnPacket(const PacketHeader& h, std::span<const std::uint8_t> body) override {
            Recorder::OnPacket(h, body);
            // Runs inside Feed, while the second packet and two loose bytes of the same arrival
            // are still unread. The decoder must stop there: it may neither deliver that packet
            // nor cache the rest.
            d->Clear();
        }
    } sink;
    sink.d = &dec;
    Bytes two = Cat({Packet(1, 1, {1}), Packet(2, 2, {2}), Bytes{0, 0}});
    dec.Feed(two, sink);
    EXPECT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(dec.CachedSize(), 0u);
}

TEST_F(Decoder, SinkMayClearTheDecoderOnThePacketCompletedFromTheCache) {
    struct Clearing : Recorder {
        PacketDecoder* d = nullptr;
        void OnPacket(const PacketHeader& h, std::span<const std::uint8_t> body) override {
            Recorder::OnPacket(h, body);
            d->Clear();
        }
    } sink;
    sink.d = &dec;
    Bytes stream = Cat({Packet(1, 1, {1, 2, 3}), Packet(2, 2, {4}), Bytes{0, 0}});
    // These 14 bytes go to the cache, so the next call completes the packet from there, a
    // different route from the test above, where the packet lay whole in one arrival.
    dec.Feed(std::span<const std::uint8_t>(stream.data(), 14), sink);  // header and one body byte
    EXPECT_TRUE(sink.got.empty());
    dec.Feed(std::span<const std::uint8_t>(stream.data() + 14, stream.size() - 14), sink);
    ASSERT_EQ(sink.got.size(), 1u);  // the rest of that arrival is not parsed after the clear
    EXPECT_EQ(sink.got[0].body, (Bytes{1, 2, 3}));
    EXPECT_EQ(dec.CachedSize(), 0u);
}

// A body that fails with input left unread must not leak that input into the next body.
TEST_F(Decoder, FailedInflateLeavesNoInputForTheNextBody) {
    // The first two bytes are a valid zlib header, so inflating starts and then fails on the bytes
    // behind it.
    Bytes badHeader = RawPacket(8, 1, 1, 1, {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    Bytes good = Packet(2, 2, Text("after the bad one"), 1);
    Feed(badHeader);
    // Has to go through the same decoder as the bad body, since a new one could not show anything
    // left over.
    Feed(good);
    ASSERT_EQ(rec.got.size(), 2u);
    EXPECT_TRUE(rec.got[0].bad);
    EXPECT_EQ(rec.got[1].body, Text("after the bad one"));
}
