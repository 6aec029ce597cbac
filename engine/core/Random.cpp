/*
 * Expands a 64-bit seed into four state words, which each draw advances by one step, so equal
 * seeds and equal call order repeat a sequence. Value and both Range overloads cost one NextU32,
 * except an empty integer range, which costs none. The Random functions share one stream, so an
 * added call shifts later results.
 */
#include "engine/core/Random.h"

namespace {
// xoshiro128** seeded through splitmix64: fast, well distributed, repeatable.
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
RandomStream global;
uint64_t lastSeed = 0;
}  // namespace

void RandomStream::Seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
    // An all-zero state would stay zero through every xor, shift and rotate.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t RandomStream::NextU32() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    // Taken before s_[1] changes below.
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

int RandomStream::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Scales the draw into [0, span): lo -2, hi 3 and draw 0x80000000 give 2, so 0.
    return static_cast<int>(lo + static_cast<int64_t>((static_cast<uint64_t>(NextU32()) * span) >> 32));
}
// 24 bits fit a float exactly; the largest gives 1.
float RandomStream::Value() { return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1); }
float RandomStream::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

namespace Random {
void InitState(uint64_t seed) {
    lastSeed = seed;
    global.Seed(seed);
}
uint64_t Seed() { return lastSeed; }
uint32_t NextU32() { return global.NextU32(); }
int Range(int lo, int hi) { return global.Range(lo, hi); }
float Value() { return global.Value(); }
float Range(float lo, float hi) { return global.Range(lo, hi); }
}  // namespace Random
