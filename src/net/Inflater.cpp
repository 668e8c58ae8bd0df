/*
 * Unpacks a compressed body in a loop that hands zlib input and output space piece by piece until
 * the stream ends, fails or passes the limit. The zlib state is set up once and reset at the start
 * of each Inflate, so one object handles one body at a time.
 */
#include "net/Inflater.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace vandra::net {

Inflater::Inflater() : zs_(new z_stream{}) {
    if (inflateInit2(zs_, 15) != Z_OK) {
        // The destructor does not run when a constructor throws, so the state is freed here.
        delete zs_;
        throw std::bad_alloc();
    }
}

Inflater::~Inflater() {
    inflateEnd(zs_);
    delete zs_;
}

Inflater::Result Inflater::Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                                   std::size_t maxOutput, std::string& error) {
    inflateReset(zs_);
    // A failed body can leave input behind; never carry it (or its pointer) over.
    zs_->next_in = nullptr;
    zs_->avail_in = 0;
    out.clear();
    // Start from a guess bounded by the limit; grow geometrically, never past limit + 1
    // (the extra byte tells "exactly at the limit" from "over it").
    std::size_t cap = std::min<std::size_t>(std::max<std::size_t>(in.size() * 4, 256), maxOutput + 1);
    // With 100 input bytes and a limit of 1000, the size starts at 400 and grows to 800, then
    // 1001.
    out.resize(cap);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    int rc = Z_OK;
    while (true) {
        if (zs_->avail_in == 0 && consumed < in.size()) {
            // zlib counts in uInt, which may be narrower than size_t, so larger bodies go in by
            // pieces.
            std::size_t n = std::min<std::size_t>(in.size() - consumed, 1u << 30);
            zs_->next_in = const_cast<Bytef*>(in.data() + consumed);
            zs_->avail_in = static_cast<uInt>(n);
            consumed += n;
        }
        if (produced == out.size()) {
            if (out.size() > maxOutput) {
                error = "inflated body exceeds " + std::to_string(maxOutput) + " bytes";
                return Result::TooLarge;
            }
            out.resize(std::min(out.size() * 2, maxOutput + 1));
        }
        zs_->next_out = out.data() + produced;
        zs_->avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        uInt before = zs_->avail_out;
        rc = inflate(zs_, Z_NO_FLUSH);
        produced += before - zs_->avail_out;
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR means no progress was possible. Output space is always offered, so with the
        // input used up the stream is cut short; empty input ends here too.
        if (rc == Z_BUF_ERROR && zs_->avail_in == 0 && consumed == in.size()) {
            error = "compressed body ends before its stream";
            return Result::Corrupt;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error = zs_->msg ? zs_->msg : "inflate error " + std::to_string(rc);
            return Result::Corrupt;
        }
    }
    // A stream can end exactly on the extra byte, which the check inside the loop does not see.
    if (produced > maxOutput) {
        error = "inflated body exceeds " + std::to_string(maxOutput) + " bytes";
        return Result::TooLarge;
    }
    out.resize(produced);
    return Result::Ok;
}

}  // namespace vandra::net
