/*
 * Drives an event stream through its own calls and through the log, analytics and haptics
 * services, then reads the file back and compares it line by line. An open stream also receives
 * what those services emit, so the order of calls in a test decides the order and number of lines.
 * The time and frame on a line come from the latest SetClock call. The other tests cover a file
 * that cannot be created and a device that refuses writes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/headless/EventStream.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

// A newline at the end adds no empty element, so the size equals the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EventStream, EveryLineIsJsonWithTimeFrameAndType) {
    TempDir dir;
    LogCapture quiet;
    const std::string path = dir.File("events.jsonl");
    std::string error;
    auto stream = EventStream::Open(path, &error);
    ASSERT_TRUE(stream) << error;

    stream->SetClock(0.0, 0);
    stream->Scene("Gameplay", 1, "Levels/Level 3");
    stream->SetClock(1.0 / 60.0, 1);
    Log::Info("hello \"world\"\n\x01 and caf\xe9");  // not UTF-8, control bytes
    Analytics::LevelStarted(3);
    Haptics::Success();
    stream->GameEvent("OnPrisonerCaptured", "Prisoner 2");
    stream->GameEvent("OnLevelWin");
    stream->SetClock(2.5, 150);
    stream->Coins(120, 20, 40);
    stream->Screen("win", 3, 120);
    stream->State({{"scene", "Gameplay"}, {"coins", 120}, {"type", "ignored"}, {"npcs", nlohmann::json::array()}});

    // Written through already, while the stream is still open.
    auto lines = Lines(ReadFile(path));
    // The nine calls above give ten lines because the haptic pulse writes two. This must be an
    // ASSERT, since indices 0 to 9 are read below.
    ASSERT_EQ(lines.size(), 10u) << ReadFile(path);
    EXPECT_EQ(stream->linesWritten(), 10u);
    std::vector<nlohmann::json> parsed;
    for (auto& line : lines) {
        SCOPED_TRACE(line);
        nlohmann::json j = nlohmann::json::parse(line);  // throws (fails) if not JSON
        ASSERT_TRUE(j.is_object());
        EXPECT_TRUE(j["t"].is_number());
        EXPECT_TRUE(j["frame"].is_number_unsigned());
        EXPECT_TRUE(j["type"].is_string());
        // Checked on the raw text, because a parsed object no longer shows the order its fields
        // were written in.
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u);  // t, frame, type lead every line
        parsed.push_back(j);
    }
    EXPECT_EQ(parsed[0], nlohmann::json::parse(
                             R"({"t":0.0,"frame":0,"type":"scene","name":"Gameplay","buildIndex":1,"template":"Levels/Level 3"})"));
    EXPECT_EQ(parsed[1]["type"], "log");
    EXPECT_EQ(parsed[1]["level"], "info");
    // The lone byte 0xE9 comes back as U+FFFD (EF BF BD), while the newline and 0x01 survive as
    // JSON escapes.
    EXPECT_EQ(parsed[1]["text"], "hello \"world\"\n\x01 and caf\xEF\xBF\xBD");
    EXPECT_EQ(parsed[1]["frame"], 1);
    // Times carry six decimals: 1/60 is written as 0.016667, about 3.3e-7 off, hence the
    // tolerance.
    EXPECT_NEAR(parsed[1]["t"].get<double>(), 1.0 / 60.0, 1e-6);
    EXPECT_EQ(parsed[2], nlohmann::json::parse(R"({"t":0.016667,"frame":1,"type":"analytics","name":"level_started","level":3})"));
    // The log back-end's line comes first, then the pulse itself.
    EXPECT_EQ(parsed[3]["text"], "haptic: success");
    EXPECT_EQ(parsed[4]["type"], "haptic");
    EXPECT_EQ(parsed[4]["kind"], "success");
    EXPECT_EQ(parsed[5]["npc"], "Prisoner 2");
    EXPECT_FALSE(parsed[6].contains("npc"));
    EXPECT_EQ(parsed[7], nlohmann::json::parse(
                             R"({"t":2.5,"frame":150,"type":"coins","balance":120,"delta":20,"earnedThisLevel":40})"));
    EXPECT_EQ(parsed[8], nlohmann::json::parse(R"({"t":2.5,"frame":150,"type":"screen","name":"win","level":3,"coins":120})"));
    EXPECT_EQ(parsed[9]["type"], "state");  // a field named "type" cannot override the line's
    EXPECT_EQ(parsed[9]["coins"], 120);
    EXPECT_TRUE(parsed[9]["npcs"].is_array());

    // Gone streams are no longer sinks.
    stream.reset();
    Log::Info("after");
    Analytics::LevelFailed(3);
    EXPECT_EQ(Lines(ReadFile(path)).size(), 10u);
}

TEST(EventStream, OpenFailureIsReported) {
    TempDir dir;
    std::string error;
    auto stream = EventStream::Open(dir.File("missing/events.jsonl"), &error);
    EXPECT_FALSE(stream);
    EXPECT_NE(error.find("missing/events.jsonl: cannot create"), std::string::npos) << error;
}

TEST(EventStream, WriteFailureIsLoggedOnceAndNeverLoops) {
    // Opening /dev/full succeeds; the failure comes only with the writes.
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    LogCapture log;
    {
        // The stream also listens to the log, so the report of its own write failure could feed
        // straight back into it.
        EventStream stream(full, true);
        stream.GameEvent("A");
        stream.GameEvent("B");
        EXPECT_TRUE(stream.failed());
        EXPECT_EQ(stream.linesWritten(), 0u);
    }
    EXPECT_EQ(log.Count({"event stream: write failed"}), 1) << log.All();
}

}  // namespace
