// libFuzzer target for the packet decoder (built by scripts/fuzz-framing).
#include "FramingHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nettest::RunFramingInput(data, size);
    return 0;
}
