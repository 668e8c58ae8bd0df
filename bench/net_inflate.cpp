// Inflating packet bodies with the connection's reused inflater, against zlib's
// uncompress of the same bodies.
#include "net_ratio.h"

#include "net/Inflater.h"

#include <zlib.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Game-like bodies: repetitive records with some noise, so they compress about 4:1.
Bytes Body(std::size_t n) {
    Bytes b(n);
    // The fixed seed gives both benchmarks identical bodies, so they inflate the same bytes.
    std::mt19937 rng(7);
    // In each group of 16 bytes the first 10 come from the 12-character text and the last 6 are
    // random values from 0 to 63. Byte 16, for example, takes character 16 % 12 = 4, a 'd'.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = (i % 16 < 10) ? std::uint8_t("field=value;"[i % 12]) : std::uint8_t(rng() & 0x3F);
    return b;
}

Bytes Compressed(const Bytes& body) {
    // compressBound gives the worst-case size. compress2 then sets n to the size really written,
    // and out is cut to that.
    uLongf n = compressBound(body.size());
    Bytes out(n);
    if (compress2(out.data(), &n, body.data(), body.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(n);
    return out;
}

void BM_Inflater(benchmark::State& state) {
    const Bytes body = Body(state.range(0));
    const Bytes zipped = Compressed(body);
    vandra::net::Inflater inflater;
    // Kept outside the loop along with the inflater, so later passes can reuse its storage.
    Bytes out;
    std::string error;
    for (auto _ : state) {
        if (inflater.Inflate(zipped, out, 64u << 20, error) != vandra::net::Inflater::Result::Ok)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ZlibUncompress(benchmark::State& state) {
    const Bytes body = Body(state.range(0));
    const Bytes zipped = Compressed(body);
    Bytes out(body.size());
    for (auto _ : state) {
        // n is the capacity going in and the inflated size coming out, so it is set again on each
        // pass.
        uLongf n = out.size();
        if (uncompress(out.data(), &n, zipped.data(), zipped.size()) != Z_OK) state.SkipWithError("uncompress");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * body.size());
}

BENCHMARK(BM_Inflater)->Arg(1024)->Arg(65536);
BENCHMARK(BM_ZlibUncompress)->Arg(1024)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
    return netbench::RunWithRatios(
        argc, argv,
        {{"inflate 1 KiB vs uncompress", {"BM_Inflater/1024", "BM_ZlibUncompress/1024"}},
         {"inflate 64 KiB vs uncompress", {"BM_Inflater/65536", "BM_ZlibUncompress/65536"}}});
}
