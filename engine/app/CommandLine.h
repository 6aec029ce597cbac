#pragma once
// The game binary's command line (a stable contract: extend it, never break it).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Screenshot {
    double at = 0;
    std::string file;
};

struct AppOptions {
    std::string prefsFile;          // empty: prefs.json in the platform's pref dir
    std::vector<std::string> contentDirs;
    std::optional<int> level;       // forced level template
    std::optional<uint64_t> seed;
    std::string scene = "gameplay"; // gameplay | sorting | runner
    bool headless = false;
    std::string scriptFile;
    std::string eventsFile;         // "-" is stdout
    std::optional<double> until;
    double frameDt = 1.0 / 60.0;
    std::vector<Screenshot> screenshots;
    bool help = false, version = false;
    bool validateContent = false;
    bool showFps = false;
    bool fullscreen = false;
    bool uncapped = false;          // no frame cap, no vertical sync; each frame waits for the GPU
    bool glDebug = false;           // check every GL call for errors (slow)
    std::string quality;            // a pinned quality level ("Low" .. "Ultra"); empty: adaptive
    int width = 540, height = 960;
    // Pixels the device covers at each edge (left, top, right, bottom), for trying notches
    // and home bars on a desktop; absent: what the platform reports (nothing on desktop).
    std::optional<std::array<float, 4>> safeArea;
};

struct [[nodiscard]] ParseResult {
    AppOptions options;
    std::string error;  // one line; empty on success
    bool ok() const { return error.empty(); }
};

// Bounds that keep a headless run finite.
constexpr double kMinFrameDt = 0.0001;
constexpr double kMaxRunSeconds = 86400;
constexpr double kMaxRunFrames = 50'000'000;

ParseResult ParseCommandLine(const std::vector<std::string>& args);
// "" when `until` seconds at `frameDt` stays within kMaxRunFrames, else why not (one line).
std::string CheckRunLength(double until, double frameDt);
// Checks the named files and folders exist as what they should be; "" or one line.
std::string CheckOptionPaths(const AppOptions& o);
std::string UsageText();
