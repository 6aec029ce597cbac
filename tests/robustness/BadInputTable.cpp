// Every kind of bad input the game binary meets, one row each: the input, the exit
// status, and how the one line about it begins. Nothing may crash, hang or lose data.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "tests/robustness/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// A private folder for one row, with everything the game is pointed at kept below root. The
// members are initialised in the order written, and root, prefs and content each build on one
// before, so that order must stay. The destructor's body runs before the members are destroyed, so
// mounts are detached before dir goes.
struct Sandbox {
    TempDir dir;
    std::string root = dir.path().string();
    std::string prefs = root + "/prefs.json";
    std::string content = root + "/content";
    std::map<std::string, std::string> env;
    std::vector<std::string> unmount;  // tmpfs mounts to undo
    int runAsUid = -1;                  // run the game as this user (root's rows)
    ~Sandbox() {
        for (auto& m : unmount) umount2(m.c_str(), MNT_DETACH);
    }

    // Writes the two files that LevelRun passes on: the level under test as number 0, and sound
    // preferences, so that the level is the only thing wrong.
    void Level(const std::string& text) {
        fs::create_directories(content + "/Levels");
        WriteFile(content + "/Levels/Level 0.json", text);
        WriteFile(prefs, R"({"ints":{"TutorialCompleted":1}})");
    }
    // The name is fixed, so the expected messages can say {dir}/s.json; a second call would
    // overwrite the first script.
    std::string Script(const std::string& text) {
        WriteFile(root + "/s.json", text);
        return root + "/s.json";
    }
};

// Ten frames of 0.05 s without a window, enough to load the content, act on early script steps and
// save.
const std::vector<std::string> kRun = {"--headless", "--until", "0.5", "--frame-dt", "0.05"};

// The extra arguments go last, so a row's own --frame-dt or --until follows the one from kRun and
// is the one that counts. Pass withPrefs = false when a row names another file or wants the
// default folder.
std::vector<std::string> Args(std::vector<std::string> extra, const Sandbox& s, bool withPrefs = true) {
    std::vector<std::string> a = kRun;
    if (withPrefs) a.insert(a.end(), {"--prefs", s.prefs});
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::vector<std::string> LevelRun(const Sandbox& s) { return Args({"--content", s.content, "--level", "0"}, s); }

// The bad-byte row overwrites offset 40, the first "o" in the key TutorialCompleted, with a
// control character, which JSON forbids inside a string. The coins are stored as a string, not a
// number.
const std::string kGoodPrefs = R"({"version":1,"ints":{"LevelIndex":7,"TutorialCompleted":1},"strings":{"CoinsOwned":"5000"}})";

struct Row {
    const char* name;
    // Prepares the sandbox; returns the arguments, or sets *skip to say why the row
    // cannot run on this machine.
    std::function<std::vector<std::string>(Sandbox&, std::string* skip)> setup;
    // In this table 0 means the game reported the problem and carried on, 2 that the command line,
    // a path or the script was refused, and 3 that level content was bad.
    int exit;
    // Only the beginning is compared, so a row can stop before a part that varies, such as the
    // suffix after ".tmp-" or ".damaged-".
    std::string message;  // how one line of stderr begins ({dir} is the sandbox); "" for none
    std::function<void(Sandbox&)> after = nullptr;  // more checks on what was left behind
};

// The damaged file is still there, byte for byte, beside the new one.
void KeptAside(Sandbox& s, const std::string& bytes) {
    // Counts only files with both the right name and the right bytes, so a copy that was cut short
    // or rewritten is not found and the check fails.
    int found = 0;
    for (auto& e : fs::directory_iterator(s.root))
        if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) found += ReadFile(e.path()) == bytes;
    EXPECT_EQ(found, 1) << "the damaged file is kept";
}

// A folder the game cannot write to. Root writes anywhere, so as root the game runs
// as the unprivileged "nobody" (uid 65534) instead; false (and why) where neither works.
bool ReadOnlyFolder(Sandbox& s, const std::string& folder, std::string* skip) {
    fs::create_directories(folder);
    chmod(folder.c_str(), 0555);
    const std::string probe = folder + "/probe";
    // Permission bits alone prove nothing, since a privileged user ignores them; only trying to
    // create a file shows whether the folder really refuses writes.
    FILE* f = std::fopen(probe.c_str(), "w");
    if (!f) return true;
    std::fclose(f);
    std::remove(probe.c_str());
    if (geteuid() == 0) {
        s.runAsUid = 65534;
        // The other user must be able to pass through the sandbox to reach the folder and read its
        // files. Mode 0755 allows that and still leaves writing to the owner.
        chmod(s.root.c_str(), 0755);  // nobody may look in, not write
        return true;
    }
    // The row will be skipped, so the folder gets its write permission back first.
    chmod(folder.c_str(), 0755);
    *skip = "a read-only folder does not stop this user's writes";
    return false;
}

