// Every input kept under tests/net/corpus (crashes the fuzzer found, and seeds)
// goes through the same harness as the fuzz target.
#include "fuzz/FramingHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(FramingCorpus, EveryKeptInputDecodesWithoutFault) {
    fs::path dir = fs::path(VANDRA_SOURCE_DIR) / "tests/net/corpus";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().filename().string());
        nettest::RunFramingInput(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0);
}
