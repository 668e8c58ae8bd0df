/* PNG (libpng) and JPEG (libjpeg-turbo) decoding for bytes from outside. Both libraries leave
 * an error by longjmp; every setjmp here is in the function that owns the library's state,
 * and nothing between the jump and its landing has anything to clean up but that state. */
#include "render/ImageCodecs.h"

#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
/* jpeglib.h needs stdio.h before it. */
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

/* Always returns -1, so a failing caller can report and leave in one statement. A null or
   zero-sized buffer drops the message but not the failure; a long message is cut to fit and still
   terminated. */
static int set_error(char* error, size_t error_size, const char* format, ...) {
    if (error && error_size > 0) {
        va_list args;
        va_start(args, format);
        vsnprintf(error, error_size, format, args);
        va_end(args);
    }
    return -1;
}

/* Adding 127 before the division rounds to the nearest value: c = 200 with a = 128 gives 25727 /
   255 = 100. An alpha of 255 returns c unchanged, and an alpha of 0 gives 0. */
static uint8_t premultiply(uint8_t c, uint8_t a) { return (uint8_t)((c * a + 127) / 255); }

/* Straight RGBA bytes to premultiplied ARGB32 words, in place. */
static void rgba_to_argb32(uint8_t* pixels, uint32_t width, uint32_t height, size_t stride) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + (size_t)y * stride;
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            uint8_t a = p[3];
            /* All four bytes are read into the word before it is stored, because the word
               overwrites the same four bytes. memcpy writes it in native byte order without
               needing the row to be aligned. */
            uint32_t word = ((uint32_t)a << 24) | ((uint32_t)premultiply(p[0], a) << 16) |
                            ((uint32_t)premultiply(p[1], a) << 8) | premultiply(p[2], a);
            memcpy(p, &word, 4);
        }
    }
}

/* CMYK bytes to opaque ARGB32 words, in place. Adobe's files store the inks inverted. */
static void cmyk_to_argb32(uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, int inverted) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + (size_t)y * stride;
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
            /* From here on 255 means no ink, so each colour is simply ink times black. Plain c =
               0, k = 127 becomes 255 and 128, which gives a red of 128. */
            if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            uint32_t word =
                0xff000000u | ((c * k + 127) / 255) << 16 | ((m * k + 127) / 255) << 8 | ((ye * k + 127) / 255);
            memcpy(p, &word, 4);
        }
    }
}

/* Each size test comes before the bytes are touched, so empty or very short data is unknown rather
   than read past its end. */
image_codec_format image_codec_sniff(const uint8_t* bytes, size_t size) {
    static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && memcmp(bytes, png_magic, 8) == 0) return IMAGE_CODEC_PNG;
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return IMAGE_CODEC_JPEG;
    return IMAGE_CODEC_UNKNOWN;
}

/* ------------------------------------------------------------------ PNG */

typedef struct {
    const uint8_t* data;
    size_t size;
    /* Bytes already handed to libpng. It never passes `size`, which is what keeps the subtraction
       in png_read_bytes from wrapping. */
    size_t pos;
    char* error;
    size_t error_size;
} png_source;

static void png_read_bytes(png_structp png, png_bytep out, size_t count) {
    png_source* s = (png_source*)png_get_io_ptr(png);
    /* Compares with what is left instead of adding count to pos, so a huge count cannot overflow
       the test. png_error does not return, so the copy below runs only when all the bytes are
       there. */
    if (count > s->size - s->pos) png_error(png, "the data ends early");
    memcpy(out, s->data + s->pos, count);
    s->pos += count;
}

/* libpng requires that its error handler never returns. The message is stored first, so the setjmp
   landing only has to free its state and return -1. */
static void png_on_error(png_structp png, png_const_charp message) {
    png_source* s = (png_source*)png_get_error_ptr(png);
    set_error(s->error, s->error_size, "PNG: %s", message);
    png_longjmp(png, 1);
}

/* Replaces libpng's default handler, which would print to stderr. Unlike the JPEG side, a PNG
   warning does not fail the picture. */
static void png_on_warning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

/* Chunks a picture does not need: their data is skipped unread (no text or profile is ever
 * inflated). */
static const png_byte png_skipped_chunks[] = {'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0, 't', 'E', 'X', 't', 0,
                                              'z', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};

/* The source doubles as the error pointer, which is how png_on_error finds the caller's buffer. On
   NULL the message is already set, so callers just return -1. */
static png_structp png_open(png_source* s) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, png_on_error, png_on_warning);
    if (!png) set_error(s->error, s->error_size, "PNG: out of memory");
    return png;
}

