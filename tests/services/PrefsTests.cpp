#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "services/Application.h"
#include "services/Prefs.h"
#include "services/ServiceTestSupport.h"

namespace {

struct PrefsTest : ::testing::Test {
    TempDir dir;
    LogCapture log;
    std::string path = dir.File("prefs.json");

    std::unique_ptr<PrefStore> Open() { return PrefStore::OpenFile(path); }

    // Two saved generations: the main file holds B, the backup holds A.
    void SaveTwoGenerations() {
        {
            auto store = Open();
            store->SetInt("Level", 3);
            store->SetString("Name", "A");
            ASSERT_TRUE(store->Save());
        }
        {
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
        store->SetInt("Neg", -2147483647 - 1);
        store->SetString("Name", "Zoë \"quoted\"\n");
        store->SetString("Level2", "x");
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
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"Level", "Level2", "Name", "Neg"}));
    EXPECT_EQ(store->AllValues(), nlohmann::json::parse(R"({"Level":2,"Level2":9,"Name":"Zoë \"quoted\"\n","Neg":-2147483648})"));

    store->SetInt("Level", 5);
    ASSERT_TRUE(store->Save());
    auto backup = nlohmann::json::parse(ReadFile(path + ".bak"));
    EXPECT_EQ(backup["ints"]["Level"], 2);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(path))["ints"]["Level"], 5);

    store->DeleteAll();
    ASSERT_TRUE(store->Save());
    EXPECT_TRUE(Open()->Keys().empty());
}

TEST_F(PrefsTest, DamagedMainFileFallsBackToTheBackup) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
    };
    const Case cases[] = {
        {"zero-length", [](const std::string& p) { WriteFile(p, ""); }},
        {"truncated",
         [](const std::string& p) {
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
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".bak");
        SaveTwoGenerations();
        c.damage(path);
        log.lines.clear();

        auto store = Open();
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
    EXPECT_EQ(backup["ints"]["Level"], 3);
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(store->GetInt("Coins"), 10);
    EXPECT_EQ(store->GetInt("Level"), 3);
}

TEST_F(PrefsTest, LeftoverTempFileIsIgnoredAndReplaced) {
    SaveTwoGenerations();
    WriteFile(path + ".tmp", R"({"ints":{"Level":99},"strings":{"Name":"half-written"}})");
    auto store = Open();
    EXPECT_EQ(store->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(store->GetInt("Level"), 4);
    EXPECT_EQ(store->GetString("Name"), "B");
    store->SetInt("Level", 5);
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(Open()->GetInt("Level"), 5);
}

TEST_F(PrefsTest, BothCopiesDamagedStartsFromDefaultsAndLogs) {
    SaveTwoGenerations();
    WriteFile(path, "");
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
    // A folder where the temporary file should go makes the write fail.
    std::filesystem::create_directory(path + ".tmp");
    auto store = Open();
    store->SetInt("Level", 8);
    EXPECT_FALSE(store->Save());
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(log.Count({"prefs: cannot save"}), 1) << log.All();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store->GetInt("Level"), 8);

    std::filesystem::remove(path + ".tmp");
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(Open()->GetInt("Level"), 8);
}

TEST_F(PrefsTest, TextThatIsNotUtf8IsSavedWithoutFailing) {
    auto store = Open();
    store->SetString("Bad\xff", "caf\xe9");
    ASSERT_TRUE(store->Save());
    auto again = Open();
    EXPECT_EQ(again->loadedFrom(), PrefsSource::Main);
    EXPECT_EQ(again->GetString("Bad\xEF\xBF\xBD"), "caf\xEF\xBF\xBD");
}

TEST_F(PrefsTest, FacadeForwardsAndFlushesOnLifecycleEvents) {
    auto store = Open();
    Prefs::SetStore(store.get());
    Prefs::SetInt("Coins", 12);
    Prefs::SetString("Skin", "red");
    EXPECT_TRUE(Prefs::HasKey("Coins"));
    EXPECT_EQ(Prefs::GetInt("Coins"), 12);
    EXPECT_FALSE(std::filesystem::exists(path));  // not written through on each set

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
    Prefs::DeleteAll();
}

}  // namespace

TEST(PrefsPath, DefaultIsInTheUsersDataFolderAndAnalyticsSitBeside) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const std::string path = DefaultPrefsPath();
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path, (dir.path() / "Roundup" / "Roundup" / "prefs.json").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Roundup" / "Roundup"));
    EXPECT_EQ(PathBeside(path, "analytics.jsonl"), (dir.path() / "Roundup" / "Roundup" / "analytics.jsonl").string());
    EXPECT_EQ(PathBeside("prefs.json", "analytics.jsonl"), "analytics.jsonl");
}