// A tiny full tmpfs; false (and why) where mounting is not allowed.
bool FullDisk(Sandbox& s, const std::string& folder, std::string* skip) {
    fs::create_directories(folder);
    // Mounting needs privileges that an ordinary user or a container often lacks, so a failure
    // here skips the row instead of failing the test.
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) {
        *skip = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
        return false;
    }
    // Recorded right after the mount succeeds, so the destructor undoes it however the row ends.
    s.unmount.push_back(folder);
    // Fill it up.
    FILE* f = std::fopen((folder + "/filler").c_str(), "w");
    std::string block(1024, 'x');
    // Flushing after each 1 KiB block makes a full disk show at once; otherwise the bytes could
    // wait in the stdio buffer and look written. On a full disk a file can still be created but
    // not filled, hence "cannot write" in that row and "cannot create" in the read-only one.
    while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    if (f) std::fclose(f);
    return true;
}

// The outer object is level 1, so the 128th bracket opens level 129. Twelve characters come before
// the brackets, which gives column 12 + 128 = 140 in the expected message.
const std::string kDeepSpawner = "{\"spawner\": " + std::string(200, '[') + std::string(200, ']') + "}";
// Three levels are open before the brackets, so the 126th is one too many, at column 18 + 126 =
// 144. The great depth would also exhaust the stack of a parser that recursed without a limit.
const std::string kDeepScript = "{\"steps\": [{\"at\": " + std::string(50000, '[') + std::string(50000, ']') + ", \"dump\": true}]}";
// Two levels are open and 15 characters precede the brackets, so the limit is passed at byte 15 +
// 127 = 142. The whole text is 15 + 100000 + 2 = 100017 bytes.
const std::string kDeepPrefs = "{\"ints\": {\"x\": " + std::string(50000, '[') + std::string(50000, ']') + "}}";

