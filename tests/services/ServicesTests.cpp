#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/services/Analytics.h"
#include "engine/services/Application.h"
#include "engine/services/Haptics.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

struct ApplicationTest : ::testing::Test {
    LogCapture log;
    std::vector<std::string> opened;
    void SetUp() override {
        Application::Reset();
        Application::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { Application::Reset(); }
};

TEST_F(ApplicationTest, OpenURLOnlyHandsOnWellFormedWebLinks) {
    const char* accepted[] = {
        "https://example.com",
        "http://example.com/",
        "HTTPS://Example.COM/store?id=42&ref=game#top",
        "HtTp://a.b-c.example:8080/path/%E2%82%AC;x=1",
        "https://[::1]:443/",
        "https://127.0.0.1/a_b~c",
    };
    for (const char* url : accepted) {
        SCOPED_TRACE(url);
        opened.clear();
        EXPECT_TRUE(Application::OpenURL(url));
        EXPECT_EQ(opened, std::vector<std::string>{url});
    }

    const std::string refused[] = {
        "",
        "example.com",
        "ftp://example.com/file",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:someone@example.com",
        "httpx://example.com",
        "http:/example.com",
        "https://",
        "https:///path",
        "https://user:pass@example.com/",
        "https://example.com@evil.example/",
        "https://exa mple.com",
        "https://example.com/ path",
        "https://example.com/\tx",
        std::string("https://example.com/\nSet-Cookie: x"),
        std::string("https://example.com/\0x", 22),
        "https://example.com/caf\xc3\xa9",
        "https://example..com/",
        "https://-example.com/",
        "https://example.com:/",
        "https://example.com:0/",
        "https://example.com:65536/",
        "https://example.com:80a/",
        "https://example.com/%zz",
        "https://example.com/%4",
        "https://example.com/a\\b",
        "https://example.com/<script>",
        "https://example.com/#a#b",
        "https://[::1/",
        "https://" + std::string(5000, 'a') + ".com/",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        opened.clear();
        log.lines.clear();
        EXPECT_FALSE(Application::OpenURL(url));
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(log.Count({"refused"}), 1) << log.All();
        // Log lines never carry the raw control bytes of a hostile link.
        for (char c : log.lines[0].text) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
}

TEST_F(ApplicationTest, SettingsAreClampedToTheirRanges) {
    EXPECT_EQ(Application::QualityNames(), (std::vector<std::string>{"Low", "Medium", "High", "Ultra"}));
    EXPECT_EQ(Application::qualityName(), "High");
    Application::SetQualityLevel(0);
    EXPECT_EQ(Application::qualityName(), "Low");
    Application::SetQualityLevel(9);
    EXPECT_EQ(Application::qualityLevel(), 3);
    Application::SetQualityLevel(-1);
    EXPECT_EQ(Application::qualityLevel(), 0);
    EXPECT_EQ(log.Count({"quality level", "clamped"}), 2);
    EXPECT_TRUE(Application::SetQualityLevel(std::string("medium")));
    EXPECT_EQ(Application::qualityLevel(), 1);
    EXPECT_FALSE(Application::SetQualityLevel(std::string("Epic")));
    EXPECT_EQ(Application::qualityLevel(), 1);

    EXPECT_EQ(Application::targetFrameRate(), -1);
    Application::SetTargetFrameRate(60);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    Application::SetTargetFrameRate(0);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    Application::SetTargetFrameRate(100000);
    EXPECT_EQ(Application::targetFrameRate(), 1000);
    Application::SetVSyncCount(7);
    EXPECT_EQ(Application::vSyncCount(), 4);
    Application::SetVSyncCount(-2);
    EXPECT_EQ(Application::vSyncCount(), 0);

    EXPECT_FALSE(Application::quitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    Application::CancelQuit();
    EXPECT_FALSE(Application::quitRequested());
}

TEST_F(ApplicationTest, LifecycleHooksRunUntilRemoved) {
    std::vector<AppLifecycle> seen;
    int id = Application::AddLifecycleHook([&](AppLifecycle e) { seen.push_back(e); });
    Application::NotifyLifecycle(AppLifecycle::FocusLost);
    Application::NotifyLifecycle(AppLifecycle::Quitting);
    Application::RemoveLifecycleHook(id);
    Application::NotifyLifecycle(AppLifecycle::Background);
    EXPECT_EQ(seen, (std::vector<AppLifecycle>{AppLifecycle::FocusLost, AppLifecycle::Quitting}));
}

TEST(AnalyticsTest, CallsAreJournaledAndForwarded) {
    TempDir dir;
    LogCapture log;
    FileJournal journal(PathBeside(dir.File("prefs.json"), "analytics.jsonl"));
    EXPECT_EQ(journal.path(), dir.File("analytics.jsonl"));
    Analytics::SetJournal(&journal);
    std::vector<std::pair<std::string, int>> seen;
    int id = Analytics::AddSink([&](const std::string& name, int level) { seen.emplace_back(name, level); });

    Analytics::LevelStarted(3);
    Analytics::LevelFailed(3);
    Analytics::LevelCompleted(4);

    std::vector<std::pair<std::string, int>> expected = {{"level_started", 3}, {"level_failed", 3}, {"level_completed", 4}};
    EXPECT_EQ(seen, expected);
    std::istringstream lines(ReadFile(journal.path()));
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(n, expected.size());
        auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["name"], expected[n].first);
        EXPECT_EQ(j["level"], expected[n].second);
        EXPECT_TRUE(j["time"].is_number_integer());
        ++n;
    }
    EXPECT_EQ(n, expected.size());

    // A journal that cannot be written is reported once; the sinks still hear everything.
    FileJournal broken(dir.File("no-such-folder/analytics.jsonl"));
    Analytics::SetJournal(&broken);
    Analytics::LevelStarted(5);
    Analytics::LevelStarted(6);
    EXPECT_EQ(log.Count({"analytics:", "no-such-folder"}), 1) << log.All();
    EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"level_started", 6}));

    Analytics::SetJournal(nullptr);
    Analytics::RemoveSink(id);
}

