// fxcapture: renders an effect template frame by frame against black and white and writes
// the frames, with their transparency, as numbered PNG files (the particle exporter).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "fx/EffectCapture.h"

namespace {

// The usage: on standard output with exit 0 when asked for, else on standard error with 2.
int Usage(bool asked = false) {
    // The stream and the exit status follow the same flag, so requested help can be piped while an
    // error stays on standard error.
    std::fprintf(asked ? stdout : stderr,
                 "usage: fxcapture TEMPLATE.json [--texture NAME=FILE]... [--frames N] [--rate FPS]\n"
                 "                 [--size WxH] [--camera-size S] [--prefix NAME] [--folder DIR] [--split]\n"
                 "  writes DIR/NAME0001.png ... (DIR, or DIR1, DIR2... when it exists; default ParticlePng)\n");
    return asked ? 0 : 2;
}

bool Int(const char* text, int& out, int min) {
    char* end = nullptr;
    // An empty string parses as 0, which the minimum of 1 used by both callers rejects. Overlong
    // numbers saturate far above 100000 and are rejected too; out changes only on success.
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < min || v > 100000) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for in a pass of its own, so it wins even when an earlier argument is wrong.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return Usage(true);
    vandra::fx::EffectCaptureOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but comes last matches none of the branches below: it
        // starts with "--", so it is not taken as the template and ends in Usage.
        bool more = i + 1 < argc;
        if (a == "--texture" && more) {
            std::string named = argv[++i];
            // Splits at the first '=', so "A=b=c" maps A to "b=c". An empty name is refused.
            auto eq = named.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            o.textures[named.substr(0, eq)] = named.substr(eq + 1);
        } else if (a == "--frames" && more) {
            if (!Int(argv[++i], o.frames, 1)) return Usage();
        } else if (a == "--rate" && more) {
            if (!Int(argv[++i], o.frameRate, 1)) return Usage();
        } else if (a == "--size" && more) {
            // "640x480" fills both numbers, while "640" matches only one and is refused.
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 2 || o.height < 1 ||
                o.width > 8192 || o.height > 8192)
                return Usage();
        } else if (a == "--camera-size" && more) {
            o.cameraSize = std::strtof(argv[++i], nullptr);
            // strtof gives 0 for text that is not a number. The negated test refuses that,
            // negative sizes and NaN, which "<= 0" would let through.
            if (!(o.cameraSize > 0)) return Usage();
        } else if (a == "--prefix" && more) {
            o.animationName = argv[++i];
        } else if (a == "--folder" && more) {
            o.folder = argv[++i];
        } else if (a == "--split") {
            o.splitScreen = true;
        } else if (a.rfind("--", 0) != 0 && o.templateFile.empty()) {
            o.templateFile = a;
        } else {
            return Usage();
        }
    }
    if (o.templateFile.empty()) return Usage();
    auto r = vandra::fx::CaptureEffect(o);
    if (!r.ok) {
        // A failed capture may carry no error text, so a general message stands in for it.
        std::fprintf(stderr, "fxcapture: %s\n", r.error.empty() ? "the capture did not finish" : r.error.c_str());
        return 1;
    }
    std::printf("fxcapture: %d frames in %s\n", r.framesWritten, r.folder.c_str());
    return 0;
}
