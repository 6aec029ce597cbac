// Minutes of game time in one run: levels won, lost and retried over and over by a
// script, with the memory of the process sampled as it goes. It must end cleanly (the
// sanitizer pass adds leak detection at exit) and its memory must stay flat.
// ROUNDUP_SOAK_SECONDS sets the game time (default 600); tools/soak.sh runs long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/robustness/ChildProcess.h"

namespace {

double SoakSeconds() {
    const char* v = std::getenv("ROUNDUP_SOAK_SECONDS");
    return v && std::atof(v) > 0 ? std::atof(v) : 600;
}

// Resident memory of a process in MB, 0 when it cannot be read.
double RssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Every 14 s: both shop buttons, a loop around each of the first NPCs (2.5 s apart, so
// each rope is gone before the next), then both end-screen buttons, so wins move on
// through the levels and losses retry.
nlohmann::json SoakScript(double seconds) {
    nlohmann::json steps = nlohmann::json::array();
    int cycle = 0;
    for (double t = 0.8; t + 14 < seconds; t += 14, ++cycle) {
        const double radius = 1.0 + 0.3 * (cycle % 3);  // varied from cycle to cycle
        steps.push_back({{"at", t - 0.3}, {"click", "UpgradeRopeButton"}});
        steps.push_back({{"at", t - 0.2}, {"click", "BuyMovesButton"}});
        const char* targets[] = {"Prisoner 1", "Prisoner 2", "Prisoner 3", "Boss 1"};
        for (int i = 0; i < 4; ++i)
            steps.push_back({{"at", t + 2.5 * i}, {"circle", {{"around", {targets[i]}}, {"radius", i == 3 ? 2.5 : radius}}}});
        steps.push_back({{"at", t + 12.3}, {"click", "NextButton"}});
        steps.push_back({{"at", t + 13.0}, {"click", "RetryButton"}});
    }
    return {{"until", seconds}, {"steps", steps}};
}

TEST(Soak, MinutesOfPlayEndCleanlyWithFlatMemory) {
    TempDir dir;
    const std::string root = dir.path().string();
    const double seconds = SoakSeconds();
    WriteFile(root + "/soak.json", SoakScript(seconds).dump());
    WriteFile(root + "/prefs.json", R"({"ints":{"TutorialCompleted":1}})");
    // A small quarantine, so the sanitizer's own holding of freed memory does not read
    // as growth; leaks are reported at exit and fail the run.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "quarantine_size_mb=16";
    std::vector<double> rss;
    auto last = std::chrono::steady_clock::now();
    ChildResult r = RunChild(ROUNDUP_GAME_BINARY,
                             {"--headless", "--seed", "3", "--frame-dt", "0.0333333333333333", "--prefs", root + "/prefs.json",
                              "--script", root + "/soak.json", "--events", root + "/events.jsonl"},
                             {{"ASAN_OPTIONS", asan}}, root, 120 + seconds * 0.5, [&](pid_t pid) {
                                 auto now = std::chrono::steady_clock::now();
                                 if (now - last < std::chrono::milliseconds(20)) return;
                                 last = now;
                                 if (double mb = RssMb(pid); mb > 0) rss.push_back(mb);
                             });
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);

    // It played: levels were won and lost, and the clock reached the end.
    int wins = 0, losses = 0;
    double lastT = 0;
    std::ifstream events(root + "/events.jsonl");
    for (std::string line; std::getline(events, line);) {
        auto j = nlohmann::json::parse(line);
        lastT = j["t"].get<double>();
        if (j["type"] == "screen") (j["name"] == "win" ? wins : losses)++;
    }
    EXPECT_GE(lastT, seconds - 0.1);
    EXPECT_GT(wins + losses, 5) << "the script should end many levels";

    // Flat: the peak of the last fifth of the run is within a bound of the peak of the
    // second fifth (the first is start-up).
    ASSERT_GE(rss.size(), 10u) << "too few memory samples";
    const size_t n = rss.size();
    const double early = *std::max_element(rss.begin() + n / 5, rss.begin() + 2 * n / 5);
    const double late = *std::max_element(rss.begin() + 4 * n / 5, rss.end());
    std::printf("[ SOAK ] %.0f s of game time, %d wins, %d losses, RSS %.1f MB -> %.1f MB over %zu samples\n", seconds,
                wins, losses, early, late, n);
    EXPECT_LE(late, early + std::max(8.0, early * 0.1)) << "memory grows over the run";
}

}  // namespace