TEST(HapticsTest, PulsesGoToTheBackendAndSinks) {
    LogCapture log;
    std::vector<std::string> seen;
    int id = Haptics::AddSink([&](HapticKind k) { seen.push_back(HapticKindName(k)); });

    Haptics::Light();
    Haptics::Success();
    EXPECT_EQ(log.Count({"haptic: light"}), 1);
    EXPECT_EQ(log.Count({"haptic: success"}), 1);

    struct Recording : HapticBackend {
        std::vector<HapticKind> played;
        void Play(HapticKind k) override { played.push_back(k); }
        const char* Name() const override { return "recording"; }
    } recording;
    Haptics::SetBackend(&recording);
    Haptics::Heavy();
    Haptics::Failure();
    Haptics::SetEnabled(false);
    Haptics::Medium();
    Haptics::SetEnabled(true);
    Haptics::SetBackend(nullptr);
    EXPECT_EQ(recording.played, (std::vector<HapticKind>{HapticKind::Heavy, HapticKind::Failure}));
    EXPECT_EQ(seen, (std::vector<std::string>{"light", "success", "heavy", "failure"}));
    EXPECT_STREQ(Haptics::backend().Name(), "log");
    Haptics::RemoveSink(id);
}

TEST(LogTest, SinksGetEveryLineAndALineLoggedFromASinkCannotLoop) {
    LogCapture log;
    int calls = 0;
    int id = Log::AddSink([&](LogLevel, const std::string&) {
        ++calls;
        Log::Warn("from inside a sink");  // reaches stderr only
    });
    Log::Info("one");
    Log::Error("two");
    Log::RemoveSink(id);
    Log::Info("three");
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[1].level, LogLevel::Error);
    EXPECT_EQ(log.lines[2].text, "three");
}

}  // namespace
