/*
 * Turns the update's events into progress output. Attach registers one lambda per event; size and
 * count events store totals in fields, and the later progress events, which carry only a fraction,
 * are scaled by them, so the size has to arrive before the progress. Draw then redraws one
 * terminal line or, for other outputs, prints a line when a new quarter is reached. The lambdas
 * hold this object's address, so Detach must run before it goes, which the destructor sees to.
 */
#include "update/UpdateProgressBar.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <vector>

#include "core/Events.h"
#include "core/GameEventCallBack.h"
#include "update/VersionEvent.h"

namespace vandra::update {
namespace {

// The type must match exactly: a float payload asked for as double gives the fallback, not a
// conversion.
template <class T>
T Get(const std::any& a, T fallback) {
    if (auto* v = std::any_cast<T>(&a)) return *v;
    return fallback;
}

}  // namespace

UpdateProgressBar::UpdateProgressBar(std::FILE* out, bool interactive) : out_(out), interactive_(interactive) {}

UpdateProgressBar::~UpdateProgressBar() { Detach(); }

std::string UpdateProgressBar::Bytes(int64_t n) {
    char buf[32];
    if (n < 1024)
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
    else if (n < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", n / (1024.0 * 1024.0));
    return buf;
}

std::string UpdateProgressBar::Render(const std::string& what, double fraction, int64_t done, int64_t total) {
    constexpr int kWidth = 20;
    // Keeps filled within 0 to 20, so neither count below turns negative and then huge as a
    // size_t.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounds down, so the bar is full only at 1: 0.99 gives floor(19.8) = 19 marks and 99%.
    int filled = static_cast<int>(std::floor(fraction * kWidth));
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(std::floor(fraction * 100)));
    return "[update] " + what + " [" + bar + "] " + pct + "  " + Bytes(done) + " / " + Bytes(total);
}

void UpdateProgressBar::Draw(const std::string& what, double fraction, int64_t done, int64_t total, bool final) {
    if (!out_) return;
    std::string line = Render(what, fraction, done, total);
    if (interactive_) {
        // The return goes back to the line start, and the escape sequence clears what a longer
        // earlier line left behind.
        std::fprintf(out_, "\r%s\033[K", line.c_str());
        open_ = true;
        if (final) {
            std::fputc('\n', out_);
            open_ = false;
        }
    } else {
        int quarter = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 4));
        // A new bar begins when the phase changes (the file count is not part of it).
        std::string phase = what.rfind("unpack", 0) == 0 ? "unpack" : what;
        // "unpack 3 files" and "unpack 4 files" are both the phase "unpack", so a growing count
        // does not restart the quarters.
        if (phase != lastWhat_) lastQuarter_ = -1;
        lastWhat_ = phase;
        // True when this quarter is already on the output. If the last unpack event reached 1.0,
        // quarter 4 was printed, so the completion call prints nothing. The 5 stored after a final
        // call equals no real quarter, so a new bar prints again.
        bool shown = quarter == lastQuarter_ || (final && lastQuarter_ >= 4);
        if (!shown) std::fprintf(out_, "%s\n", line.c_str());
        lastQuarter_ = final ? 5 : quarter;
    }
    std::fflush(out_);
}

void UpdateProgressBar::Attach(core::Events& events) {
    // Attaching twice would otherwise leave two sets of listeners.
    Detach();
    events_ = &events;
    auto on = [this](const char* evt, std::function<void(const std::any&)> fn) {
        events_->AddEventListener(evt, core::GameEventCallBack(this, evt, std::move(fn)), this);
    };
    on(VersionEvent::UNPACC_SIZE, [this](const std::any& a) {
        busy_ = true;
        unpackTotal_ = static_cast<int64_t>(Get<float>(a, 0));
        unpackFiles_ = 0;
        Draw("unpack", 0, 0, unpackTotal_, false);
    });
    on(VersionEvent::UNPACC_PROGRESS, [this](const std::any& a) {
        double p = Get<float>(a, 0);
        // UnpackFolder sends one such event per entry, so counting events counts entries; the size
        // event at the start of each attempt resets the count.
        ++unpackFiles_;
        Draw("unpack " + std::to_string(unpackFiles_) + " files", p, static_cast<int64_t>(p * unpackTotal_),
             unpackTotal_, false);
    });
    on(VersionEvent::UNPACC_COMPLETION, [this](const std::any&) {
        Draw("unpack " + std::to_string(unpackFiles_) + " files", 1, unpackTotal_, unpackTotal_, true);
    });
    on(VersionEvent::DOWNLOAD_NUMBER, [this](const std::any& a) {
        auto v = Get<std::vector<int>>(a, {});
        busy_ = true;
        // The pair is {versions left, versions in all}: {1, 3} gives 2 done, and the bar then
        // reads "download 3/3".
        if (v.size() == 2) {
            versionsDone_ = v[1] - v[0];
            versionsTotal_ = v[1];
        }
    });
    on(VersionEvent::DOWNLOAD_SIZE, [this](const std::any& a) {
        if (out_)
            std::fprintf(out_, "[update] %d version(s) to download, %s\n", versionsTotal_,
                         Bytes(Get<int>(a, 0)).c_str());
    });
    on(VersionEvent::DOWNLOAD_FILE_SIZE, [this](const std::any& a) {
        // Going through uint32_t reads a negative int as a size of 2 GiB or more: -2147483648
        // becomes 2147483648.
        fileSize_ = static_cast<uint32_t>(Get<int>(a, 0));
        // Makes the next Draw see a new phase, so the quarters restart even if the label is the
        // same as before.
        lastWhat_.clear();
    });
    on(VersionEvent::DOWNLOAD_UPDATE, [this](const std::any& a) {
        double p = Get<float>(a, 0);
        Draw("download " + std::to_string(versionsDone_ + 1) + "/" + std::to_string(versionsTotal_), p,
             static_cast<int64_t>(p * fileSize_), fileSize_, p >= 1.0);
    });
    on(VersionEvent::DOWNLOAD_COMPLETION, [this](const std::any&) {
        if (!out_) return;
        // An unfinished in-place bar still holds the line, so it is ended before the message.
        if (open_) std::fputc('\n', out_);
        open_ = false;
        std::fprintf(out_, busy_ ? "[update] resources ready\n"
                                 : "[update] resources up to date: nothing to unpack or download\n");
        std::fflush(out_);
    });
}

void UpdateProgressBar::Detach() {
    // The stored bus is called only while it is still the current instance; otherwise the pointer
    // is just dropped.
    if (events_ && core::Events::msInst == events_) events_->RemoveEventListener(this);
    events_ = nullptr;
}

}  // namespace vandra::update
