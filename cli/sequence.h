// Where the two tables start and what the pairing of their records gives.
//
// A table of n records read with the window's wrap rule passes through n + 1 positions: records
// 0 .. n-1, then the last record once more (the step that finds the end), then record 0 again.
// Position p uses record min(p, n - 1). Both tables move one position per name.
#pragma once

#include <cstdint>

namespace hg::cli {

// splitmix64 (Steele, Lea, Flood 2014): the generator behind --seed. Its output is fixed by
// its definition, so a seed gives the same start records on every machine and library.
class TSplitMix64 {
public:
    explicit TSplitMix64(std::uint64_t seed) noexcept : state_(seed) {}
    std::uint64_t Next() noexcept;
    // Uniform in [0, n) for n >= 1 by rejection (the last partial block of 2^64 is redrawn); 0 for n <= 0.
    std::int32_t Below(std::int32_t n) noexcept;

private:
    std::uint64_t state_;
};

struct TStart {
    std::int32_t surname = 0;
    std::int32_t givenName = 0;
};

// The start records for a seed: the first draw places the surname table, the second the
// given-name table, as the window draws them.
TStart StartFromSeed(std::uint64_t seed, std::int32_t surnames, std::int32_t givenNames) noexcept;

// A seed from the clock, for runs without --seed or --start.
std::uint64_t ClockSeed() noexcept;

// The position after `p` in a table of `count` records (positions 0 .. count).
inline std::int32_t NextPosition(std::int32_t p, std::int32_t count) noexcept { return p == count ? 0 : p + 1; }
inline std::int32_t RecordAt(std::int32_t p, std::int32_t count) noexcept { return p < count ? p : count - 1; }

struct TRepeatFreeRuns {
    std::uint64_t period = 0;   // lcm(S + 1, G + 1): the pairs repeat all at once after this many names
    std::uint64_t longest = 0;  // the longest run without a repeated name, from the best start
    std::uint64_t shortest = 0; // the same from the worst start
    std::uint64_t fromStart = 0; // from the given start, if one was given
};

// Exact for surname and given-name tables of S, G >= 1 records and starts on records 0..S-1, 0..G-1.
// With `exceptBothLast` the one name made of both tables' last records does not count as a
// repeat: it comes twice in a row whenever both tables wrap together, whatever the sizes.
TRepeatFreeRuns RepeatFreeRuns(std::int32_t surnames, std::int32_t givenNames, const TStart* start = nullptr,
                               bool exceptBothLast = false);

} // namespace hg::cli
