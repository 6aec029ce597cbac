/*
 * Exercises the preferences store: its two-copy file, its background writer, the static facade and
 * the choice of default path. The fixture tests put real files in a temporary folder, open a store
 * on them and judge it by its accessors, the captured log and what is left on disk, often through
 * a second open. A save puts the values in the main file and moves the former good one to the .bak
 * copy; loading goes from main to backup to defaults. The background tests mainly use in-memory
 * storage with a failure switch to watch the writer thread. The last tests install a platform and
 * identity, then put back what was there.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "engine/platform_sdl/SdlPlatform.h"
#include "engine/services/Application.h"
#include "engine/services/Platform.h"
#include "engine/services/Prefs.h"
#include "game/shell/GameApp.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

// gtest builds a new fixture object per test. Members are initialised in declaration order, so dir
// has to stay above path, which is built from it.
struct PrefsTest : ::testing::Test {
    TempDir dir;
    LogCapture log;
    std::string path = dir.File("prefs.json");

    // Loads from disk on each call, so a second Open() shows what was really persisted, not what
    // an earlier store still has in memory.
    std::unique_ptr<PrefStore> Open() { return PrefStore::OpenFile(path); }

    // Two saved generations: the main file holds B, the backup holds A.
    void SaveTwoGenerations() {
        {
            auto store = Open();
            store->SetInt("Level", 3);
            store->SetString("Name", "A");
            // ASSERT_TRUE in a helper returns from the helper only; the calling test carries on,
            // and its later expectations then fail on missing generations.
            ASSERT_TRUE(store->Save());
        }
        {
            // The second store loads generation A from the main file, and its save is what rotates
            // A (Level 3) into the backup while B (Level 4) becomes the main file.
            auto store = Open();
            store->SetInt("Level", 4);
            store->SetString("Name", "B");
            ASSERT_TRUE(store->Save());
        }
    }
};

TEST_F(PrefsTest, ValuesSurviveReopenAndBackupHoldsThePreviousSave) {
    {
        auto store = Open();
        EXPECT_EQ(store->loadedFrom(), PrefsSource::Defaults);
        EXPECT_EQ(store->GetInt("Level", 7), 7);
        store->SetInt("Level", 2);
        // The smallest int is spelled as a subtraction because 2147483648 alone does not fit an
        // int, so -2147483648 would be an expression of a wider type.
        store->SetInt("Neg", -2147483647 - 1);
        store->SetString("Name", "Zoë \"quoted\"\n");
        store->SetString("Level2", "x");
        // Ints and strings share one key space. After this, GetInt sees 9 and GetString falls back
        // to its default, as checked after the reopen below.
        store->SetInt("Level2", 9);  // an int replaces a string of the same key
        store->SetString("Gone", "soon");
        store->DeleteKey("Gone");
        EXPECT_TRUE(store->dirty());
        ASSERT_TRUE(store->Save());
        EXPECT_FALSE(store->dirty());
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));  // nothing earlier to keep
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(store->GetInt("Level"), 2);
    EXPECT_EQ(store->GetInt("Neg"), -2147483647 - 1);
    EXPECT_EQ(store->GetString("Name"), "Zoë \"quoted\"\n");
    EXPECT_EQ(store->GetInt("Level2"), 9);
    EXPECT_EQ(store->GetString("Level2", "dflt"), "dflt");
    EXPECT_FALSE(store->HasKey("Gone"));
    // Keys come back sorted, ints and strings together, although they were set in another order
    // and are stored in separate objects in the file.
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"Level", "Level2", "Name", "Neg"}));
    EXPECT_EQ(store->AllValues(), nlohmann::json::parse(R"({"Level":2,"Level2":9,"Name":"Zoë \"quoted\"\n","Neg":-2147483648})"));

    store->SetInt("Level", 5);
    ASSERT_TRUE(store->Save());
    auto backup = nlohmann::json::parse(ReadFile(path + ".bak"));
    // The backup is exactly one save behind: Level was 2 at the first save and 5 at the second.
    EXPECT_EQ(backup["ints"]["Level"], 2);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(path))["ints"]["Level"], 5);

    store->DeleteAll();
    ASSERT_TRUE(store->Save());
    // An empty store has to be saved as such; the reopen must not bring back the values that the
    // backup still holds.
    EXPECT_TRUE(Open()->Keys().empty());
}

TEST_F(PrefsTest, DamagedMainFileFallsBackToTheBackup) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; a damage step
        // works from the path alone.
        void (*damage)(const std::string& path);
    };
    const Case cases[] = {
        {"zero-length", [](const std::string& p) { WriteFile(p, ""); }},
        {"truncated",
         [](const std::string& p) {
             // Cutting the text in half leaves its outer object unclosed, so the file still looks
             // like preferences at the start but does not parse.
             std::string full = ReadFile(p);
             WriteFile(p, full.substr(0, full.size() / 2));
         }},
        {"garbage", [](const std::string& p) { WriteFile(p, std::string("\x00\x13\xff\xfe junk", 9)); }},
        {"not an object", [](const std::string& p) { WriteFile(p, "[1, 2, 3]"); }},
        {"ints not an object", [](const std::string& p) { WriteFile(p, R"({"ints": 5, "strings": {}})"); }},
        // A crash between the two renames of a save leaves no main file.
        {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies go, so that SaveTwoGenerations starts from nothing and the backup is again
        // generation A whatever the previous case left behind.
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".bak");
        SaveTwoGenerations();
        c.damage(path);
        // Drops lines logged while the two generations were made, so the counts below cover just
        // the open of the damaged file.
        log.lines.clear();

        auto store = Open();
        // Generation A has Level 3 and generation B has 4, so reading 3 proves that the values
        // came from the backup and not from remains of the main file.
        EXPECT_EQ(store->loadedFrom(), PrefsSource::Backup);
        EXPECT_EQ(store->GetInt("Level"), 3);
        EXPECT_EQ(store->GetString("Name"), "A");
        EXPECT_GE(log.Count({"prefs:", path}), 1) << log.All();
        EXPECT_GE(log.Count({"backup"}), 1) << log.All();
        // Restored values are written back to the main file on the next save.
        EXPECT_TRUE(store->dirty());
    }
}

TEST_F(PrefsTest, RepairAfterRestoreKeepsTheGoodBackup) {
    SaveTwoGenerations();
    WriteFile(path, "{\"ints\": {\"Lev");  // truncated
    {
        auto store = Open();
        ASSERT_EQ(store->loadedFrom(), PrefsSource::Backup);
        store->SetInt("Coins", 10);
        ASSERT_TRUE(store->Save());
    }
    // The damaged file must not have been rotated into the backup.
    auto backup = nlohmann::json::parse(ReadFile(path + ".bak"));
    // Level 3 is generation A. Had the save rotated the truncated main file as usual, the parse
    // above would throw and the last good copy would be lost.
    EXPECT_EQ(backup["ints"]["Level"], 3);
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(store->GetInt("Coins"), 10);
    EXPECT_EQ(store->GetInt("Level"), 3);
}

TEST_F(PrefsTest, LeftoverTemporariesAreIgnoredAndThoseOfGoneWritersRemoved) {
    SaveTwoGenerations();
    // A writer that was killed mid-save: its process is gone.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string half = R"({"ints":{"Level":99},"strings":{"Name":"half-written"}})";
    // A temporary's name carries the writer's process id and then a number, which is how leftovers
    // of a dead writer can be told from a save still in progress.
    const std::string deadTemp = path + ".tmp-" + std::to_string(gone) + "-1";
    const std::string liveTemp = path + ".tmp-" + std::to_string(getpid()) + "-999999";  // a save in progress
    WriteFile(path + ".tmp", half);  // the name of earlier versions
    WriteFile(deadTemp, half);
    WriteFile(liveTemp, half);
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    // The planted temporaries all say Level 99, so 4 shows that none of them was taken for the
    // real file.
    EXPECT_EQ(store->GetInt("Level"), 4);
    EXPECT_EQ(store->GetString("Name"), "B");
    store->SetInt("Level", 5);
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(deadTemp));
    // This process is alive, so its temporary must stay; removing it could break another store's
    // save between writing and renaming.
    EXPECT_TRUE(std::filesystem::exists(liveTemp));
    EXPECT_EQ(Open()->GetInt("Level"), 5);
}

// Two instances on one file: every save of both succeeds and the file always reads.
TEST_F(PrefsTest, TwoWritersOnOneFileNeverCollide) {
    constexpr int kSaves = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // Failures are counted instead of asserted, because a gtest failure recorded in the
            // child would not reach the parent. The exit status carries the result.
            int failed = 0;
            {
                auto store = Open();
                for (int i = 0; i < kSaves; ++i) {
                    store->SetInt("Writer" + std::to_string(c), i);
                    failed += !store->Save();
                }
            }
            // _exit skips destructors and the test runner's own shutdown, which belongs to the
            // parent. The inner block has already destroyed the store by then.
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // WIFEXITED is tested first so that a writer killed by a signal also counts as a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed in writer " << child;
    }
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    // One key is enough: a store saves the values it holds itself, so the last writer may replace
    // the file without the other's key. What is tested is readable files and successful saves, not
    // merging.
    EXPECT_TRUE(store->HasKey("Writer0") || store->HasKey("Writer1"));
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// One bad byte in the only copy must not cost the player their progress.
TEST_F(PrefsTest, DamagedMainWithoutBackupIsSetAsideBeforeAnythingIsWritten) {
    const std::string good = R"({"version":1,"ints":{"LevelIndex":7,"TutorialDone":1},"strings":{"CoinsOwned":"5000"}})";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The brackets balance, so this is well-formed JSON 50,000 arrays deep; it has to be refused
    // for its depth, not for a syntax error.
    std::string deep = R"({"version":1,"ints":{"x":)" + std::string(50000, '[') + std::string(50000, ']') + "}}";
    // Each case spoils one thing. Byte 30 falls on the last e of LevelIndex, where a raw control
    // character is illegal inside a string. Trailing spaces are legal JSON, so that case fails on
    // size alone, and the bracketed one parses but is an array.
    const Case cases[] = {
        {"one bad byte", std::string(good).replace(30, 1, "\x01")},
        {"nested far too deep", deep},
        {"over the size limit", good + std::string(kMaxPrefsBytes, ' ')},
        {"not an object", "[" + good + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the whole folder, since a copy set aside by the previous case would spoil the
        // count of exactly one below.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        WriteFile(path, c.bytes);
        log.lines.clear();
        {
            auto store = Open();
            EXPECT_EQ(store->loadedFrom(), PrefsSource::Defaults);
            store->SetInt("LevelIndex", 0);
            ASSERT_TRUE(store->Save());
        }
        std::vector<std::string> aside;
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) aside.push_back(e.path().string());
        ASSERT_EQ(aside.size(), 1u) << log.All();
        // Compared inside EXPECT_TRUE so that a mismatch prints the short note and not both
        // strings, which run to over 100,000 bytes in the deep case.
        EXPECT_TRUE(ReadFile(aside[0]) == c.bytes) << "the damaged file is kept byte for byte";
        EXPECT_EQ(log.Count({"prefs:", "kept as", aside[0]}), 1) << log.All();
        for (auto& l : log.lines) EXPECT_LT(l.text.size(), 400u) << "one short line, not a dump";
        EXPECT_EQ(Open()->GetInt("LevelIndex", -1), 0);  // the new file is good
    }
}

TEST_F(PrefsTest, OnlyTheNewestDamagedCopiesAreKept) {
    // Makes two more damaged files than are kept. With a limit of K the rounds are 0 to K+1, and
    // the copies of rounds 0 and 1 are the ones to go.
    for (int i = 0; i < FilePrefsStorage::kDamagedKept + 2; ++i) {
        WriteFile(path, "damaged " + std::to_string(i));
        auto store = Open();
        store->SetInt("Round", i);
        ASSERT_TRUE(store->Save());
        // With a backup present the next open could restore from it; without one the damaged main
        // file is the only copy and must be set aside.
        std::filesystem::remove(path + ".bak");
        WriteFile(path, "damaged " + std::to_string(i));
    }
    std::vector<std::string> kept;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) kept.push_back(ReadFile(e.path()));
    // Sorts as text, which matches the round order as long as the numbers have one digit; "damaged
    // 10" would come before "damaged 2".
    std::sort(kept.begin(), kept.end());
    const int n = FilePrefsStorage::kDamagedKept;
    ASSERT_EQ(kept.size(), size_t(n));
    EXPECT_EQ(kept.back(), "damaged " + std::to_string(n + 1));  // the newest is never the one dropped
    EXPECT_EQ(kept.front(), "damaged " + std::to_string(2));
}

TEST_F(PrefsTest, ADamagedCopyThatCannotBeMovedIsNeverWrittenOver) {
    std::filesystem::create_directory(path);  // a folder where the file should be
    WriteFile(path + "/inside", "something of the player's");
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Defaults);
    EXPECT_EQ(log.Count({"is a directory"}), 1) << log.All();
    store->SetInt("LevelIndex", 3);
    // The folder can neither be read as preferences nor be replaced, so saving must refuse each
    // time instead of forcing its way through.
    EXPECT_FALSE(store->Save());
    EXPECT_FALSE(store->Save());
    EXPECT_EQ(log.Count({"nothing is saved this session"}), 1) << log.All();  // once, not per save
    EXPECT_EQ(store->GetInt("LevelIndex"), 3);  // still playable from memory
    EXPECT_EQ(ReadFile(path + "/inside"), "something of the player's");
}

TEST_F(PrefsTest, ParseErrorsNameABytePositionInsideTheFile) {
    struct Case {
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"{", "JSON ends early at byte 1 of 1 (line 1, column 1)"},
        {"{\"ints\":{\"a\":1}", "JSON ends early at byte 15 of 15"},
        {"{\"ints\":x}", "not valid JSON at byte 9 of 10 (line 1, column 9)"},
        {"{\n\"ints\":\n}", "not valid JSON at byte 11 of 11 (line 3, column 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteFile(path, c.bytes);
        log.lines.clear();
        // The returned store is dropped at once; loading and its log lines happen inside the open.
        Open();
        EXPECT_EQ(log.Count({c.expected}), 1) << log.All();
    }
}

TEST_F(PrefsTest, KeysFromTheFileCannotBreakTheLogLine) {
    // The doubled backslashes reach the file as JSON escapes, so the parsed keys hold a real line
    // break, escape character and carriage return. Both entries are reported, the first for its
    // string value under ints, and the log has to escape the keys again.
    WriteFile(path, "{\"ints\":{\"a\\nb\\u001b[31mred\": \"x\"}, \"x\\ry\": 1}");
    Open();
    ASSERT_EQ(log.Count({"a\\nb\\u001b[31mred"}), 1) << log.All();
    ASSERT_EQ(log.Count({"x\\ry"}), 1) << log.All();
    for (auto& l : log.lines) {
        EXPECT_EQ(l.text.find('\n'), std::string::npos);
        EXPECT_EQ(l.text.find('\r'), std::string::npos);
        EXPECT_EQ(l.text.find('\x1b'), std::string::npos);
    }
}

TEST_F(PrefsTest, BothCopiesDamagedStartsFromDefaultsAndLogs) {
    SaveTwoGenerations();
    WriteFile(path, "");
    // Cut off after the colon, so the backup fails to parse as well and only the defaults remain.
    WriteFile(path + ".bak", "{\"ints\":");
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Defaults);
    EXPECT_FALSE(store->HasKey("Level"));
    EXPECT_EQ(store->GetInt("Level", 1), 1);
    EXPECT_EQ(log.Count({"backup", "defaults"}), 1) << log.All();
    // Still usable: the next save writes a good main file.
    store->SetInt("Level", 1);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(Open()->loadedFrom(), PrefsSource::Main);
}

TEST_F(PrefsTest, OutOfRangeAndMistypedValuesFallBackPerKey) {
    // The limits themselves are accepted; one step beyond is not. Narrowed carelessly, 2147483648
    // would become -2147483648 and 18446744073709551615 would become -1.
    WriteFile(path, R"({"ints": {"ok": 5, "max": 2147483647, "min": -2147483648,
                                 "big": 2147483648, "small": -2147483649, "huge": 18446744073709551615,
                                 "frac": 1.5, "text": "7", "flag": true},
                        "strings": {"s": "fine", "n": 3}})");
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);  // the file itself is fine
    EXPECT_EQ(store->GetInt("ok"), 5);
    EXPECT_EQ(store->GetInt("max"), 2147483647);
    EXPECT_EQ(store->GetInt("min"), -2147483647 - 1);
    for (const char* key : {"big", "small", "huge", "frac", "text", "flag"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(store->HasKey(key));
        // -7 is a default that no wrapping, truncation or text conversion of these values could
        // give: they would yield the int limits, -1, 1 or 7.
        EXPECT_EQ(store->GetInt(key, -7), -7);  // not wrapped, not truncated
        EXPECT_EQ(log.Count({std::string("\"") + key + "\"", "default"}), 1) << log.All();
    }
    EXPECT_EQ(log.Count({"\"big\"", "32-bit range"}), 1);
    EXPECT_EQ(store->GetString("s"), "fine");
    EXPECT_FALSE(store->HasKey("n"));
    EXPECT_EQ(log.Count({"\"n\"", "not a string"}), 1);
}

TEST_F(PrefsTest, FailedSaveKeepsValuesPendingAndLeavesFilesAlone) {
    SaveTwoGenerations();
    const std::string before = ReadFile(path);
    // A folder where the backup should go makes the write fail after the temporary.
    std::filesystem::remove(path + ".bak");
    std::filesystem::create_directory(path + ".bak");
    // A file inside keeps the folder from being deleted by a plain remove, which succeeds on an
    // empty directory.
    WriteFile(path + ".bak/x", "");
    auto store = Open();
    store->SetInt("Level", 8);
    EXPECT_FALSE(store->Save());
    // The values stay pending after the failure, so the save at the end writes Level 8 without it
    // being set again.
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(log.Count({"prefs: cannot save"}), 1) << log.All();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store->GetInt("Level"), 8);
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "temporary left behind";

    // With the obstacle gone, the same store must recover by itself; no reopen is needed.
    std::filesystem::remove_all(path + ".bak");
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(Open()->GetInt("Level"), 8);
}

TEST_F(PrefsTest, TextThatIsNotUtf8IsSavedWithoutFailing) {
    auto store = Open();
    // Neither 0xFF nor a lone 0xE9 at the end is valid UTF-8. Each comes back as U+FFFD, bytes EF
    // BF BD, so the key read back below differs from the key that was set.
    store->SetString("Bad\xff", "caf\xe9");
    ASSERT_TRUE(store->Save());
    auto again = Open();
    EXPECT_EQ(again->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(again->GetString("Bad\xEF\xBF\xBD"), "caf\xEF\xBF\xBD");
}

TEST_F(PrefsTest, FacadeForwardsAndFlushesOnLifecycleEvents) {
    auto store = Open();
    // The facade gets a raw pointer while the test keeps ownership, hence the SetStore(nullptr)
    // further down.
    Prefs::SetStore(store.get());
    Prefs::SetInt("Coins", 12);
    Prefs::SetString("Skin", "red");
    EXPECT_TRUE(Prefs::HasKey("Coins"));
    EXPECT_EQ(Prefs::GetInt("Coins"), 12);
    EXPECT_FALSE(std::filesystem::exists(path));  // not written through on each set

    // The lifecycle event alone has to trigger the save; the test does not call Save itself.
    Application::NotifyLifecycle(AppLifecycle::Background);
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(nlohmann::json::parse(ReadFile(path))["ints"]["Coins"], 12);

    Prefs::DeleteKey("Skin");
    Application::NotifyLifecycle(AppLifecycle::Quitting);
    EXPECT_FALSE(nlohmann::json::parse(ReadFile(path))["strings"].contains("Skin"));
    EXPECT_EQ(Prefs::AllValues(), nlohmann::json::parse(R"({"Coins":12})"));
    Prefs::SetStore(nullptr);

    // A store that goes away uninstalls itself.
    {
        auto scoped = PrefStore::OpenFile(dir.File("other.json"));
        Prefs::SetStore(scoped.get());
    }
    EXPECT_EQ(Prefs::store(), nullptr);

    // With no store the calls still work, in memory only.
    Prefs::SetInt("Temp", 1);
    EXPECT_EQ(Prefs::GetInt("Temp"), 1);
    // Clears the storeless in-memory values, which live behind static calls and would otherwise be
    // visible to later tests in this process.
    Prefs::DeleteAll();
}

}  // namespace

namespace {

// Memory copies behind a switch that makes writes fail, and a log line from inside the
// write (as the file storage's folder-sync warning would come).
struct FlakyStorage final : PrefsStorage {
    MemoryPrefsStorage inner;
    // Atomic because the test flips the switch and reads the counter while the store's writer
    // thread may be inside Write.
    std::atomic<bool> fail{false};
    std::atomic<int> writes{0};
    // A plain field, so read it only after WaitForWrites has returned or when the save ran in the
    // caller's own thread.
    std::thread::id writer;
    StorageRead Read(PrefsCopy copy) override { return inner.Read(copy); }
    bool Write(const std::string& bytes, bool keepBackup, std::string* error) override {
        writer = std::this_thread::get_id();
        ++writes;
        // Logged before the failure check, so there is one line per write, failed or not, and the
        // test can compare that count with writes.
        Log::Warn("flaky: writing");
        if (fail) {
            *error = "disk on fire";
            return false;
        }
        return inner.Write(bytes, keepBackup, error);
    }
    std::string Describe(PrefsCopy) const override { return "flaky"; }
};

// Gives -1 both when no copy is stored and when the copy has no Level. The bytes must contain an
// ints object, since value() throws on anything else.
int StoredLevel(const std::optional<std::string>& bytes) {
    if (!bytes) return -1;
    return nlohmann::json::parse(*bytes)["ints"].value("Level", -1);
}

}  // namespace

TEST(PrefsBackground, TheNewestSnapshotIsWrittenOffTheCallersThreadAndWaitedForByFlush) {
    LogCapture log;
    auto owned = std::make_unique<FlakyStorage>();
    // The store takes ownership on the next line; this pointer stays usable for as long as the
    // store lives.
    FlakyStorage* storage = owned.get();
    PrefStore store(std::move(owned));
    store.SetBackgroundWrites(true);
    ASSERT_TRUE(store.backgroundWrites());
    uint64_t last = 0;
    for (int i = 1; i <= 200; ++i) {
        store.SetInt("Level", i);
        const uint64_t n = store.SaveInBackground();
        EXPECT_GT(n, last) << "each snapshot has a newer number";
        last = n;
    }
    // Handing over a snapshot already clears the pending state, even if the writer has not
    // finished with it.
    EXPECT_EQ(store.SaveInBackground(), 0u) << "nothing pending, nothing handed over";
    ASSERT_TRUE(store.WaitForWrites());
    EXPECT_EQ(StoredLevel(storage->inner.main), 200) << "the last one wins";
    EXPECT_EQ(store.durableSnapshot(), last);
    // At most 200, not exactly 200: a newer snapshot may replace one that has not been written
    // yet, so the number of writes depends on timing.
    EXPECT_LE(storage->writes.load(), 200);
    EXPECT_NE(storage->writer, std::this_thread::get_id());
    // The writer's own log lines reach the log on this thread, once it collects them.
    EXPECT_EQ(log.Count({"flaky: writing"}), storage->writes.load());

    // A failed write is reported here and its values are pending again; Flush retries.
    storage->fail = true;
    store.SetInt("Level", 201);
    store.SaveInBackground();
    EXPECT_FALSE(store.WaitForWrites());
    EXPECT_EQ(log.Count({"prefs: cannot save (disk on fire)"}), 1) << log.All();
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(StoredLevel(storage->inner.main), 200) << "the stored copy is as it was";
    storage->fail = false;
    // Flush hands over the values that became pending again and waits for them, so the stored copy
    // can be checked right after it.
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(StoredLevel(storage->inner.main), 201);

    // A snapshot still on its way when the store goes is written, not dropped.
    TempDir dir;
    const std::string path = dir.File("prefs.json");
    {
        auto file = PrefStore::OpenFile(path);
        file->SetBackgroundWrites(true);
        file->SetInt("Level", 202);
        file->SaveInBackground();
    }
    // Nothing waited for the writer above, so finding 202 shows that the store's destructor lets
    // the last snapshot finish.
    EXPECT_EQ(PrefStore::OpenFile(path)->GetInt("Level"), 202);
}

TEST(PrefsBackground, WithoutBackgroundWritesItIsSave) {
    LogCapture log;
    auto owned = std::make_unique<FlakyStorage>();
    FlakyStorage* storage = owned.get();
    PrefStore store(std::move(owned));
    store.SetInt("Level", 3);
    // Without a writer thread the call still returns a snapshot number, and that number is already
    // durable when it returns.
    EXPECT_EQ(store.SaveInBackground(), 1u);
    EXPECT_EQ(storage->writer, std::this_thread::get_id()) << "written in the call";
    EXPECT_EQ(StoredLevel(storage->inner.main), 3);
    EXPECT_EQ(store.durableSnapshot(), 1u);
}

namespace {

// Platform back-end and identity for one test, put back after it.
struct PlatformFor {
    PlatformServices* previous;
    AppIdentity who = Platform::Identity();
    PlatformFor(PlatformServices* services, AppIdentity identity) : previous(Platform::Install(services)) {
        Platform::SetIdentity(std::move(identity));
    }
    ~PlatformFor() {
        Platform::Install(previous);
        Platform::SetIdentity(who);
    }
};

struct NoFolderPlatform final : PlatformServices {
    bool OpenUrl(const std::string&, std::string* error) override {
        *error = "no browser";
        return false;
    }
    // Reports failure as an empty path with the reason in error; that reason must turn up in the
    // log line of the last test.
    std::string UserFolder(const AppIdentity&, std::string* error) override {
        *error = "no home here";
        return "";
    }
};

}  // namespace

// Players' saves from before the platform calls left the services must still be found:
// the SDL back-end under the game's name resolves exactly the folder of old.
TEST(PrefsPath, DefaultIsInTheUsersDataFolderAndAnalyticsSitBeside) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards old serves only to
    // tell whether the variable was set, so an unset one is unset again and not left empty.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    std::string path;
    {
        SdlPlatformServices sdl;
        PlatformFor platform(&sdl, GameIdentity());
        path = DefaultPrefsPath();
    }
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, (dir.path() / "Roundup" / "Roundup" / "prefs.json").string());
    // Asking for the path also creates the folder, so a first save has somewhere to go.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Roundup" / "Roundup"));
    EXPECT_EQ(PathBeside(path, "analytics.jsonl"), (dir.path() / "Roundup" / "Roundup" / "analytics.jsonl").string());
    // A bare file name has no folder part, so its neighbour is a bare name too, with no leading
    // slash.
    EXPECT_EQ(PathBeside("prefs.json", "analytics.jsonl"), "analytics.jsonl");
}

// Without a folder the file goes in the working folder, with one line saying why.
TEST(PrefsPath, WithoutAFolderTheFileStaysHereAndTheLogSaysWhy) {
    NoFolderPlatform none;
    // In the last two cases the back-end would say "no home here", yet the missing name must be
    // the reason given. An identity with just one of its two parts filled in counts as having no
    // name.
    struct Case {
        PlatformServices* platform;
        AppIdentity who;
        const char* why;
    } cases[] = {
        {nullptr, GameIdentity(), "no platform installed"},
        {&none, GameIdentity(), "no home here"},
        {&none, AppIdentity{}, "the game gave no name for it"},
        {&none, AppIdentity{"Roundup", ""}, "the game gave no name for it"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Declared inside the loop, so the previous platform and identity are back in place before
        // the next case installs its own.
        PlatformFor platform(c.platform, c.who);
        EXPECT_EQ(DefaultPrefsPath(), "prefs.json") << c.why;
        EXPECT_EQ(log.Count({"prefs: no per-user folder (", c.why, "); using prefs.json here"}), 1) << log.All();
    }
}
