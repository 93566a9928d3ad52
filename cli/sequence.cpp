/*
 * Draws the surname and given-name start records, in that order, from one seeded generator, and
 * makes a seed from the clock.
 */
#include "sequence.h"

#include <chrono>

namespace hg::cli {

std::int32_t Below(TSplitMix64& random, std::int32_t n) noexcept
{
    // For n <= 0 no value is drawn, so with an empty surname table the given-name table takes the
    // first draw.
    return n <= 0 ? 0 : static_cast<std::int32_t>(names::BelowDiscardingTop(random, static_cast<std::uint64_t>(n)));
}

TStart StartFromSeed(std::uint64_t seed, std::int32_t surnames, std::int32_t givenNames) noexcept
{
    TSplitMix64 random(seed);
    TStart start;
    start.surname = Below(random, surnames);
    start.givenName = Below(random, givenNames);
    return start;
}

std::uint64_t ClockSeed() noexcept
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
           (static_cast<std::uint64_t>(steady.count()) << 17);
}

} // namespace hg::cli
