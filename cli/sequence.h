// Where the two tables start: from a seed, or from the clock. The walk itself and its
// arithmetic are the names library's (walk.h).
#pragma once

#include "walk.h"

#include <cstdint>

namespace hg::cli {

using names::NextPosition;
using names::RecordAt;
using names::RepeatFreeRuns;
using names::TRepeatFreeRuns;
using names::TSplitMix64;
using names::TStart;

// Uniform in [0, n) for n >= 1 (the last partial block of 2^64 is redrawn); 0 for n <= 0.
std::int32_t Below(TSplitMix64& random, std::int32_t n) noexcept;

// The start records for a seed: the first draw places the surname table, the second the
// given-name table, as the window draws them.
TStart StartFromSeed(std::uint64_t seed, std::int32_t surnames, std::int32_t givenNames) noexcept;

// A seed from the clock, for runs without --seed or --start.
std::uint64_t ClockSeed() noexcept;

} // namespace hg::cli