/* Called first thing after the setjmp. */
static void png_limit(png_structp png, png_source* s) {
    png_set_read_fn(png, s, png_read_bytes);
    /* Makes libpng itself reject a header with a larger side, while it is still reading the
       header. */
    png_set_user_limits(png, IMAGE_CODEC_MAX_SIDE, IMAGE_CODEC_MAX_SIDE);
    png_set_chunk_malloc_max(png, IMAGE_CODEC_MAX_PNG_CHUNK);
    png_set_chunk_cache_max(png, 64);
    /* With a count of 0 this sets the default for chunks libpng does not know. The next call is
       still needed, as it names chunks libpng does know and would otherwise process. */
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, 0);
    /* Each name takes five bytes, four letters and a zero, so the 30-byte table counts as 6
       chunks. */
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, png_skipped_chunks, (int)(sizeof png_skipped_chunks / 5));
}

static int png_probe(const uint8_t* bytes, size_t size, image_codec_info* info, char* error, size_t error_size) {
    png_source s = {bytes, size, 0, error, error_size};
    png_structp png = png_open(&s);
    if (!png) return -1;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, NULL, NULL);
        return set_error(error, error_size, "PNG: out of memory");
    }
    /* Errors raised by any libpng call below land here. Both pointers are set before the setjmp
       and not changed until the destroy call, so they still hold their values at the landing. */
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, NULL);
        return -1;
    }
    png_limit(png, &s);
    /* Reads the chunks up to the start of the pixel data and decodes no pixels. If it fails,
       `info` still holds the zeros image_codec_probe put there. */
    png_read_info(png, pinfo);
    info->format = IMAGE_CODEC_PNG;
    info->width = png_get_image_width(png, pinfo);
    info->height = png_get_image_height(png, pinfo);
    /* Deflate packs at most 1032 bytes into one: a file smaller than its rows allow is a
     * bomb or a fragment, refused before any row is allocated. */
    const uint64_t row_bits = (uint64_t)info->width * png_get_bit_depth(png, pinfo) * png_get_channels(png, pinfo);
    /* Each row is rounded up to whole bytes and has one filter byte in front. A 100x100 8-bit RGBA
       picture needs 100 * (1 + 400) = 40100 bytes, so a file under 39 bytes is refused. */
    const uint64_t raw = (uint64_t)info->height * (1 + (row_bits + 7) / 8);
    /* Everything needed from libpng has been read by now, so freeing it here covers both returns
       below. */
    png_destroy_read_struct(&png, &pinfo, NULL);
    if ((uint64_t)size * 1032 < raw)
        return set_error(error, error_size, "PNG: %u bytes cannot hold %ux%u pixels", (unsigned)size,
                         (unsigned)info->width, (unsigned)info->height);
    return 0;
}

static int png_decode(const uint8_t* bytes, size_t size, const image_codec_info* info, uint8_t* pixels, size_t stride,
                      char* error, size_t error_size) {
    png_source s = {bytes, size, 0, error, error_size};
    /* Made before the setjmp so the landing can free it. */
    png_bytep* rows = (png_bytep*)malloc(sizeof(png_bytep) * info->height);
    if (!rows) return set_error(error, error_size, "PNG: out of memory");
    /* The rows point straight into the caller's buffer, so libpng writes there with no copy
       between. It needs all of them at once because an interlaced picture comes back to the same
       rows in several passes. */
    for (uint32_t y = 0; y < info->height; ++y) rows[y] = pixels + (size_t)y * stride;
    png_structp png = png_open(&s);
    if (!png) {
        free(rows);
        return -1;
    }
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, NULL, NULL);
        free(rows);
        return set_error(error, error_size, "PNG: out of memory");
    }
    /* The landing for every libpng error below, including those this function raises itself with
       png_error. It frees the row table but not the pixels, which belong to the caller. */
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, NULL);
        free(rows);
        return -1;
    }
    png_limit(png, &s);
    png_read_info(png, pinfo);
    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0;
    png_get_IHDR(png, pinfo, &width, &height, &depth, &color, NULL, NULL, NULL);
    /* The caller's buffer and the row table were sized from `info`; a larger picture here would be
       written past their end. */
    if (width != info->width || height != info->height) png_error(png, "the header differs from the probed one");

    /* Every kind of PNG becomes 8-bit RGBA. */
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    /* The conversions are only requested here; libpng applies them as it reads the rows. Samples
       of 1, 2 or 4 bits are scaled to the full range, so a 1-bit white becomes 255. */
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    /* Transparency given as a separate chunk, for a palette or a single key colour, becomes a real
       alpha channel. */
    if (png_get_valid(png, pinfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    /* Adds an opaque fourth byte only to pictures that have no alpha by now; existing alpha is
       kept. */
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    /* Makes the info structure describe the converted rows instead of those in the file. The check
       below depends on it, and all conversions have to be requested before it. */
    png_read_update_info(png, pinfo);
    /* Last guard before libpng writes: rows of exactly width * 4 bytes fit the stride that
       image_codec_decode checked, and rgba_to_argb32 relies on four bytes a pixel. */
    if (png_get_bit_depth(png, pinfo) != 8 || png_get_channels(png, pinfo) != 4 ||
        png_get_rowbytes(png, pinfo) != (size_t)width * 4)
        png_error(png, "unexpected row layout after conversion");
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &pinfo, NULL);
    free(rows);
    rgba_to_argb32(pixels, info->width, info->height, stride);
    return 0;
}

