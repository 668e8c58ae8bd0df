#pragma once
// Picture files for decoder tests: PNGs of every colour type written with libpng, JPEGs
// (baseline, progressive, grey, CMYK) written with libjpeg, and PNGs put together chunk by
// chunk for headers no encoder would write. The writers get well-formed input only; a library
// error aborts the test program (no longjmp through these C++ frames).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace picturetest {

using Bytes = std::vector<uint8_t>;

// The sample of channel c at (x, y), in the file's own bit depth.
using Sample = std::function<unsigned(int x, int y, int c)>;

[[noreturn]] inline void Abort(const char* library, const char* message) {
    std::fprintf(stderr, "%s: %s\n", library, message);
    std::abort();
}

inline Bytes WritePng(int width, int height, int colorType, int depth, bool interlaced, const Sample& sample,
                      const std::vector<png_color>& palette = {}, const std::vector<png_byte>& alphas = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp m) { Abort("libpng", m); },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);  // rows below are little-endian words
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(height,
                                            std::vector<png_byte>(std::max(rowBytes, size_t(width) * channels * 2)));
    for (int y = 0; y < height; ++y) {
        auto& row = rows[y];
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                unsigned v = sample(x, y, c);
                if (depth == 16) {
                    row[(x * channels + c) * 2] = v & 0xff;
                    row[(x * channels + c) * 2 + 1] = v >> 8;
                } else if (depth == 8) {
                    row[x * channels + c] = png_byte(v);
                } else {  // 1, 2 or 4 bits: one channel, packed from the high bits
                    int bit = x * depth;
                    row[bit / 8] |= png_byte(v << (8 - depth - bit % 8));
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

enum class JpegKind { Rgb, Grey, Cmyk };

// `scans`, when given, is the progression script (progressive wins otherwise).
inline Bytes WriteJpeg(int width, int height, JpegKind kind, bool progressive, const Sample& sample, int quality = 95,
                       const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr c) {
        char m[JMSG_LENGTH_MAX];
        (*c->err->format_message)(c, m);
        Abort("libjpeg", m);
    };
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    cinfo.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < cinfo.input_components; ++c)
                row[size_t(x) * cinfo.input_components + c] = JSAMPLE(sample(x, y, c));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// A PNG made of the signature and the given chunks, each with its length and CRC.
struct Chunk {
    std::string type;
    Bytes data;
};

inline void PutU32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

inline Bytes AssemblePng(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk& c : chunks) {
        PutU32(out, uint32_t(c.data.size()));
        Bytes typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        PutU32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    }
    return out;
}

inline Chunk Ihdr(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colorType = 6) {
    Bytes d;
    PutU32(d, width);
    PutU32(d, height);
    d.insert(d.end(), {depth, colorType, 0, 0, 0});
    return {"IHDR", d};
}

inline Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace picturetest
