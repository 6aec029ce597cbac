/*
 * Turns the argument list into an AppOptions, or into one line saying why it cannot.
 * ParseCommandLine walks the arguments once from left to right; the number helpers accept a string
 * only when the whole of it is a number, and the option that asked then checks the range. The run
 * length depends on two options, so it is checked after the walk. Parsing never touches the disk:
 * CheckOptionPaths does that in a separate call on options already parsed. Errors travel as
 * strings, and an empty one means success.
 */
#include "engine/app/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/TextGuard.h"

namespace {
// Three checks work together: the end pointer refuses trailing text such as "1.5s", errno refuses
// a value out of range such as "1e999", and isfinite refuses "inf" and "nan", which strtod reads
// without an error. On failure out may already be overwritten.
bool ToDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make good input fail.
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}
// The test on the first character also refuses a leading space or plus sign. 18446744073709551616,
// one past the largest value, fails through errno.
bool ToUnsigned(const std::string& s, uint64_t& out) {
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;  // strtoull would take "-1" as 2^64-1
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}
// Accepts a sign, so "-5" parses and the caller has to check the range.
bool ToLong(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}
// An argument for a message: quoted and escaped, so it stays one line.
std::string Arg(const std::string& v) { return Quoted(v); }
}  // namespace

// Rounds up, since part of a frame still takes a whole one: 1 s at 0.3 s gives 3.33, so 4 frames.
// Both values can be within their own limits and the run still be too long: 86400 s at 0.0001 s is
// 864 million frames, against 50 million allowed. At 1/60 s the same day is about 5.2 million and
// passes. frameDt must be above zero.
std::string CheckRunLength(double until, double frameDt) {
    const double frames = std::ceil(until / frameDt);
    if (frames <= kMaxRunFrames) return "";
    char buf[200];
    std::snprintf(buf, sizeof buf, "a run of %g s at --frame-dt %g is %.0f frames; at most %.0f are allowed", until,
                  frameDt, frames, kMaxRunFrames);
    return buf;
}

std::string CheckOptionPaths(const AppOptions& o) {
    namespace fs = std::filesystem;
    // With an error_code the filesystem calls do not throw on a failed lookup; a content folder
    // that cannot be examined counts as missing.
    std::error_code ec;
    for (const auto& dir : o.contentDirs) {
        if (!fs::exists(dir, ec)) return "--content folder " + Arg(dir) + " does not exist";
        if (!fs::is_directory(dir, ec)) return "--content " + Arg(dir) + " is not a folder";
    }
    if (!o.scriptFile.empty() && fs::is_directory(o.scriptFile, ec))
        return "--script " + Arg(o.scriptFile) + " is a directory, not a script file";
    // A preference file that does not exist yet passes; only a directory in its place is refused.
    if (!o.prefsFile.empty() && fs::is_directory(o.prefsFile, ec))
        return "--prefs " + Arg(o.prefsFile) + " is a directory, not a file";
    return "";
}

// The limits and defaults in this text are typed by hand, so a change to the constants or to the
// AppOptions defaults has to be repeated here.
std::string UsageText() {
    return "usage: roundup [options]\n"
           "  --prefs FILE          preference file (default: prefs.json in the platform's pref dir)\n"
           "  --content DIR         extra content folder searched before the built-in one\n"
           "  --level N             force level template N (N >= 0)\n"
           "  --seed N              seed of the game's random generator, 0 to 2^64-1 (default: from the clock)\n"
           "  --scene NAME          gameplay (default) | sorting | runner\n"
           "  --headless            no window: null renderer, unless a screenshot is asked for\n"
           "  --script FILE         input script to replay\n"
           "  --events FILE|-       write the event stream to FILE, or to stdout with -\n"
           "  --until SECONDS       stop after this much real time (at most 86400)\n"
           "  --frame-dt SECONDS    real time of one frame in headless runs, 0.0001 to 1 (default 1/60)\n"
           "  --screenshot T:FILE   render the frame at real time T to FILE (PNG); repeatable\n"
           "  --validate-content    check every shipped level template and exit\n"
           "  --fps                 show the frame-rate label\n"
           "  --fullscreen          start in fullscreen (F11 toggles)\n"
           "  --size WxH            window size (default 540x960)\n"
           "  --safe-area L,T,R,B   pixels covered at each screen edge (notch, home bar)\n"
           "  --uncapped            no frame cap and no vertical sync; every frame waits for the\n"
           "                        GPU to finish, so its time is its whole cost (benchmarks)\n"
           "  --quality NAME        hold the quality level (Low, Medium, High, Ultra)\n"
           "  --gl-debug            check every GL call for errors (slow)\n"
           "  --help, --version\n";
}

