// The game's sounds as a run makes them: the sound lines of a scripted win on SDL's
// dummy driver, and the samples a capture writes through the disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/audio/Audio.h"
#include "game/audio/SoundBank.h"
#include "tests/game/GameFixture.h"
#include "game/npc/Npc.h"
#include "tests/rope_game/RopeGameFixture.h"
#include "engine/services/Application.h"
#include "game/shell/GameApp.h"

namespace {
// Sets an environment variable for the test's length.
struct ScopedEnv {
    // A copy, because the destructor needs the name again after the caller's string may be gone.
    std::string name;
    // The last argument of 1 makes setenv overwrite, so the test's value wins over one already in
    // the environment.
    ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

// Reads the file as raw floats in the machine's own byte order. The division rounds down, so a
// float only partly written at the end is dropped: 10 bytes give 2 floats. That matters when the
// file is read while a device is still writing to it.
std::vector<float> ReadFloats(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}
}  // namespace

// Builds each clip by name and judges its samples directly, with no device or mixer involved. The
// music has a lower limit on its length and the other clips an upper one.
TEST(SoundBank, EveryClipIsShortLoudEnoughAndInRange) {
    for (const std::string& name : SoundBank::Names()) {
        auto clip = SoundBank::Make(name, 48000);
        // Stops here on null, since the lines below dereference the clip.
        ASSERT_NE(clip, nullptr) << name;
        float peak = 0;
        for (float s : clip->samples) {
            // Checked for each sample because the peak would hide a NaN: comparing with NaN is
            // false, so std::max(peak, NaN) keeps the old peak.
            ASSERT_TRUE(std::isfinite(s)) << name;
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.05f) << name << " is too quiet to hear";
        EXPECT_LE(peak, 1.0f) << name << " clips";
        if (name == SoundBank::kMusic)
            EXPECT_GT(clip->duration(), 4.0) << "a loop shorter than a few bars repeats too plainly";
        else
            EXPECT_LT(clip->duration(), 1.5) << name << " lasts too long for an effect";
    }
    // An unknown name gives null, not a silent clip.
    EXPECT_EQ(SoundBank::Make("no such sound", 48000), nullptr);
}

// Runs the whole app headless from a script, then reads back the events file it wrote and checks
// the sound lines by name, time, bus and pitch.
TEST(GameSoundRun, AScriptedWinOnTheDummyDriverWritesItsSoundLines) {
    TempDir dir;
    LogCapture log;
    // Set before RunApp, because SDL looks at this variable when its audio starts.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AppOptions o;
    o.headless = true;
    o.seed = 5;
    o.prefsFile = dir.File("prefs.json");
    o.eventsFile = dir.File("events.jsonl");
    o.scriptFile = ROUNDUP_SOURCE_DIR "/docs/scripts/tutorial-win.json";
    auto game = CreateGameHooks(ROUNDUP_SOURCE_DIR "/content");
    // An ASSERT, since the rest of the test has nothing to read unless the run ended well.
    ASSERT_EQ(RunApp(o, *game), 0);
    Application::Reset();

    std::vector<nlohmann::json> sounds;
    // Stays -1 if no win screen line turns up, so the comparison with the jingle's time below then
    // fails.
    double winScreenAt = -1;
    std::ifstream in(o.eventsFile);
    // Each line is a JSON object of its own. A malformed line makes parse throw, which fails the
    // test.
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["type"] == "sound") sounds.push_back(j);
        if (j["type"] == "screen" && j["name"] == "win") winScreenAt = j["t"];
    }
    EXPECT_EQ(log.Count({"audio: dummy"}), 1) << log.All();
    // Finds the earliest sound line of that name, or null when there is none. The pointer leads
    // into the sounds vector, which must not grow while one is in use.
    auto first = [&](const std::string& name) -> const nlohmann::json* {
        for (const auto& s : sounds)
            if (s["name"] == name) return &s;
        return nullptr;
    };
    // The road of a winning loop, in order.
    double last = -1;
    // Compares first occurrences only, so a second press or a later coin does not upset the order.
    // Equal times pass, as two sounds may start in the same frame.
    for (const char* name : {"music", "press", "draw", "rope", "tighten", "capture", "coin", "win"}) {
        const nlohmann::json* s = first(name);
        ASSERT_NE(s, nullptr) << "no sound line for " << name;
        EXPECT_GE(s->at("t").get<double>(), last) << name << " came out of order";
        last = s->at("t").get<double>();
        // The std::string is needed: comparing two const char pointers would compare addresses,
        // not text.
        EXPECT_EQ(s->at("bus"), std::string(name) == "music" ? "music" : "effects");
    }
    // Exact equality is fair here, as both times are parsed from the log and the same digits give
    // the same double.
    EXPECT_EQ(first("win")->at("t").get<double>(), winScreenAt) << "the jingle plays with the win screen";
    // The drawing tick climbs with the length drawn.
    float prev = 0;
    int ticks = 0;
    for (const auto& s : sounds)
        if (s["name"] == "draw") {
            // Strictly greater, and over the whole run: two ticks of equal pitch fail, and so
            // would a second line that began again at a low pitch. With prev at 0, the first pitch
            // must be positive.
            EXPECT_GT(s["pitch"].get<float>(), prev);
            prev = s["pitch"].get<float>();
            ++ticks;
        }
    // Without a minimum, a single tick or none would pass the rising check.
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(first("lose"), nullptr);
}

