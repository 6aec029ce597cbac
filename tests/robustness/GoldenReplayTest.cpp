// The example scripts replayed at a fixed seed and frame time give the recorded event
// streams. A change names the first line that differs. After an intended change,
// re-record with tools/golden.sh --update and commit the new streams with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/robustness/ChildProcess.h"

namespace {

const std::string kGolden = ROUNDUP_SOURCE_DIR "/tests/robustness/golden/";
const std::string kTutorialDone = R"({"version":1,"ints":{"TutorialCompleted":1,"LevelIndex":0},"strings":{}})";
const std::string kAtLevel2 = R"({"version":1,"ints":{"TutorialCompleted":1,"LevelIndex":2},"strings":{}})";

struct Replay {
    const char* script;  // in docs/scripts
    std::string prefs;   // the preference file it starts from ("" for none)
};
const Replay kReplays[] = {
    {"tutorial-win", ""},
    {"level0-win", kTutorialDone},
    {"level0-lose-retry", kTutorialDone},
    {"level2-loop-across-npc", kAtLevel2},
};

// FNV-1a over the lines, with a newline mixed in after each one. That keeps line boundaries
// significant: "ab","c" and "a","bc" hash differently.
uint64_t Fnv1a(const std::vector<std::string>& lines) {
    uint64_t h = 14695981039346656037ull;
    for (const auto& l : lines) {
        // Iterating as unsigned char keeps bytes above 127 from being sign-extended before the
        // xor.
        for (unsigned char c : l) h = (h ^ c) * 1099511628211ull;
        h = (h ^ '\n') * 1099511628211ull;
    }
    return h;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, so a stream written by the update
// branch reads back with the same lines and hash.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The stream with the run's own folder taken out, which is all that varies by run.
std::vector<std::string> Play(const Replay& r, std::string* failure) {
    TempDir dir;
    const std::string root = dir.path().string();
    // With empty prefs no file is created, yet its path is still passed to the game, so that
    // replay starts without saved state.
    if (!r.prefs.empty()) WriteFile(root + "/prefs.json", r.prefs);
    ChildResult run = RunChild(ROUNDUP_GAME_BINARY,
                               {"--headless", "--seed", "1", "--frame-dt", "0.0166666666666667", "--prefs",
                                root + "/prefs.json", "--script", ROUNDUP_SOURCE_DIR "/docs/scripts/" + std::string(r.script) + ".json",
                                "--events", root + "/events.jsonl"},
                               {}, root, 300);
    // A timeout lands here too, since a killed child keeps exitCode -1. The caller tells failure
    // from an empty stream by the text put in *failure.
    if (run.exitCode != 0) {
        *failure = "exit " + std::to_string(run.exitCode) + " signal " + std::to_string(run.signal) + "\n" + run.err.substr(0, 3000);
        return {};
    }
    std::vector<std::string> lines = Lines(ReadFile(root + "/events.jsonl"));
    // The search resumes where the placeholder was written, so repeated paths on one line are all
    // replaced: with root /tmp/x, "/tmp/x/a /tmp/x/b" becomes "{dir}/a {dir}/b".
    for (auto& l : lines)
        for (size_t at = l.find(root); at != std::string::npos; at = l.find(root, at)) l.replace(at, root.size(), "{dir}");
    return lines;
}

// Zero-padded to 16 digits, so 255 gives 00000000000000ff and hashes can be compared as text.
std::string Hex(uint64_t h) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

TEST(GoldenReplay, ExampleScriptsGiveTheRecordedEventStreams) {
    // Only the variable's presence counts; even an empty value or 0 switches to recording.
    const bool update = std::getenv("ROUNDUP_GOLDEN_UPDATE") != nullptr;
    for (const Replay& r : kReplays) {
        SCOPED_TRACE(r.script);
        std::string failure;
        const std::vector<std::string> actual = Play(r, &failure);
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_FALSE(actual.empty());
        const std::string streamFile = kGolden + r.script + ".jsonl", hashFile = kGolden + r.script + ".hash";
        if (update) {
            std::string text;
            for (const auto& l : actual) text += l + "\n";
            WriteFile(streamFile, text);
            WriteFile(hashFile, Hex(Fnv1a(actual)) + "\n");
            std::printf("[ RECORDED ] %s: %zu lines, hash %s\n", r.script, actual.size(), Hex(Fnv1a(actual)).c_str());
            continue;
        }
        const std::vector<std::string> recorded = Lines(ReadFile(streamFile));
        // An empty hash file yields "", which no Hex result equals, so the next assertion fails.
        const std::string recordedHash = Lines(ReadFile(hashFile)).empty() ? "" : Lines(ReadFile(hashFile))[0];
        // Checks the two recorded files against each other first, so a stream changed without its
        // hash is not mistaken for a change in the game.
        ASSERT_EQ(Hex(Fnv1a(recorded)), recordedHash) << streamFile << " does not match its hash; re-record with tools/golden.sh --update";
        if (Hex(Fnv1a(actual)) == recordedHash) continue;
        size_t i = 0;
        while (i < actual.size() && i < recorded.size() && actual[i] == recorded[i]) ++i;
        ADD_FAILURE() << r.script << ": the event stream changed (hash " << Hex(Fnv1a(actual)) << ", recorded "
                      << recordedHash << "); first difference at line " << i + 1 << "\n  recorded: "
                      << (i < recorded.size() ? recorded[i] : "(end of stream)")
                      << "\n  now:      " << (i < actual.size() ? actual[i] : "(end of stream)")
                      << "\nIf the change is intended, run tools/golden.sh --update and commit the streams.";
    }
}

}  // namespace
