// The terminal line of long work: spinner with elapsed time, or the
// engine's progress as a bar; redrawn in place with carriage returns.
#include "fthost/Meter.h"

#include <algorithm>
#include <cstdio>

namespace fth {

Meter::Meter(std::function<void(const std::string&)> write, std::function<Clock::time_point()> now)
    : write_(std::move(write)), now_(std::move(now)) {}

void Meter::begin(const std::string& label) {
    clear();
    label_ = label.empty() ? "working" : label;
    detail_.clear();
    start_ = now_();
    started_ = true;
    bar_ = false;
    drawnOnce_ = false;
}

void Meter::poll() {
    if (bar_) return;
    Clock::time_point t = now_();
    if (!started_) {  // polled without a begin: the work started now
        start_ = t;
        started_ = true;
    }
    if (t - start_ < kShowAfter) return;
    if (drawnOnce_ && t - lastDraw_ < kRedraw) return;
    static const char kFrames[] = {'|', '/', '-', '\\'};
    std::string line(1, kFrames[frame_++ % 4]);
    draw(line + " " + label_ + (detail_.empty() ? "" : "  " + detail_) + "  " + elapsedText(t - start_));
    lastDraw_ = t;
    drawnOnce_ = true;
}

void Meter::progress(int percent) {
    bar_ = true;
    int p = std::clamp(percent, 0, 100);
    std::string b(40, ' ');
    std::fill(b.begin(), b.begin() + p * 40 / 100, '#');
    draw("[" + b + "] " + std::to_string(p) + "%");
}

void Meter::clear() {
    if (!shown_) return;
    write_("\r\033[K");
    shown_ = false;
}

void Meter::draw(const std::string& line) {
    // \033[K erases what a longer previous line left to the right.
    write_("\r" + line + "\033[K");
    shown_ = true;
}

std::string Meter::elapsedText(Clock::duration d) {
    long tenths = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100);
    char b[48];
    if (tenths < 600)
        std::snprintf(b, sizeof b, "%ld.%ld s", tenths / 10, tenths % 10);
    else
        std::snprintf(b, sizeof b, "%ld min %02ld s", tenths / 600, tenths / 10 % 60);
    return b;
}

}  // namespace fth
