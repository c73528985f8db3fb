// The terminal line of long work: the spinner and the bar drawn from polls
// on a fake clock, and fta on a pseudo-terminal against a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fta_run.h"
#include "fthost/Meter.h"

namespace {

using namespace std::chrono_literals;
using fth::Meter;
using namespace ftarun;

// A meter on a fake clock that writes into a string.
struct FakeTerminal {
    Meter::Clock::time_point now{};
    std::string screen;
    Meter meter{[this](const std::string& s) { screen += s; }, [this] { return now; }};
    std::string take() { std::string s; s.swap(screen); return s; }
    void at(std::chrono::milliseconds t) { now = Meter::Clock::time_point{} + t; }
};

}  // namespace

TEST(Meter, SpinnerAppearsAfterAFifthOfASecondAndTurnsAtMostEveryTenth) {
    FakeTerminal t;
    t.at(1000ms);
    t.meter.begin("identifying minimal cut sets");
    struct Step { std::chrono::milliseconds at; const char* drawn; };
    const Step steps[] = {
        {1000ms, ""}, {1199ms, ""},                                              // short work shows nothing
        {1200ms, "\r| identifying minimal cut sets  0.2 s\033[K"},
        {1250ms, ""}, {1299ms, ""},                                              // polls in between draw nothing
        {1300ms, "\r/ identifying minimal cut sets  0.3 s\033[K"},
        {1750ms, "\r- identifying minimal cut sets  0.7 s\033[K"},
        {1760ms, ""},
        {1850ms, "\r\\ identifying minimal cut sets  0.8 s\033[K"},
        {1950ms, "\r| identifying minimal cut sets  0.9 s\033[K"},
    };
    for (const Step& s : steps) {
        t.at(s.at);
        t.meter.poll();
        EXPECT_EQ(t.take(), s.drawn) << "poll at " << s.at.count() << " ms";
    }
    // Erasing leaves the work and its clock alone; a second erase writes nothing.
    t.meter.clear();
    EXPECT_EQ(t.take(), "\r\033[K");
    t.meter.clear();
    EXPECT_EQ(t.take(), "");
    t.at(2100ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r/ identifying minimal cut sets  1.1 s\033[K");
    // New work restarts the clock and the delay; a poll without begin starts one too.
    t.meter.begin("");
    EXPECT_EQ(t.take(), "\r\033[K");
    t.at(2300ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r- working  0.2 s\033[K");
    Meter fresh([&](const std::string& s) { t.screen += s; }, [&] { return t.now; });
    fresh.poll();
    t.at(2499ms);
    fresh.poll();
    EXPECT_EQ(t.take(), "");
    t.at(2500ms);
    fresh.poll();
    EXPECT_EQ(t.take(), "\r| working  0.2 s\033[K");
}

TEST(Meter, ReportedProgressKeepsTheBarUntilTheNextWork) {
    FakeTerminal t;
    t.meter.begin("verifying the drawing");
    t.meter.progress(40);
    EXPECT_EQ(t.take(), "\r[################                        ] 40%\033[K");
    t.at(5000ms);
    t.meter.poll();  // long after: still the bar, no spinner over it
    EXPECT_EQ(t.take(), "");
    t.meter.progress(150);
    EXPECT_EQ(t.take(), "\r[########################################] 100%\033[K");
    t.meter.progress(-3);
    EXPECT_EQ(t.take(), "\r[                                        ] 0%\033[K");
    t.meter.begin("identifying minimal cut sets");
    EXPECT_EQ(t.take(), "\r\033[K");
    t.at(5200ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r| identifying minimal cut sets  0.2 s\033[K");
}

TEST(Meter, DetailStandsBetweenTheLabelAndTheTimeUntilTheNextWork) {
    FakeTerminal t;
    t.meter.begin("identifying minimal cut sets");
    t.meter.detail("zbdd, 1,024 nodes");
    t.at(200ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r| identifying minimal cut sets  zbdd, 1,024 nodes  0.2 s\033[K");
    t.meter.detail("65,536 written");
    t.at(300ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r/ identifying minimal cut sets  65,536 written  0.3 s\033[K");
    t.meter.begin("computing the top event probability");
    t.take();
    t.at(500ms);
    t.meter.poll();
    EXPECT_EQ(t.take(), "\r- computing the top event probability  0.2 s\033[K");
}

TEST(Meter, ElapsedTimeIsTenthsOfSecondsThenMinutes) {
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {0ms, "0.0 s"}, {99ms, "0.0 s"}, {1250ms, "1.2 s"}, {59999ms, "59.9 s"},
        {60000ms, "1 min 00 s"}, {125400ms, "2 min 05 s"}, {3600000ms, "60 min 00 s"}};
    for (const auto& [d, text] : cases) EXPECT_EQ(Meter::elapsedText(d), text) << d.count();
}

namespace {

// Runs fta with stderr (and stdout) on a pseudo-terminal through script(1);
// answers what the terminal received.
bool haveScript() { return std::system("script -V >/dev/null 2>&1") == 0; }

std::string onTerminal(const std::string& args, const std::string& wrapper = "") {
    fs::path out = tmp("tty.txt");
    std::string inner = "FTENGINE_LIBRARY='" + std::string(FTA_ENGINE) + "' " + wrapper + "'" + FTA_EXE + "' " + args +
                        " >/dev/null";
    std::string cmd = "script -qec \"" + inner + "\" /dev/null >'" + out.string() + "' 2>&1 </dev/null";
    (void)std::system(cmd.c_str());
    return slurp(out);
}

}  // namespace

TEST(Meter, FtaDrawsOnATerminalOnlyAndNeverIntoAPipe) {
    NEED(cVerifyTree);
    if (!haveScript()) GTEST_SKIP() << "script(1) is not installed";
    const std::string pumping = std::string("'") + FTA_EXAMPLES + "/pumping.json'";
    // The verification reports progress: the bar on a terminal ...
    std::string tty = onTerminal("verify " + pumping);
    EXPECT_NE(tty.find("] 100%\033[K"), std::string::npos) << tty;
    EXPECT_NE(tty.find("\r\033[K"), std::string::npos) << "the line is erased at the end";
    // ... and nothing with -q, --no-progress or --json, nor into a pipe.
    for (const char* off : {" -q", " --no-progress", " --json"})
        EXPECT_EQ(onTerminal("verify " + pumping + off).find('\033'), std::string::npos) << off;
    Result piped = fta("verify " + pumping);
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.err.find_first_of("\r\033"), std::string::npos) << piped.err;

    // A cut set identification long enough for the spinner (a published model, when present),
    // cut short by Ctrl-C after a second in slow builds.
    // (aralia/ in the folder $FTENGINE_MODELS names, else ../shared/models).
    const char* models = std::getenv("FTENGINE_MODELS");
    const fs::path big = (models && *models ? fs::path(models) : fs::path(FTA_SOURCE).parent_path() / "shared/models") /
                         "aralia/edf9201.xml";
    if (!fs::exists(big))
        GTEST_SKIP() << "no published model at " << big << " for a long identification (FTENGINE_MODELS names their folder)";
    const std::string run = "cutsets '" + big.string() + "' --order 6";
    auto start = std::chrono::steady_clock::now();
    std::string spin = onTerminal(run, "timeout -s INT 1 ");
    auto took = std::chrono::steady_clock::now() - start;
    if (took > 400ms) {
        EXPECT_NE(spin.find("\r| identifying minimal cut sets  0."), std::string::npos) << spin;
    }
    Result longPiped = fta(run, "timeout -s INT 1 env");
    EXPECT_EQ(longPiped.err.find_first_of("\r\033"), std::string::npos) << longPiped.err;
}
