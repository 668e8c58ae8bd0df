#pragma once
// Shows the hot update's progress on a terminal: one bar for the unpack (bytes and files)
// and one per downloaded version (bytes of the file, version n of m). On a terminal the bar
// is redrawn in place; otherwise a line is written at every quarter.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vandra::core {
class Events;
}

namespace vandra::update {

class UpdateProgressBar {
public:
    UpdateProgressBar(std::FILE* out, bool interactive);
    ~UpdateProgressBar();
    UpdateProgressBar(const UpdateProgressBar&) = delete;
    UpdateProgressBar& operator=(const UpdateProgressBar&) = delete;

    void Attach(core::Events& events);
    void Detach();

    // "[update] download 1/2 [#####...............]  25%  256.0 KiB / 1.0 MiB"
    static std::string Render(const std::string& what, double fraction, int64_t done, int64_t total);
    static std::string Bytes(int64_t n);

private:
    void Draw(const std::string& what, double fraction, int64_t done, int64_t total, bool final);

    std::FILE* out_;
    bool interactive_;
    core::Events* events_ = nullptr;
    int64_t unpackTotal_ = 0;
    int unpackFiles_ = 0;
    int64_t fileSize_ = 0;
    int versionsDone_ = 0;
    int versionsTotal_ = 0;
    int lastQuarter_ = -1;
    std::string lastWhat_;
    bool busy_ = false;  // something was unpacked or downloaded
    bool open_ = false;  // an in-place bar is on the current line
};

}  // namespace vandra::update