// The capture is made directly (no drawing), so the only sound in the file is its pop.
TEST_F(GameFixture, ACaptureWritesAudibleSamplesThroughTheDiskDriver) {
    const std::string raw = dir.File("out.raw");
    // SDL's disk driver writes the mixed samples to the file named by SDL_DISKAUDIOFILE. Both
    // variables must be in place before OpenDevice.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw);
    CompleteTutorial();
    // Music would fill the stretch that has to be silent, so it is switched off before the level
    // starts.
    Prefs::SetInt("Music", 0);
    WriteLevel(0, LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
    LoadAndStart();
    std::vector<std::string> started;
    const int sink = Audio::AddSink([&](const SoundStarted& s) { started.push_back(s.name); });
    ASSERT_TRUE(Audio::OpenDevice()) << log.All();
    EXPECT_EQ(Audio::driver(), "disk");

    // The device writes in real time on its own, whatever the game's frames do, so the test has to
    // sleep to get some silence into the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Frame(3);
    // Taken before the capture, so the pop can only lie after this index.
    const size_t silentPart = ReadFloats(raw).size();
    // This second read may be longer than the first, as the device is still writing, but it too
    // holds only samples from before the capture.
    for (float s : ReadFloats(raw)) ASSERT_EQ(s, 0.0f) << "something played before the capture";

    Npc* npc = GameObject::Find("Prisoner 1")->GetComponent<Npc>();
    ASSERT_TRUE(npc->Dead(false));
    // Gives the device time to mix the pop and write it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    // Closed before the last read, so the file no longer grows while it is examined.
    Audio::CloseDevice(0.5);
    Audio::RemoveSink(sink);
    EXPECT_EQ(started, std::vector<std::string>{"capture"});

    const std::vector<float> all = ReadFloats(raw);
    // Guards the loop below, which would pass over nothing if no sample had been added.
    ASSERT_GT(all.size(), silentPart);
    float peak = 0;
    size_t loud = 0;
    for (size_t i = silentPart; i < all.size(); ++i) {
        peak = std::max(peak, std::abs(all[i]));
        // The comparison adds 0 or 1, so this counts samples above the threshold in both channels.
        loud += std::abs(all[i]) > 0.01f;
    }
    EXPECT_GT(peak, 0.2f);
    // Two channels of 48000 / 50 = 960 frames make 1920 samples, which is 20 ms at 48 kHz.
    EXPECT_GT(loud, 2u * 48000u / 50u) << "the pop lasts more than 20 ms";
}

// A run without a device synthesises nothing yet reports every sound. Once one opens the
// clips are made one at a time (a frame each in the app): an effect played before then
// is made at once, and a loop already playing on its silent stand-in comes first.
TEST_F(GameFixture, WithoutADeviceNoClipIsMadeUntilOneOpens) {
    // Audio is shared by the tests of one process, so a device or clips left by an earlier one
    // must go before clips are counted.
    Audio::CloseDevice();
    Audio::ClearClips();
    CompleteTutorial();
    WriteLevel(0, LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
    LoadAndStart();
    std::vector<std::string> started;
    const int sink = Audio::AddSink([&](const SoundStarted& s) { started.push_back(s.name); });
    ASSERT_TRUE(GameObject::Find("Prisoner 1")->GetComponent<Npc>()->Dead(false));
    Audio::RemoveSink(sink);
    EXPECT_EQ(started, std::vector<std::string>{"capture"});
    EXPECT_EQ(Audio::clipsMade(), 0);

    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(Audio::OpenDevice()) << log.All();
    EXPECT_EQ(Audio::clipsMade(), 0) << "opening the device makes nothing yet";
    // In order: bus, gain 0.5, pitch 1, pan 0 for the centre, and looping.
    const int music = Audio::Play(SoundBank::kMusic, VoiceParams{AudioBus::Music, 0.5f, 1.0f, 0.0f, true});
    ASSERT_NE(music, 0);
    EXPECT_EQ(Audio::clipsMade(), 0) << "the loop starts on its stand-in";
    ASSERT_NE(Audio::PlayEffect(SoundBank::kButton), 0);
    EXPECT_EQ(Audio::clipsMade(), 1) << "an effect is made when it plays";
    // Each call makes one clip. The music is waiting because it is playing, so it is expected
    // ahead of clips nobody has asked for.
    ASSERT_TRUE(Audio::MakePendingClip());
    ASSERT_NE(Audio::FindClip(SoundBank::kMusic), nullptr);
    EXPECT_GT(Audio::FindClip(SoundBank::kMusic)->duration(), 4.0) << "the playing loop is made first";
    EXPECT_EQ(Audio::clipsMade(), 2);
    EXPECT_TRUE(Audio::mixer().IsPlaying(music)) << "the same voice plays on";
    // Starts at 2 for the button and the music already made. Ending at the number of names shows
    // that no clip is left out or made twice.
    int made = 2;
    while (Audio::MakePendingClip()) ++made;
    EXPECT_EQ(made, static_cast<int>(SoundBank::Names().size()));
    EXPECT_EQ(Audio::clipsMade(), made);
    auto clip = Audio::FindClip(SoundBank::kCapture);
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->duration(), 0.1) << "the real pop, not the silent stand-in";
    Audio::Stop(music);
    Audio::CloseDevice();
}

namespace {
// The two moments no game event announces, each from a real loop.
struct LoopSoundCase {
    // Becomes the test's name suffix, so it must be plain letters and digits.
    const char* name;
    std::vector<std::string> npcs, obstacles;
    // Pasted as it stands into the script's JSON array, so the quotes and commas belong to the
    // text.
    const char* around;
    const char* expected;
    const char* absent;
};

// RopeGameTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class LoopSoundTest : public RopeGameTest, public ::testing::WithParamInterface<LoopSoundCase> {};

TEST_P(LoopSoundTest, TheLoopsOutcomeHasItsSound) {
    const LoopSoundCase& c = GetParam();
    LoadLevel(c.npcs, c.obstacles);
    std::vector<std::string> started;
    const int sink = Audio::AddSink([&](const SoundStarted& s) { started.push_back(s.name); });
    // The circle is drawn from 0.05 to 0.85, and the 3.5 leaves time for its outcome to play.
    PlayScript(std::string("{\"steps\": [{\"at\": 0.05, \"circle\": {\"around\": [") + c.around +
                   "], \"radius\": 2.0}, \"duration\": 0.8}]}",
               3.5f);
    Audio::RemoveSink(sink);
    auto count = [&](const char* n) { return std::count(started.begin(), started.end(), std::string(n)); };
    EXPECT_EQ(count(c.expected), 1) << log.All();
    EXPECT_EQ(count(c.absent), 0);
    EXPECT_EQ(count("rope"), 1);
}

// The police case fixes its figures with speed 0. Its third prisoner at (4, -5) is about 8 units
// from the middle of the pair at (0, 2), far outside a loop of radius 2. In the barrel case the
// prisoner is over 9 units away.
INSTANTIATE_TEST_SUITE_P(
    Outcome, LoopSoundTest,
    ::testing::Values(LoopSoundCase{"PoliceCancel",
                                    {Placed("Prisoner", -0.6f, 2, "\"speed\": 0"), Placed("Police", 0.6f, 2, "\"speed\": 0"),
                                     Placed("Prisoner", 4, -5, "\"speed\": 0")},
                                    {},
                                    "\"Prisoner 1\", \"Police 1\"",
                                    "police",
                                    "capture"},
                      LoopSoundCase{"HazardExplosion",
                                    {Placed("Prisoner", 4, -6)},
                                    {Placed("Barrel", -1, 2)},
                                    "\"Barrel 1\"",
                                    "explosion",
                                    "police"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