/* ------------------------------------------------------------------ JPEG */

typedef struct {
    /* Must stay the first member: libjpeg is given a pointer to it, and the callbacks cast that
       pointer back to the whole jpeg_failure. */
    struct jpeg_error_mgr pub;
    /* Has to be filled by setjmp before the first libjpeg call, since any of them may jump to it. */
    jmp_buf jump;
    char* error;
    size_t error_size;
} jpeg_failure;

/* libjpeg expects error_exit not to return. The text is formatted on this function's stack, so it
   is copied to the caller's buffer before the jump. */
static void jpeg_on_error(j_common_ptr c) {
    jpeg_failure* f = (jpeg_failure*)c->err;
    char message[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, message);
    set_error(f->error, f->error_size, "JPEG: %s", message);
    longjmp(f->jump, 1);
}

/* A warning means missing or corrupt data (a truncated file, a broken scan): the picture is
 * refused rather than shown damaged. Trace messages are dropped. */
static void jpeg_on_message(j_common_ptr c, int level) {
    /* libjpeg's memory source answers the end of its data with a warning and a made-up end marker,
       then carries on. Turning warnings into errors is what makes a truncated file fail. */
    if (level < 0) jpeg_on_error(c);
}

/* The default handler prints to stderr. */
static void jpeg_on_output(j_common_ptr c) { (void)c; }

/* Each scan of a progressive file is a pass over the whole picture: bound how many. */
static void jpeg_on_progress(j_common_ptr c) {
    j_decompress_ptr d = (j_decompress_ptr)c;
    /* Scan 256 is still accepted and scan 257 stops the decoding. It leaves by the same jump as an
       error, so the usual landing cleans up. */
    if (d->input_scan_number > IMAGE_CODEC_MAX_JPEG_SCANS) {
        jpeg_failure* f = (jpeg_failure*)c->err;
        set_error(f->error, f->error_size, "JPEG: more than %d scans", IMAGE_CODEC_MAX_JPEG_SCANS);
        longjmp(f->jump, 1);
    }
}

static void jpeg_prepare(j_decompress_ptr cinfo, jpeg_failure* failure, struct jpeg_progress_mgr* progress, char* error,
                         size_t error_size) {
    /* The zeroed state lets the landing call jpeg_destroy_decompress even when
       jpeg_create_decompress itself failed, because destroying skips a null memory manager. */
    memset(cinfo, 0, sizeof *cinfo);
    memset(failure, 0, sizeof *failure);
    memset(progress, 0, sizeof *progress);
    /* Fills in every default handler, so the replacements below must come after it. The error
       manager must also be in place before jpeg_create_decompress, which can already report errors
       through it. */
    cinfo->err = jpeg_std_error(&failure->pub);
    failure->pub.error_exit = jpeg_on_error;
    failure->pub.emit_message = jpeg_on_message;
    failure->pub.output_message = jpeg_on_output;
    failure->error = error;
    failure->error_size = error_size;
    progress->progress_monitor = jpeg_on_progress;
}

static int jpeg_probe(const uint8_t* bytes, size_t size, image_codec_info* info, char* error, size_t error_size) {
    struct jpeg_decompress_struct cinfo;
    jpeg_failure failure;
    struct jpeg_progress_mgr progress;
    jpeg_prepare(&cinfo, &failure, &progress, error, error_size);
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    /* Set only now because jpeg_create_decompress clears the structure and keeps little more than
       the error manager. */
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes, (unsigned long)size);
    /* TRUE makes a file that holds only tables, with no picture, an error. No pixels are decoded. */
    jpeg_read_header(&cinfo, TRUE);
    info->format = IMAGE_CODEC_JPEG;
    info->width = cinfo.image_width;
    info->height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

