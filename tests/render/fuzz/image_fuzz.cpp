// libFuzzer entry for the picture decoders (scripts/fuzz-image): arbitrary bytes through the
// header read and, when the size is modest, the whole decode into rows of exactly the
// picture's width, so that any write past them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_codec_info info;
    char error[256];
    if (image_codec_probe(data, size, &info, error, sizeof error) != 0) {
        if (std::strlen(error) == 0) std::abort();  // every refusal says why
        return 0;
    }
    // The shell's pixel budgets stop far larger pictures before they reach the decoder; here
    // the cap keeps runs fast and inside the fuzzer's memory limit.
    if (uint64_t(info.width) * info.height > (uint64_t(1) << 22)) return 0;
    const size_t stride = size_t(info.width) * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(stride * info.height));
    if (!pixels) return 0;
    if (image_codec_decode(data, size, &info, pixels, stride, error, sizeof error) != 0 && std::strlen(error) == 0)
        std::abort();
    std::free(pixels);
    return 0;
}
