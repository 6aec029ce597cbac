/*
 * Checks the mixer's arithmetic with no audio device, by playing clips of one constant value and
 * pulling frames out by hand. With such clips the expected output follows directly from gain,
 * pitch, ducking and bus level. The tests move time on by asking for frames, and the ids returned
 * by Play are used to query, stop or refill a voice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/Mixer.h"

namespace {
// The default rate equals that of the mixers here, so at pitch 1 one clip frame fills one output
// frame. Zero frames give an empty clip.
std::shared_ptr<AudioClip> Constant(float value, int frames, int rate = 48000) {
    auto c = std::make_shared<AudioClip>();
    c->samples.assign(static_cast<size_t>(frames), value);
    c->sampleRate = rate;
    return c;
}

// The output is interleaved stereo: frame i has its left sample at 2i and its right at 2i + 1.
std::vector<float> Mix(Mixer& m, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    m.Mix(out.data(), frames);
    return out;
}

// The start is a sample index, so callers double their frame number.
float Peak(const std::vector<float>& v, size_t from = 0) {
    float p = 0;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::abs(v[i]));
    return p;
}
}  // namespace

TEST(Mixer, AVoicePlaysCentredAtItsGainAndEndsWithItsClip) {
    Mixer m(48000);
    const int id = m.Play(Constant(0.5f, 100), {AudioBus::Effects, 0.5f});
    ASSERT_NE(id, 0);
    auto out = Mix(m, 200);
    // Constant-power pan: both sides at gain, the clip's 100 frames and then silence.
    EXPECT_NEAR(out[2 * 50], 0.25f, 1e-3f);
    EXPECT_NEAR(out[2 * 50 + 1], 0.25f, 1e-3f);
    EXPECT_EQ(Peak(out, 2 * 101), 0.0f);
    EXPECT_FALSE(m.IsPlaying(id));
    EXPECT_EQ(m.Play(Constant(0.5f, 0), {}), 0) << "an empty clip gets no voice";
}

TEST(Mixer, PitchAndLoopChangeHowFarAClipRuns) {
    Mixer m(48000);
    // Pitch 2 steps through two clip frames per output frame, so the clip is over after 50 of the
    // 60 mixed.
    const int fast = m.Play(Constant(0.5f, 100), {AudioBus::Effects, 1, 2.0f});
    auto out = Mix(m, 60);
    EXPECT_FALSE(m.IsPlaying(fast)) << "an octave up, 100 frames last 50";
    EXPECT_EQ(out[2 * 55], 0.0f);
    const int loop = m.Play(Constant(0.5f, 100), {AudioBus::Music, 1, 1, 0, true});
    // Ten times the clip's length, so only a looping voice can still be playing.
    Mix(m, 1000);
    EXPECT_TRUE(m.IsPlaying(loop));
    m.Stop(loop);
    EXPECT_FALSE(m.IsPlaying(loop));
}

TEST(Mixer, ALoopTakesNewSamplesFromTheirStartAndAnEndedVoiceNone) {
    Mixer m(48000);
    const int loop = m.Play(Constant(0.0f, 1), {AudioBus::Music, 1, 1, 0, true});
    EXPECT_EQ(Peak(Mix(m, 100)), 0.0f);
    ASSERT_TRUE(m.Replace(loop, Constant(0.5f, 50)));
    auto out = Mix(m, 200);
    EXPECT_GT(out[0], 0.3f) << "the new samples from their first frame";
    // Frame 150 is three lengths into the 50-frame clip.
    EXPECT_GT(out[2 * 150], 0.3f) << "and still looping";
    EXPECT_FALSE(m.Replace(loop, Constant(0.5f, 0))) << "no empty clip";
    const int effect = m.Play(Constant(0.5f, 10), {});
    Mix(m, 20);
    EXPECT_FALSE(m.Replace(effect, Constant(0.5f, 10))) << "an ended voice does not come back";
}

TEST(Mixer, ABusSwitchedOffGlidesToSilenceAndMusicDucksUnderEffects) {
    Mixer m(48000);
    m.SetDucking(0.4f, 0.005f, 0.05f);
    m.Play(Constant(0.5f, 48000), {AudioBus::Music, 1, 1, 0, true});
    auto alone = Mix(m, 480);
    EXPECT_NEAR(alone.back(), 0.5f, 1e-3f);
    // An effect of value 0 adds nothing itself, so what is heard is the ducked music.
    const int fx = m.Play(Constant(0.0f, 48000), {AudioBus::Effects});
    // 2400 frames are 50 ms, ten times the 5 ms attack, so the duck has settled at 0.5 x 0.4 =
    // 0.2.
    auto ducked = Mix(m, 2400);
    EXPECT_NEAR(ducked.back(), 0.5f * 0.4f, 5e-3f);
    m.Stop(fx);
    Mix(m, 48000 / 2);  // ten release times
    auto back = Mix(m, 10);
    EXPECT_NEAR(back.back(), 0.5f, 5e-3f);

    m.SetBusGain(AudioBus::Music, 0);
    auto first = Mix(m, 1);
    EXPECT_GT(first[0], 0.4f) << "the gain glides, it does not jump";
    Mix(m, 4800);
    EXPECT_LT(Peak(Mix(m, 100)), 1e-4f);
}

TEST(Mixer, AFullMixerDropsItsOldestEffectButNeverTheMusic) {
    Mixer m(48000);
    const int music = m.Play(Constant(0.1f, 1000), {AudioBus::Music, 1, 1, 0, true});
    std::vector<int> ids;
    // With the music this fills every voice, so the next Play has to push one out.
    for (int i = 0; i < Mixer::kMaxVoices - 1; ++i) ids.push_back(m.Play(Constant(0.0f, 1000), {}));
    EXPECT_EQ(m.ActiveVoices(), Mixer::kMaxVoices);
    const int extra = m.Play(Constant(0.0f, 1000), {});
    EXPECT_NE(extra, 0);
    EXPECT_FALSE(m.IsPlaying(ids.front())) << "the oldest effect gave way";
    EXPECT_TRUE(m.IsPlaying(ids[1]));
    EXPECT_TRUE(m.IsPlaying(music));
    // Loud voices together stay inside the sample range.
    Mixer loud(48000);
    // Eight voices at full level would add up to 8 if the mixer did not hold the sum down.
    for (int i = 0; i < 8; ++i) loud.Play(Constant(1.0f, 100), {});
    EXPECT_LE(Peak(Mix(loud, 50)), 1.0f);
}
