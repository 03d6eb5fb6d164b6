// The engine's random source (the one generator behind GetRandomVar, so particle makers and qoRandom, and behind
// the list shuffle), and the seed a check program gives it and every other engine-owned random source.
#pragma once

#include <cstdint>
#include <random>

namespace NHelper {

// The engine's generator, seeded from the system's nondeterministic source on first use. Main thread only.
std::mt19937& RandomEngine();
// From now on every engine-owned random source draws the sequence of `seed`: the engine's generator and the C
// library's rand()/random() (Lua's math.random). Only the check program calls it, before each check, so that a check
// meets the same draws in every run; a player's game never does, and stays random.
void SeedRandomSources(uint32_t seed);

}  // namespace NHelper