// Each setup runs inside the test with a fresh Sandbox, not while the table is built. The numbers
// in the messages follow from the inputs, so change both together. The oversized level is 10 +
// 5242880 + 2 = 5242892 bytes, the truncated one ends just after its newline and so fails at 2:1,
// and 86400 s at 0.0001 s a frame is 864000000 frames.
const Row kRows[] = {
    // ---- level files ----
    {"level: truncated", [](Sandbox& s, std::string*) { s.Level("{\"level\": {\"npcBossCount\": 0,\n"); return LevelRun(s); },
     3, "{dir}/content/Levels/Level 0.json:2:1: unexpected end of input"},
    {"level: nested far too deep", [](Sandbox& s, std::string*) { s.Level(kDeepSpawner); return LevelRun(s); },
     3, "{dir}/content/Levels/Level 0.json:1:140: nested deeper than 128 levels"},
    {"level: larger than a content file may be",
     [](Sandbox& s, std::string*) { s.Level("{\"npcs\": [" + std::string(5 << 20, ' ') + "]}"); return LevelRun(s); },
     3, "{dir}/content/Levels/Level 0.json: 5242892 bytes; a content file is at most 4194304"},
    {"level: a key with terminal codes", [](Sandbox& s, std::string*) { s.Level("{\"lv\\u001b[2Jl\": {}}"); return LevelRun(s); },
     3, "{dir}/content/Levels/Level 0.json: lv\\u001b[2Jl: unknown field"},
    {"level: validation names a stray file",
     [](Sandbox& s, std::string*) {
         // Validation walks the whole folder and plays nothing, so this row does without kRun, and
         // its message gives the path relative to the content folder.
         fs::create_directories(s.content + "/Levels");
         WriteFile(s.content + "/Levels/Level x.json", "{}");
         return std::vector<std::string>{"--validate-content", "--content", s.content};
     },
     3, "Levels/Level x.json: not a level name"},
    {"content folder missing", [](Sandbox& s, std::string*) { return Args({"--content", s.root + "/nope"}, s); },
     2, "roundup: --content folder '{dir}/nope' does not exist"},

    // ---- preferences ----
    {"prefs: zero-length", [](Sandbox& s, std::string*) { WriteFile(s.prefs, ""); return Args({}, s); },
     0, "warning: prefs: {dir}/prefs.json is unreadable (empty file)", [](Sandbox& s) { KeptAside(s, ""); }},
    {"prefs: one bad byte and no backup",
     [](Sandbox& s, std::string*) { WriteFile(s.prefs, std::string(kGoodPrefs).replace(40, 1, "\x01")); return Args({}, s); },
     0, "warning: prefs: the damaged {dir}/prefs.json is kept as {dir}/prefs.json.damaged-",
     [](Sandbox& s) { KeptAside(s, std::string(kGoodPrefs).replace(40, 1, "\x01")); }},
    {"prefs: damaged main, good backup",
     [](Sandbox& s, std::string*) {
         // The main file breaks off in the middle while the backup is whole, so the game must go
         // on with the backup.
         WriteFile(s.prefs, "{\"ints\":");
         WriteFile(s.prefs + ".bak", kGoodPrefs);
         return Args({}, s);
     },
     0, "warning: prefs: restored from the backup {dir}/prefs.json.bak"},
    {"prefs: nested far too deep", [](Sandbox& s, std::string*) { WriteFile(s.prefs, kDeepPrefs); return Args({}, s); },
     0, "warning: prefs: {dir}/prefs.json is unreadable (nested deeper than 128 levels at byte 142 of 100017)",
     [](Sandbox& s) { KeptAside(s, kDeepPrefs); }},
    {"prefs: --prefs names a directory",
     [](Sandbox& s, std::string*) { fs::create_directories(s.prefs); return Args({}, s); },
     2, "roundup: --prefs '{dir}/prefs.json' is a directory, not a file"},
    {"prefs: a directory where the default file goes",
     [](Sandbox& s, std::string*) {
         // Without --prefs the game looks below XDG_DATA_HOME, so the directory is put exactly
         // where the file belongs. A bad default location is only a warning with exit 0, whereas
         // the same mistake in an explicit --prefs ends the run with 2.
         s.env["XDG_DATA_HOME"] = s.root + "/xdg";
         fs::create_directories(s.root + "/xdg/Roundup/Roundup/prefs.json");
         return Args({}, s, false);
     },
     0, "warning: prefs: {dir}/xdg/Roundup/Roundup/prefs.json is a directory, not a file"},
    {"prefs: a read-only folder",
     [](Sandbox& s, std::string* skip) {
         // The empty argument list is never used: the test looks at skip before it starts the
         // game.
         if (!ReadOnlyFolder(s, s.root + "/ro", skip)) return std::vector<std::string>{};
         // Leaves out the usual --prefs, so that the one added next is the only one. A save first
         // goes to a temporary file beside the target, which is why the message names a .tmp-
         // file.
         auto a = Args({}, s, false);
         a.insert(a.end(), {"--prefs", s.root + "/ro/prefs.json"});
         return a;
     },
     0, "error: prefs: cannot save (cannot create {dir}/ro/prefs.json.tmp-"},
    {"prefs: a full disk",
     [](Sandbox& s, std::string* skip) {
         WriteFile(s.root + "/full.json", kGoodPrefs);
         if (!FullDisk(s, s.root + "/full", skip)) return std::vector<std::string>{};
         auto a = Args({}, s, false);
         a.insert(a.end(), {"--prefs", s.root + "/full/prefs.json"});
         return a;
     },
     0, "error: prefs: cannot save (cannot write {dir}/full/prefs.json.tmp-"},

    // ---- input scripts ----
    {"script: syntax error", [](Sandbox& s, std::string*) { return Args({"--script", s.Script("{\"steps\": [}")}, s); },
     2, "{dir}/s.json:1:12: syntax error while parsing value - unexpected '}'"},
    {"script: missing", [](Sandbox& s, std::string*) { return Args({"--script", s.root + "/none.json"}, s); },
     2, "{dir}/none.json: cannot read"},
    {"script: a directory", [](Sandbox& s, std::string*) { return Args({"--script", s.root}, s); },
     2, "roundup: --script '{dir}' is a directory, not a script file"},
    {"script: nested far too deep", [](Sandbox& s, std::string*) { return Args({"--script", s.Script(kDeepScript)}, s); },
     2, "{dir}/s.json:1:144: nested deeper than 128 levels"},
    {"script: until for ever",
     [](Sandbox& s, std::string*) { return Args({"--script", s.Script(R"({"until": 1e308, "steps": []})")}, s); },
     2, "{dir}/s.json: until: must be at most 86400 seconds"},
    {"script: a step kind with terminal codes",
     [](Sandbox& s, std::string*) { return Args({"--script", s.Script(R"({"steps": [{"at": 1, "x\u001b[2J": 1}]})")}, s); },
     2, "{dir}/s.json: steps[0]: unknown step kind 'x\\u001b[2J'"},
    {"script: an unknown button is only a warning",
     [](Sandbox& s, std::string*) { return Args({"--script", s.Script(R"({"steps": [{"at": 0.1, "click": "No\nSuch\u001b[2J"}]})")}, s); },
     0, "warning: script {dir}/s.json: steps[0] (click): no clickable button \"No\\nSuch\\u001b[2J\""},

    // ---- command line ----
    {"cli: --frame-dt too small to finish", [](Sandbox& s, std::string*) { return Args({"--frame-dt", "1e-300"}, s); },
     2, "roundup: --frame-dt needs seconds from 0.0001 to 1, got '1e-300'"},
    {"cli: --until for ever", [](Sandbox& s, std::string*) { return Args({"--until", "1e308"}, s); },
     2, "roundup: --until needs seconds from 0 to 86400, got '1e308'"},
    {"cli: too many frames", [](Sandbox& s, std::string*) { return Args({"--frame-dt", "0.0001", "--until", "86400"}, s); },
     2, "roundup: a run of 86400 s at --frame-dt 0.0001 is 864000000 frames"},
    {"cli: the largest seed", [](Sandbox& s, std::string*) { return Args({"--seed", "18446744073709551615"}, s); }, 0, ""},
    {"cli: a negative seed", [](Sandbox& s, std::string*) { return Args({"--seed", "-1"}, s); },
     2, "roundup: --seed needs a whole number from 0 to 18446744073709551615, got '-1'"},
    {"cli: unknown option", [](Sandbox& s, std::string*) { return Args({"--levle", "3"}, s); },
     2, "roundup: unknown option '--levle' (see --help)"},
    {"cli: a script step after the run's end still ends",
     [](Sandbox& s, std::string*) { return Args({"--script", s.Script(R"({"steps": [{"at": 80000, "dump": true}]})")}, s); },
     0, ""},
};

std::string Expand(std::string text, const std::string& dir) {
    // The search resumes after the inserted text, so a folder whose own name contained the
    // placeholder could not make this loop for ever.
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

TEST(BadInput, EveryRowExitsAsExpectedWithItsOneLine) {
    std::vector<std::string> skipped;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Sandbox s;
        std::string skip;
        auto args = row.setup(s, &skip);
        // Must come before the child is started, because a skipped row has no usable arguments and
        // no expected result.
        if (!skip.empty()) {
            skipped.push_back(std::string(row.name) + ": " + skip);
            continue;
        }
        ChildResult r = RunChild(ROUNDUP_GAME_BINARY, args, s.env, s.root, 120, nullptr, s.runAsUid);
        // A hang or a crash ends the whole test at once, while a wrong status or message below
        // lets the remaining rows run. The sandbox is still cleaned up either way.
        ASSERT_FALSE(r.timedOut) << "hangs";
        ASSERT_EQ(r.signal, 0) << "crashed with signal " << r.signal << "\n" << r.err.substr(0, 4000);
        EXPECT_EQ(r.exitCode, row.exit) << r.err.substr(0, 4000);
        const std::string expected = Expand(row.message, s.root);
        // A row without a message counts as found from the start; its lines are still checked for
        // length and escape characters.
        bool found = expected.empty();
        for (const auto& line : r.ErrLines()) {
            found = found || line.rfind(expected, 0) == 0;
            EXPECT_LT(line.size(), 600u) << "a flood, not one line: " << line.substr(0, 200);
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << "a terminal code reached the output";
        }
        EXPECT_TRUE(found) << "no line begins with: " << expected << "\nstderr:\n" << r.err.substr(0, 4000);
        // Runs while the sandbox still exists, so the check can read the files the game left
        // behind.
        if (row.after) row.after(s);
    }
    // Skipped rows do not fail the test, so they are listed at the end to show what this machine
    // did not cover.
    for (const auto& s : skipped) std::printf("[ SKIPPED ROW ] %s\n", s.c_str());
}

// A player's save in the per-user folder is found by a run without --prefs, and the
// save goes back there: the folder is the one earlier versions used.
TEST(PrefsFolder, AnExistingSaveInThePerUserFolderIsFoundAndKept) {
    Sandbox s;
    // Points the per-user folder into the sandbox, so the run cannot touch the real save of
    // whoever runs the tests.
    s.env["XDG_DATA_HOME"] = s.root + "/xdg";
    const std::string folder = s.root + "/xdg/Roundup/Roundup";
    fs::create_directories(folder);
    WriteFile(folder + "/prefs.json", kGoodPrefs);
    auto args = Args({"--events", s.root + "/events.jsonl"}, s, false);
    ChildResult r = RunChild(ROUNDUP_GAME_BINARY, args, s.env, s.root, 120);
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);
    EXPECT_EQ(r.err.find("no per-user folder"), std::string::npos) << r.err.substr(0, 4000);
    const std::string events = ReadFile(s.root + "/events.jsonl");
    // The balance is stored as the string "5000" but appears in the events as a number, so finding
    // it there shows that it was read and converted.
    EXPECT_NE(events.find("\"coins\":5000"), std::string::npos) << "the stored balance was not loaded";
    // The space after the colon matters: kGoodPrefs has none, so this matches only if the game
    // wrote the file again and kept the balance.
    EXPECT_NE(ReadFile(folder + "/prefs.json").find("\"CoinsOwned\": \"5000\""), std::string::npos);
    EXPECT_FALSE(fs::exists(s.root + "/prefs.json")) << "nothing is written beside the run";
}

}  // namespace
