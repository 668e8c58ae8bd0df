// The picture decoders on every kind of PNG and JPEG a game ships, and on what comes from
// outside: other formats, truncated and corrupt files, headers that claim more than they hold,
// and the process's budget of decoded pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PictureFiles.h"
#include "engine/Runtime.h"
#include "render/Image.h"

using vandra::render::Image;
using vandra::render::Rgba8;
using namespace picturetest;

namespace {

// The sample function gives raw values in the file's own bit depth, while want gives the 8-bit
// straight RGBA expected for the same pixel. The palette and alphas stay empty for kinds that need
// neither.
struct PngCase {
    const char* name;
    int colorType, depth;
    bool interlaced;
    Sample sample;
    std::function<Rgba8(int x, int y)> want;
    std::vector<png_color> palette = {};
    std::vector<png_byte> alphas = {};
};

class PngKinds : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngKinds, DecodeToTheirStraightColours) {
    const PngCase& c = GetParam();
    const int w = 13, h = 7;  // odd sizes: partial bytes and every interlace pass
    Bytes png = WritePng(w, h, c.colorType, c.depth, c.interlaced, c.sample, c.palette, c.alphas);
    std::string error;
    auto image = Image::Decode(png, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width(), w);
    ASSERT_EQ(image->height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba8 got = image->GetPixel(x, y), want = c.want(x, y);
            // The tolerance grows as alpha falls, since fewer stored levels are left for a colour:
            // alpha 128 allows 255 / 128 + 1 = 2, and alpha 75 allows 4. Opaque and fully
            // transparent pixels must match exactly, and testing for 0 first avoids a division by
            // zero.
            int tol = want.a == 255 || want.a == 0 ? 0 : 255 / want.a + 1;  // premultiplied rounding
            ASSERT_NEAR(got.r, want.r, tol) << x << "," << y;
            ASSERT_NEAR(got.g, want.g, tol) << x << "," << y;
            ASSERT_NEAR(got.b, want.b, tol) << x << "," << y;
            ASSERT_EQ(got.a, want.a) << x << "," << y;
        }
}