// After a failure, options still holds what was parsed before the bad argument, so check ok()
// first. A repeated option replaces its earlier value, except --content and --screenshot, which
// add to their lists. --help does not end the walk, so a bad argument after it is still an error.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    AppOptions& o = r.options;
    auto fail = [&](const std::string& msg) {
        r.error = msg;
        return r;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: "--script --headless" makes "--headless"
        // the file name, and the loop then skips it. At the end of the list it leaves out
        // untouched, so a message that quotes v shows an empty string.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--validate-content") {
            o.validateContent = true;
        } else if (a == "--fps") {
            o.showFps = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--uncapped") {
            o.uncapped = true;
        } else if (a == "--gl-debug") {
            o.glDebug = true;
        } else if (a == "--quality") {
            if (!value(v)) return fail("--quality needs Low, Medium, High or Ultra");
            bool known = false;
            for (const char* q : {"low", "medium", "high", "ultra"}) {
                std::string lower;
                // tolower is undefined for negative values other than EOF, which a plain char can
                // hold for bytes above 127, hence the inner cast.
                for (char c : v) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                known = known || lower == q;
            }
            if (!known) return fail("--quality needs Low, Medium, High or Ultra, got '" + v + "'");
            // Stored as typed, so "HIGH" stays "HIGH" and a reader of this field can meet any mix
            // of case.
            o.quality = v;
        } else if (a == "--prefs") {
            if (!value(v) || v.empty()) return fail("--prefs needs a file");
            o.prefsFile = v;
        } else if (a == "--content") {
            if (!value(v) || v.empty()) return fail("--content needs a folder");
            o.contentDirs.push_back(v);
        } else if (a == "--level") {
            long long n;
            // The upper bound also keeps n within an int for the cast below.
            if (!value(v) || !ToLong(v, n) || n < 0 || n > 1000000)
                return fail("--level needs a whole number from 0 to 1000000, got " + Arg(v));
            o.level = static_cast<int>(n);
        } else if (a == "--seed") {
            uint64_t n;
            // ToLong would stop at 2^63-1, half of the seed's range.
            if (!value(v) || !ToUnsigned(v, n))
                return fail("--seed needs a whole number from 0 to 18446744073709551615, got " + Arg(v));
            o.seed = n;
        } else if (a == "--scene") {
            if (!value(v)) return fail("--scene needs a name");
            if (v != "gameplay" && v != "sorting" && v != "runner")
                return fail("--scene must be gameplay, sorting or runner, got " + Arg(v));
            o.scene = v;
        } else if (a == "--script") {
            if (!value(v) || v.empty()) return fail("--script needs a file");
            o.scriptFile = v;
        } else if (a == "--events") {
            if (!value(v) || v.empty()) return fail("--events needs a file or -");
            o.eventsFile = v;
        } else if (a == "--until") {
            double d;
            if (!value(v) || !ToDouble(v, d) || d < 0 || d > kMaxRunSeconds)
                return fail("--until needs seconds from 0 to 86400, got " + Arg(v));
            o.until = d;
        } else if (a == "--frame-dt") {
            double d;
            // Shorter frames than this only make a run take for ever.
            if (!value(v) || !ToDouble(v, d) || d < kMinFrameDt || d > 1)
                return fail("--frame-dt needs seconds from 0.0001 to 1, got " + Arg(v));
            o.frameDt = d;
        } else if (a == "--screenshot") {
            if (!value(v)) return fail("--screenshot needs T:FILE");
            // The first colon splits, so the file name may hold more of them: "2.5:a:b.png" gives
            // 2.5 and "a:b.png".
            auto colon = v.find(':');
            double t;
            if (colon == std::string::npos || !ToDouble(v.substr(0, colon), t) || t < 0 || t > kMaxRunSeconds ||
                colon + 1 >= v.size())
                return fail("--screenshot needs T:FILE with T from 0 to 86400, got " + Arg(v));
            o.screenshots.push_back({t, v.substr(colon + 1)});
        } else if (a == "--size") {
            long long w, h;
            auto x = value(v) ? v.find('x') : std::string::npos;
            // A second x fails because ToLong wants the whole part to be a number: "640x480x2"
            // leaves "480x2" for the height.
            if (x == std::string::npos || !ToLong(v.substr(0, x), w) || !ToLong(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384)
                return fail("--size needs WxH (64 to 16384 each), got " + Arg(v));
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--safe-area") {
            std::array<float, 4> in{};
            bool ok = value(v);
            size_t start = 0;
            for (int k = 0; ok && k < 4; ++k) {
                size_t comma = v.find(',', start);
                // The first three fields must end in a comma and the fourth must not, which
                // enforces exactly four. "0,44,0,34" gives 0, 44, 0 and 34; "1,2,3" fails at the
                // third field and "1,2,3,4,5" at the fourth.
                if ((k < 3) != (comma != std::string::npos)) ok = false;
                double d = 0;
                if (ok && (!ToDouble(v.substr(start, k < 3 ? comma - start : std::string::npos), d) || d < 0 || d > 4096))
                    ok = false;
                in[static_cast<size_t>(k)] = static_cast<float>(d);
                start = comma + 1;
            }
            if (!ok) return fail("--safe-area needs L,T,R,B pixels, got " + Arg(v));
            o.safeArea = in;
        } else {
            return fail("unknown option " + Arg(a) + " (see --help)");
        }
    }
    // Checked only here because --frame-dt may come after --until.
    if (o.until) {
        if (auto why = CheckRunLength(*o.until, o.frameDt); !why.empty()) return fail(why);
    }
    return r;
}
