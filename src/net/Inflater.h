#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct z_stream_s;

namespace vandra::net {

// One zlib inflater (zlib stream format, window bits 15) kept for the life of a
// connection and reset before every body, with a bound on the output size.
class Inflater {
public:
    enum class Result { Ok, Corrupt, TooLarge };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one whole zlib stream into `out` (replaced). On failure `out` is
    // unspecified and `error` says why.
    Result Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t maxOutput,
                   std::string& error);

private:
    z_stream_s* zs_;
};

}  // namespace vandra::net
