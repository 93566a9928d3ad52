// The walk through the two name tables and the arithmetic behind it: splitmix64, the modular
// inverse, and how long a run goes without a repeated name. No Qt; korokoro and the table
// builder share it.
//
// A table of n records read with the window's wrap rule passes through n + 1 positions: records
// 0 .. n-1, then the last record once more (the step that finds the end), then record 0 again.
// Position p uses record min(p, n - 1). Both tables move one position per name.
#pragma once

#include <cstdint>
#include <optional>

namespace hg::names {

// splitmix64 (Steele, Lea, Flood 2014). Its output is fixed by its definition, so a seed gives
// the same numbers on every machine and library. Output k (from 0) depends on seed + (k + 1)
// times its increment only, so a generator can jump ahead in constant time.
class TSplitMix64 {
public:
    static constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15ull;
    explicit TSplitMix64(std::uint64_t seed) noexcept : state_(seed) {}
    std::uint64_t Next() noexcept { return Mix(state_ += kIncrement); }
    // As if Next() had been called `outputs` times.
    void Skip(std::uint64_t outputs) noexcept { state_ += outputs * kIncrement; }
    static std::uint64_t Mix(std::uint64_t z) noexcept
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// Uniform draws in [0, bound), bound >= 1, by rejection. The two rules discard different ends
// of the 64-bit range; each user keeps its own, so that its output never changes:
// korokoro's --seed redraws x >= 2^64-1 - (2^64-1) mod bound and takes x mod bound;
std::uint64_t BelowDiscardingTop(TSplitMix64& random, std::uint64_t bound) noexcept;
// the table builder's shuffle redraws x < 2^64 mod bound and takes x mod bound.
std::uint64_t BelowDiscardingBottom(TSplitMix64& random, std::uint64_t bound) noexcept;

// a^-1 mod `mod` for gcd(a, mod) = 1 (0 when mod is 1).
std::uint64_t InverseMod(std::uint64_t a, std::uint64_t mod) noexcept;

// The position after `p` in a table of `count` records (positions 0 .. count).
inline std::int32_t NextPosition(std::int32_t p, std::int32_t count) noexcept { return p == count ? 0 : p + 1; }
inline std::int32_t RecordAt(std::int32_t p, std::int32_t count) noexcept { return p < count ? p : count - 1; }
// The position `steps` names after `p` in a table of `count` records.
inline std::int32_t PositionAfter(std::int32_t p, std::uint64_t steps, std::int32_t count) noexcept
{
    const std::uint64_t positions = static_cast<std::uint64_t>(count) + 1;
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(p) + steps % positions) % positions);
}

struct TStart {
    std::int32_t surname = 0;   // a position, 0 .. S
    std::int32_t givenName = 0; // 0 .. G
};

struct TRepeatFreeRuns {
    std::uint64_t period = 0;    // lcm(S + 1, G + 1): the pairs repeat all at once after this many names
    std::uint64_t longest = 0;   // the longest run without a repeated name, from the best start
    std::uint64_t shortest = 0;  // the same from the worst start
    std::uint64_t fromStart = 0; // from the given start, if one was given
};

// Exact for surname and given-name tables of S, G >= 1 records; longest and shortest over starts
// on records 0..S-1, 0..G-1, fromStart for any start position. With `exceptBothLast` the one name
// made of both tables' last records does not count as a repeat: it comes twice in a row whenever
// both tables wrap together, whatever the sizes.
TRepeatFreeRuns RepeatFreeRuns(std::int32_t surnames, std::int32_t givenNames, const TStart* start = nullptr,
                               bool exceptBothLast = false);

// For S + 1 and G + 1 coprime: the period P = (S + 1)(G + 1) and the d in [1, P) with
// d = 1 (mod S + 1), d = 0 (mod G + 1). A name with one table's last record comes back after
// d or P - d names (surname last) or after d - 1 or P + 1 - d names (given name last); every
// other name, except the one of both last records, only after P. Nothing when not coprime.
struct TCoprimeRepeat {
    std::uint64_t period, d;
};
std::optional<TCoprimeRepeat> CoprimeRepeat(std::uint64_t surnames, std::uint64_t givenNames) noexcept;

} // namespace hg::names