static int jpeg_decode(const uint8_t* bytes, size_t size, const image_codec_info* info, uint8_t* pixels, size_t stride,
                       char* error, size_t error_size) {
    struct jpeg_decompress_struct cinfo;
    jpeg_failure failure;
    struct jpeg_progress_mgr progress;
    jpeg_prepare(&cinfo, &failure, &progress, error, error_size);
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    /* The caller's rows were sized from the probed header, so any other size must stop here. The
       jump reuses the landing's cleanup. */
    if (cinfo.image_width != info->width || cinfo.image_height != info->height) {
        set_error(error, error_size, "JPEG: the header differs from the probed one");
        longjmp(failure.jump, 1);
    }
    /* A progressive file keeps every coefficient until its last scan: about two bytes per
     * sample. Anything past that (odd sampling, extra components) is refused, not allocated. */
    cinfo.mem->max_memory_to_use = (long)((size_t)info->width * info->height * 8 + (16u << 20));
    /* libjpeg does not convert the four-ink colour spaces to RGB. It turns YCCK into CMYK, and
       cmyk_to_argb32 does the rest; both flags are kept in locals because cinfo is destroyed
       before that step. */
    const int cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const int inverted = cinfo.saw_Adobe_marker;
    /* The other colour spaces come out as RGBA with alpha 255, which premultiplying leaves
       unchanged. */
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    /* Allocates under the memory limit set above, which for 1000x1000 is 8000000 + 16777216 bytes.
       For a progressive file it also reads all the scans, so jpeg_on_progress can stop the
       decoding here. */
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != info->width || cinfo.output_height != info->height || cinfo.output_components != 4) {
        set_error(error, error_size, "JPEG: unexpected output layout");
        longjmp(failure.jump, 1);
    }
    /* jpeg_read_scanlines advances output_scanline itself. A call that yields no row has to be an
       error, or the loop would never end. */
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + (size_t)cinfo.output_scanline * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            set_error(error, error_size, "JPEG: the data ends early");
            longjmp(failure.jump, 1);
        }
    }
    /* Reads on to the end marker, so a file cut off just after its last row is refused as well. */
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (cmyk)
        cmyk_to_argb32(pixels, info->width, info->height, stride, inverted);
    else
        rgba_to_argb32(pixels, info->width, info->height, stride);
    return 0;
}

/* ------------------------------------------------------------------ entry points */

int image_codec_probe(const uint8_t* bytes, size_t size, image_codec_info* info, char* error, size_t error_size) {
    if (error && error_size > 0) error[0] = 0;
    /* A failure before the header is read leaves a zero size, which image_codec_decode refuses. */
    memset(info, 0, sizeof *info);
    int result = -1;
    switch (image_codec_sniff(bytes, size)) {
        case IMAGE_CODEC_PNG: result = png_probe(bytes, size, info, error, error_size); break;
        case IMAGE_CODEC_JPEG: result = jpeg_probe(bytes, size, info, error, error_size); break;
        default: {
            if (size == 0) return set_error(error, error_size, "no picture data");
            /* Room for eight bytes in hex: 2 characters for the first and 3 for each other one
               make 23, plus the terminator. Data starting with "GIF8" is reported as "47 49 46
               38". */
            char start[3 * 8 + 1] = {0};
            for (size_t i = 0, at = 0; i < size && i < 8; ++i, at = strlen(start))
                snprintf(start + at, sizeof start - at, i ? " %02x" : "%02x", bytes[i]);
            return set_error(error, error_size, "not a PNG or JPEG picture (it starts with %s)", start);
        }
    }
    if (result != 0) return result;
    /* The JPEG path has no side limit of its own before this point; for PNG, libpng has already
       applied the same one. */
    if (info->width == 0 || info->height == 0 || info->width > IMAGE_CODEC_MAX_SIDE ||
        info->height > IMAGE_CODEC_MAX_SIDE)
        return set_error(error, error_size, "%ux%u pixels: a picture has 1 to %d pixels on a side",
                         (unsigned)info->width, (unsigned)info->height, IMAGE_CODEC_MAX_SIDE);
    return 0;
}

int image_codec_decode(const uint8_t* bytes, size_t size, const image_codec_info* info, uint8_t* pixels, size_t stride,
                       char* error, size_t error_size) {
    if (error && error_size > 0) error[0] = 0;
    /* Checked again because `info` passes through the caller. These bounds hold the size
       arithmetic in the decoders in range, and a 100-pixel row needs a stride of at least 400. The
       buffer's total size cannot be checked here: it must hold height * stride bytes. */
    if (!info || info->width == 0 || info->height == 0 || info->width > IMAGE_CODEC_MAX_SIDE ||
        info->height > IMAGE_CODEC_MAX_SIDE || stride < (size_t)info->width * 4 || !pixels)
        return set_error(error, error_size, "bad arguments to the picture decoder");
    if (image_codec_sniff(bytes, size) != info->format)
        return set_error(error, error_size, "the data differs from the probed picture");
    if (info->format == IMAGE_CODEC_PNG) return png_decode(bytes, size, info, pixels, stride, error, error_size);
    return jpeg_decode(bytes, size, info, pixels, stride, error, error_size);
}
