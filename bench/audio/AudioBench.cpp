#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Mixer.h"
#include "game/audio/SoundBank.h"

// One audio callback of the device as it is opened (512 stereo frames at 48 kHz, about
// 10.7 ms of sound) with 16 voices: the music loop and 15 effects at odd pitches, so
// every voice takes the interpolating path. "coreShare" is the time per callback over
// the 10.7 ms of sound it makes: the share of one core (0.01 is 1 %).
static void BM_MixerCallback16Voices(benchmark::State& state) {
    Mixer mixer(48000);
    auto music = SoundBank::Make(SoundBank::kMusic, 48000);
    auto effect = SoundBank::Make(SoundBank::kExplosion, 48000);
    mixer.Play(music, {AudioBus::Music, 0.5f, 1.0f, 0.0f, true});
    for (int i = 0; i < 15; ++i)
        mixer.Play(effect, {AudioBus::Effects, 0.3f, 0.8f + 0.05f * static_cast<float>(i), -0.5f + 0.07f * i, true});
    constexpr int kFrames = 512;
    std::vector<float> out(2 * kFrames);
    for (auto _ : state) {
        mixer.Mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = mixer.ActiveVoices();
    state.counters["coreShare"] = benchmark::Counter(kFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerCallback16Voices);

// Every sound of the game synthesised, as at start-up.
static void BM_SynthesiseSoundBank(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& name : SoundBank::Names()) benchmark::DoNotOptimize(SoundBank::Make(name, 48000));
}
BENCHMARK(BM_SynthesiseSoundBank)->Unit(benchmark::kMillisecond);
