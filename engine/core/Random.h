#pragma once
#include <cstdint>

// The game's one seedable generator (tests and replays fix the seed).
namespace Random {
void InitState(uint64_t seed);
uint64_t Seed();                 // seed of the last InitState
int Range(int minInclusive, int maxExclusive);  // min when the range is empty
float Range(float minInclusive, float maxInclusive);
float Value();                   // [0, 1]
uint32_t NextU32();
}  // namespace Random
