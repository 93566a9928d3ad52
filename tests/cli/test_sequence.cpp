#include "sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

using namespace hg::cli;

namespace {

// Names until the first repeat, by walking the wrap rule itself.
std::uint64_t WalkUntilRepeat(std::int32_t S, std::int32_t G, std::int32_t x, std::int32_t y)
{
    std::set<std::pair<int, int>> seen;
    for (std::uint64_t i = 0;; ++i) {
        if (!seen.insert({RecordAt(x, S), RecordAt(y, G)}).second)
            return i;
        x = NextPosition(x, S);
        y = NextPosition(y, G);
    }
}

TEST(RepeatFreeRuns, MatchTheWalkForEverySmallTableAndStart)
{
    for (std::int32_t S = 1; S <= 9; ++S) {
        for (std::int32_t G = 1; G <= 9; ++G) {
            std::uint64_t longest = 0, shortest = UINT64_MAX;
            for (std::int32_t x = 0; x < S; ++x) {
                for (std::int32_t y = 0; y < G; ++y) {
                    const std::uint64_t walked = WalkUntilRepeat(S, G, x, y);
                    longest = std::max(longest, walked);
                    shortest = std::min(shortest, walked);
                    const TStart start{x, y};
                    ASSERT_EQ(RepeatFreeRuns(S, G, &start).fromStart, walked) << S << "x" << G << " from " << x << "," << y;
                }
            }
            const TRepeatFreeRuns runs = RepeatFreeRuns(S, G);
            EXPECT_EQ(runs.period, std::uint64_t(S + 1) * (G + 1) / std::gcd(S + 1, G + 1)) << S << "x" << G;
            EXPECT_EQ(runs.longest, longest) << S << "x" << G;
            EXPECT_EQ(runs.shortest, shortest) << S << "x" << G;
        }
    }
}

TEST(RepeatFreeRuns, LargerCoprimeAndSharedFactorSizes)
{
    for (const auto& [S, G] : {std::pair{40, 29}, std::pair{35, 27}, std::pair{63, 31}, std::pair{50, 50}}) {
        std::uint64_t longest = 0, shortest = UINT64_MAX;
        for (std::int32_t x = 0; x < S; x += 3)
            for (std::int32_t y = 0; y < G; y += 2) {
                const std::uint64_t walked = WalkUntilRepeat(S, G, x, y);
                const TStart start{x, y};
                ASSERT_EQ(RepeatFreeRuns(S, G, &start).fromStart, walked) << S << "x" << G << " from " << x << "," << y;
                longest = std::max(longest, walked);
                shortest = std::min(shortest, walked);
            }
        const TRepeatFreeRuns runs = RepeatFreeRuns(S, G);
        EXPECT_GE(runs.longest, longest);
        EXPECT_LE(runs.shortest, shortest);
    }
}

TEST(Seed, FixedByDefinition)
{
    // splitmix64's first outputs for seed 0 and 1234567 (published reference values).
    TSplitMix64 zero(0);
    EXPECT_EQ(zero.Next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(zero.Next(), 0x6E789E6AA1B965F4ull);
    TSplitMix64 reference(1234567);
    EXPECT_EQ(reference.Next(), 6457827717110365317ull);
    EXPECT_EQ(reference.Next(), 3203168211198807973ull);

    // The start of the shipped tables' sizes for a fixed seed, the same on every machine.
    const TStart start = StartFromSeed(42, 11746, 16611);
    EXPECT_EQ(start.surname, 467);
    EXPECT_EQ(start.givenName, 8230);
    const TStart again = StartFromSeed(42, 11746, 16611);
    EXPECT_EQ(again.surname, start.surname);
    EXPECT_EQ(again.givenName, start.givenName);
    EXPECT_EQ(StartFromSeed(UINT64_MAX, 1, 1).surname, 0);
}

} // namespace