uint8_t Ramp(int x, int y) { return uint8_t(x * 19 + y * 7); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKinds,
    ::testing::Values(
        PngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false,
                [](int x, int y, int c) -> unsigned { return c == 3 ? 255 - y * 30 : Ramp(x, y) + c * 50; },
                [](int x, int y) {
                    // The writer narrows each sample to a byte, so the expected channels must wrap
                    // the same way: at (12, 0) green is 228 + 50 = 278, which becomes 22. Alpha
                    // falls by 30 a row, from 255 to 75.
                    return Rgba8{uint8_t(Ramp(x, y)), uint8_t(Ramp(x, y) + 50), uint8_t(Ramp(x, y) + 100),
                                 uint8_t(255 - y * 30)};
                }},
        PngCase{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true,
                [](int x, int y, int c) -> unsigned { return uint8_t(Ramp(x, y) + c * 50); },
                [](int x, int y) {
                    return Rgba8{Ramp(x, y), uint8_t(Ramp(x, y) + 50), uint8_t(Ramp(x, y) + 100), 255};
                }},
        PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, [](int x, int y, int) -> unsigned { return (x + y) % 2; },
                [](int x, int y) {
                    uint8_t v = (x + y) % 2 ? 255 : 0;
                    return Rgba8{v, v, v, 255};
                }},
        PngCase{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false,
                [](int x, int y, int c) -> unsigned { return c ? 0xffff : unsigned(Ramp(x, y)) << 8 | 0x7f; },
                [](int x, int y) {
                    return Rgba8{Ramp(x, y), Ramp(x, y), Ramp(x, y), 255};
                }},
        PngCase{"rgb16_interlaced", PNG_COLOR_TYPE_RGB, 16, true,
                [](int x, int y, int c) -> unsigned { return unsigned(uint8_t(Ramp(x, y) + c)) << 8 | 0xff; },
                [](int x, int y) {
                    // Only the high byte of a 16-bit sample may survive. With a low byte of 0xff,
                    // rounding would show up: at (0, 0) red is 0x00ff, which rounds to 1 but must
                    // decode to 0.
                    return Rgba8{Ramp(x, y), uint8_t(Ramp(x, y) + 1), uint8_t(Ramp(x, y) + 2), 255};
                }},
        PngCase{"palette_with_transparency",
                PNG_COLOR_TYPE_PALETTE,
                4,
                false,
                [](int x, int, int) -> unsigned { return x % 3; },
                [](int x, int) {
                    // Index 2 is blue in the palette but has alpha 0, and the expected pixel is
                    // all zero: a fully transparent pixel loses its colour.
                    const Rgba8 colours[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 0, 0}};
                    return colours[x % 3];
                },
                {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                {255, 128, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct JpegCase {
    const char* name;
    JpegKind kind;
    bool progressive;
};

class JpegKinds : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegKinds, DecodeToOpaqueColours) {
    const JpegCase& c = GetParam();
    // Left half one colour, right half another; JPEG blurs only near the seam.
    Sample sample;
    Rgba8 left, right;
    if (c.kind == JpegKind::Grey) {
        sample = [](int x, int, int) -> unsigned { return x < 16 ? 40 : 220; };
        left = {40, 40, 40, 255}, right = {220, 220, 220, 255};
    } else if (c.kind == JpegKind::Cmyk) {
        // Adobe's inverted inks: 255 is none. Left: full magenta ink; right: no ink at all.
        sample = [](int x, int, int ch) -> unsigned { return x < 16 && ch == 1 ? 0 : 255; };
        left = {255, 0, 255, 255}, right = {255, 255, 255, 255};
    } else {
        sample = [](int x, int, int ch) -> unsigned { return x < 16 ? (ch == 0 ? 230 : 20) : (ch == 2 ? 230 : 20); };
        left = {230, 20, 20, 255}, right = {20, 20, 230, 255};
    }
    Bytes jpeg = WriteJpeg(32, 16, c.kind, c.progressive, sample);
    std::string error;
    auto image = Image::Decode(jpeg, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width(), 32);
    ASSERT_EQ(image->height(), 16);
    // Columns 3 and 28 are each 13 pixels from the nearest pixel of the other colour, so blur at
    // the seam does not reach them. The tolerance of 12 leaves room for lossy coding, but alpha
    // must be exactly 255, as JPEG carries none.
    for (auto [x, want] : {std::pair{3, left}, std::pair{28, right}}) {
        Rgba8 got = image->GetPixel(x, 8);
        EXPECT_NEAR(got.r, want.r, 12) << x;
        EXPECT_NEAR(got.g, want.g, 12) << x;
        EXPECT_NEAR(got.b, want.b, 12) << x;
        EXPECT_EQ(got.a, 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegKinds,
                         ::testing::Values(JpegCase{"baseline", JpegKind::Rgb, false},
                                           JpegCase{"progressive", JpegKind::Rgb, true},
                                           JpegCase{"grey", JpegKind::Grey, false},
                                           JpegCase{"cmyk", JpegKind::Cmyk, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The multiplication wraps in 32-bit unsigned arithmetic and the shift keeps the top byte, so each
// value is 0 to 255 and the same on every run. Such data compresses badly, which keeps the files
// long enough for cuts to land inside the pixel data.
Sample Noise() {
    return [](int x, int y, int c) -> unsigned { return (x * 7919 + y * 104729 + c * 31) * 2654435761u >> 24; };
}

// Works on a copy, so one good file can serve several cases. The length to keep must not exceed
// the size, or resize would pad with zeros instead of cutting.
Bytes Cut(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

// The offset of a JPEG's frame header (SOF0 or SOF2) marker.
size_t FrameHeader(const Bytes& jpeg) {
    // The search starts after the two-byte start marker, so 0 can never be a match and stands for
    // none found.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) return i;
    return 0;
}

// Changes only the claimed size and leaves the coded data as it was. Two marker bytes, two of
// length and one of precision come first, so height sits at offset 5 and width at 7, high byte
// first: 20000 becomes 0x4e, 0x20. The file must contain a frame header.
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height) {
    size_t at = FrameHeader(jpeg);
    jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
    jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
    return jpeg;
}

// A progressive script of 380 scans: each AC coefficient of each component in two passes.
std::vector<jpeg_scan_info> EndlessScans() {
    // Each entry holds the component count and indexes, the first and last coefficient, and the
    // previous and current bit position. The pair 0, 1 sends all but the lowest bit, and 1, 0 then
    // adds it. That makes 2 DC scans plus 3 * 63 * 2 = 378 AC scans.
    std::vector<jpeg_scan_info> scans;
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
            scans.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
        }
    return scans;
}

struct Refusal {
    std::string name;
    Bytes bytes;
    std::string reason;  // a fragment of the error
};

std::vector<Refusal> Refusals() {
    const Bytes png = WritePng(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, Noise());
    const Bytes baseline = WriteJpeg(64, 64, JpegKind::Rgb, false, Noise());
    const Bytes progressive = WriteJpeg(64, 64, JpegKind::Rgb, true, Noise());
    Bytes badCrc = png;
    // The IEND chunk takes the last 12 bytes and the IDAT checksum the 4 before it, so this is the
    // fourth byte from the end of the compressed data, and the stored CRC no longer matches.
    badCrc[png.size() - 20] ^= 0x55;  // inside the last IDAT
    auto text = [](std::string s) { return Bytes(s.begin(), s.end()); };
    Bytes ppm = text("P6\n3000 3000\n65535\n");
    ppm.resize(ppm.size() + 4096, 0x7f);
    const Bytes idat = Deflate(Bytes(64, 0));
    // Some cuts are exact: 8 bytes is the bare PNG signature, 3 bytes the JPEG start marker and
    // one byte more, and dropping 2 bytes removes just the end marker.
    return {
        {"ppm16", ppm, "not a PNG or JPEG picture (it starts with 50 36 0a 33"},
        {"gif", text("GIF89a\x01\x00\x01\x00\x80\x00\x00"), "not a PNG or JPEG picture"},
        {"bmp", text("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00"), "not a PNG or JPEG picture"},
        {"webp", text("RIFF\x1a\x00\x00\x00WEBPVP8 "), "not a PNG or JPEG picture"},
        {"empty", {}, "no picture data"},
        {"png_signature_only", Cut(png, 8), "PNG:"},
        {"png_cut_in_half", Cut(png, png.size() / 2), "PNG: the data ends early"},
        {"png_without_its_end", Cut(png, png.size() - 20), "PNG:"},
        {"png_bad_crc", badCrc, "PNG:"},
        {"png_too_wide", AssemblePng({Ihdr(20000, 1), {"IDAT", idat}, {"IEND", {}}}), "PNG:"},
        {"png_no_rows", AssemblePng({Ihdr(1, 0), {"IDAT", idat}, {"IEND", {}}}), "PNG:"},
        {"png_bomb", AssemblePng({Ihdr(8000, 8000), {"IDAT", idat}, {"IEND", {}}}), "cannot hold 8000x8000 pixels"},
        {"jpeg_marker_only", Cut(baseline, 3), "JPEG:"},
        {"jpeg_header_cut", Cut(baseline, 120), "JPEG:"},
        {"jpeg_baseline_cut", Cut(baseline, baseline.size() * 2 / 3), "JPEG: Premature end"},
        {"jpeg_progressive_cut", Cut(progressive, progressive.size() * 2 / 3), "JPEG: Premature end"},
        {"jpeg_progressive_without_its_end", Cut(progressive, progressive.size() - 2), "JPEG: Premature end"},
        {"jpeg_too_wide", WithJpegSize(baseline, 20000, 64), "a picture has 1 to 16384 pixels on a side"},
        {"jpeg_larger_than_its_data", WithJpegSize(baseline, 4096, 4096), "JPEG:"},
        {"jpeg_endless_scans", WriteJpeg(16, 16, JpegKind::Rgb, false, Noise(), 90, EndlessScans()),
         "JPEG: more than 256 scans"},
    };
}

TEST(ImageDecode, RefusesOtherFormatsAndDamagedFilesWithAReason) {
    const uint64_t before = Image::DecodedPixels();
    for (const Refusal& r : Refusals()) {
        std::string error;
        EXPECT_FALSE(Image::Decode(r.bytes, &error)) << r.name;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
    }
    EXPECT_EQ(Image::DecodedPixels(), before);  // nothing refused stays counted
}

TEST(ImageDecode, TheProcessBudgetIsCheckedFromTheHeaderAndGivenBackWithThePicture) {
    vandra::engine::Runtime rt;
    const Bytes small = WritePng(30, 30, PNG_COLOR_TYPE_RGB, 8, false, Noise());
    const Bytes large = WriteJpeg(40, 40, JpegKind::Rgb, false, Noise());
    const uint64_t before = Image::DecodedPixels();
    // The limit is set relative to what is already counted, leaving room for exactly 1000 more
    // pixels: the 40x40 picture needs 1600 and is refused, the 30x30 one needs 900 and fits.
    rt.GetSettings().Set("render.image_pixel_budget", std::to_string(before + 1000));
    std::string error;
    EXPECT_FALSE(Image::Decode(large, &error));
    EXPECT_NE(error.find("40x40 pixels would pass the budget of decoded pictures"), std::string::npos) << error;
    EXPECT_NE(error.find("render.image_pixel_budget"), std::string::npos) << error;

    auto first = Image::Decode(small, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(Image::DecodedPixels(), before + 900);
    EXPECT_FALSE(Image::Decode(small, &error));  // 900 + 900 > 1000
    // Destroying the picture gives its 900 pixels back, so the same file decodes again below.
    first.reset();
    EXPECT_EQ(Image::DecodedPixels(), before);
    EXPECT_TRUE(Image::Decode(small, &error)) << error;
}

TEST(ImageDecode, AHugeHeaderIsRefusedByTheDefaultBudgetBeforeAnyPixelIsMade) {
    // 16384 x 16384 RGBA would take 1 GiB; deflate could pack its rows into this file.
    const uint32_t side = 16384;
    // Each row is 16384 * 4 + 1 = 65537 bytes, in all about 976 times this IDAT. Deflate can reach
    // about 1032 to 1, so the data is not too short for the header. The 0x55 filler is no valid
    // zlib stream, so the budget error has to come before inflating.
    Bytes png = AssemblePng({Ihdr(side, side), {"IDAT", Bytes(1100000, 0x55)}, {"IEND", {}}});
    std::string error;
    EXPECT_FALSE(Image::Decode(png, &error));
    EXPECT_NE(error.find("16384x16384 pixels would pass the budget"), std::string::npos) << error;
    int w = 0, h = 0;
    // Probe gives the size from the header and is not held to the budget.
    EXPECT_TRUE(Image::Probe(png, &w, &h, &error)) << error;
    EXPECT_EQ(w * int64_t(h), int64_t(side) * side);
}

// Inputs kept from fuzzing and seeds: each decodes or is refused, never faults.
TEST(ImageDecode, EveryKeptFuzzInputEndsCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(VANDRA_SOURCE_DIR) / "tests/render/corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto image = Image::Decode(bytes, &error);
        // Either outcome passes, but a refusal has to give its reason.
        if (!image) {
            EXPECT_FALSE(error.empty()) << e.path();
        }
        ++files;
    }
    // Without this, an empty folder would pass unnoticed.
    EXPECT_GT(files, 0);
}

}  // namespace
