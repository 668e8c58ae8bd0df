/* The picture decoders for bytes from outside (bundles, UI packages, the web): PNG through
 * libpng and JPEG through libjpeg-turbo, nothing else. Written in C on purpose: both libraries
 * report errors by longjmp, and every jump stays inside ImageCodecs.c, so no C++ frame is ever
 * skipped.
 *
 * Reading a picture takes two calls: `image_codec_probe` reads the header alone (format and
 * size, refusing sizes above the side limit), the caller decides whether it can afford the
 * pixels, then `image_codec_decode` writes them into the caller's rows. */
#ifndef VANDRA_RENDER_IMAGE_CODECS_H
#define VANDRA_RENDER_IMAGE_CODECS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest width or height either decoder accepts. */
#define IMAGE_CODEC_MAX_SIDE 16384
/* The most scans a progressive JPEG may have (real ones have about ten). */
#define IMAGE_CODEC_MAX_JPEG_SCANS 256
/* The largest chunk libpng may allocate for (text, profiles, unknown chunks). */
#define IMAGE_CODEC_MAX_PNG_CHUNK (8u << 20)

typedef enum { IMAGE_CODEC_UNKNOWN = 0, IMAGE_CODEC_PNG = 1, IMAGE_CODEC_JPEG = 2 } image_codec_format;

typedef struct {
    image_codec_format format;
    uint32_t width;
    uint32_t height;
} image_codec_info;

/* The format the bytes' magic number names; IMAGE_CODEC_UNKNOWN for anything else. */
image_codec_format image_codec_sniff(const uint8_t* bytes, size_t size);

/* Reads the header. 0 on success; otherwise -1 with a one-line reason in `error`
 * (always terminated when error_size > 0). */
int image_codec_probe(const uint8_t* bytes, size_t size, image_codec_info* info, char* error, size_t error_size);

/* Decodes the whole picture into `pixels`: `info->height` rows of `stride` bytes (at least
 * 4 * width), each pixel a premultiplied ARGB32 word in native byte order (Cairo's ARGB32).
 * `info` is what image_codec_probe gave for the same bytes. Truncated or corrupt data is an
 * error, not a grey or partial picture. 0 on success, -1 with the reason in `error`; on
 * failure the rows hold no meaningful pixels. */
int image_codec_decode(const uint8_t* bytes, size_t size, const image_codec_info* info, uint8_t* pixels, size_t stride,
                       char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
