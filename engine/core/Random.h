#pragma once
#include <cstdint>

// A seedable generator of its own. Simulation that must replay the same at any frame
// rate (a walker's headings) keeps one, seeded once from the game's generator, so
// draws made by effects between its own cannot shift its sequence.
class RandomStream {
public:
    RandomStream() = default;  // a fixed start state, as if never seeded
    explicit RandomStream(uint64_t seed) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    int Range(int minInclusive, int maxExclusive);  // min when the range is empty
    float Range(float minInclusive, float maxInclusive);
    float Value();  // [0, 1]

private:
    uint32_t s_[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x12345678u};
};

// The game's one seedable generator (tests and replays fix the seed).
namespace Random {
void InitState(uint64_t seed);
uint64_t Seed();                 // seed of the last InitState
int Range(int minInclusive, int maxExclusive);  // min when the range is empty
float Range(float minInclusive, float maxInclusive);
float Value();                   // [0, 1]
uint32_t NextU32();
}  // namespace Random
