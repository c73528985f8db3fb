// Signs of life on a terminal while the engine works: a progress bar where
// the engine reports progress, else a spinner with the elapsed time.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace fth {

// Driven from the engine's own callbacks (CheckCancel polls, ShowProgress),
// so nothing but the caller's thread ever runs it. It draws one line that
// it rewrites in place; callers erase it (clear) before printing anything else.
class Meter {
public:
    using Clock = std::chrono::steady_clock;
    // The spinner appears once the work has lasted kShowAfter and turns at
    // most once per kRedraw, whatever the rate of the polls.
    static constexpr std::chrono::milliseconds kShowAfter{200};
    static constexpr std::chrono::milliseconds kRedraw{100};

    // `write` receives the bytes for the terminal; `now` is the clock (a fake in tests).
    explicit Meter(std::function<void(const std::string&)> write,
                   std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // New work begins: its clock starts, `label` stands beside the spinner.
    void begin(const std::string& label);
    // A cancellation poll of the engine: redraws the spinner when it is due.
    void poll();
    // What the work has reached so far (e.g. counts), shown after the label
    // from the next redraw on; the clock goes on.
    void detail(const std::string& text) { detail_ = text; }
    // The engine reports progress: the bar replaces the spinner until the next begin.
    void progress(int percent);
    // Erases the line if one is drawn; the work and its clock go on.
    void clear();
    bool shown() const { return shown_; }

    // "0.4 s", "59.9 s", "2 min 05 s".
    static std::string elapsedText(Clock::duration d);

private:
    void draw(const std::string& line);
    std::function<void(const std::string&)> write_;
    std::function<Clock::time_point()> now_;
    std::string label_ = "working", detail_;
    Clock::time_point start_{}, lastDraw_{};
    bool started_ = false, bar_ = false, shown_ = false, drawnOnce_ = false;
    int frame_ = 0;
};

}  // namespace fth
