#include "sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

using namespace hg::cli;

namespace {

// Names until the first repeat, by walking the wrap rule itself; with `exceptBothLast` the name
// of both last records may come again.
std::uint64_t WalkUntilRepeat(std::int32_t S, std::int32_t G, std::int32_t x, std::int32_t y, bool exceptBothLast = false)
{
    std::set<std::pair<int, int>> seen;
    const std::uint64_t period = std::uint64_t(S + 1) * std::uint64_t(G + 1) / std::uint64_t(std::gcd(S + 1, G + 1));
    for (std::uint64_t i = 0;; ++i) {
        const std::pair<int, int> name{RecordAt(x, S), RecordAt(y, G)};
        const bool exempt = exceptBothLast && name == std::pair<int, int>{S - 1, G - 1};
        if (i == period || (!exempt && !seen.insert(name).second))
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
            // A start on a doubled last record (position S or G) is a start too.
            for (const TStart start : {TStart{S, 0}, TStart{0, G}, TStart{S, G}})
                ASSERT_EQ(RepeatFreeRuns(S, G, &start).fromStart, WalkUntilRepeat(S, G, start.surname, start.givenName))
                    << S << "x" << G << " from " << start.surname << "," << start.givenName;
            const TRepeatFreeRuns runs = RepeatFreeRuns(S, G);
            EXPECT_EQ(runs.period, std::uint64_t(S + 1) * (G + 1) / std::gcd(S + 1, G + 1)) << S << "x" << G;
            EXPECT_EQ(runs.longest, longest) << S << "x" << G;
            EXPECT_EQ(runs.shortest, shortest) << S << "x" << G;

            std::uint64_t shortestExcept = UINT64_MAX;
            for (std::int32_t x = 0; x < S; ++x)
                for (std::int32_t y = 0; y < G; ++y)
                    shortestExcept = std::min(shortestExcept, WalkUntilRepeat(S, G, x, y, true));
            EXPECT_EQ(RepeatFreeRuns(S, G, nullptr, true).shortest, shortestExcept) << S << "x" << G << " except both last";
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

TEST(RepeatFreeRuns, ShippedSizesKeepTheLargestRunFreeOfRepeats)
{
    // 10,876 surnames and 15,550 given names: apart from the name of both last records, a name
    // comes back no sooner than min(d - 1, P - d) = 77,770,550 names later, so from the worst
    // start 77,770,551 names are all different.
    const TRepeatFreeRuns runs = RepeatFreeRuns(10876, 15550, nullptr, true);
    EXPECT_EQ(runs.period, 169148227u);
    EXPECT_EQ(runs.shortest, 77770551u);
    EXPECT_GE(runs.shortest, 59124873u);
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

namespace {

// Each caller keeps its rejection rule: with a bound just above 2^63 the two rules take different
// outputs of the same generator (seed 0: 0xE220..., then 0x6E78...).
TEST(Seed, EachDrawRuleKeepsItsOwnRejection)
{
    const std::uint64_t bound = (1ull << 63) + 1;
    hg::names::TSplitMix64 top(0), bottom(0);
    EXPECT_EQ(hg::names::BelowDiscardingTop(top, bound), 0x6E789E6AA1B965F4ull) << "the first output is in the top block";
    EXPECT_EQ(hg::names::BelowDiscardingBottom(bottom, bound), 0xE220A8397B1DCDAFull - bound)
        << "the table builder keeps the first output";
    hg::names::TSplitMix64 skipped(1234567), walked(1234567);
    skipped.Skip(1000);
    for (int i = 0; i < 1000; ++i)
        walked.Next();
    EXPECT_EQ(skipped.Next(), walked.Next());
}

// The table builder's figure d and the exact runs agree: from the worst start, apart from the
// name of both last records, min(d - 1, P - d) + 1 names come without a repeat.
TEST(RepeatFreeRuns, CoprimeFiguresAgreeWithTheExactRuns)
{
    for (const auto& [S, G] : {std::pair{4, 2}, std::pair{6, 4}, std::pair{12, 7}, std::pair{10876, 15550}}) {
        const auto f = hg::names::CoprimeRepeat(std::uint64_t(S), std::uint64_t(G));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->d % std::uint64_t(S + 1), 1u);
        EXPECT_EQ(f->d % std::uint64_t(G + 1), 0u);
        EXPECT_EQ(RepeatFreeRuns(S, G, nullptr, true).shortest, std::min(f->d - 1, f->period - f->d) + 1) << S << "x" << G;
    }
    EXPECT_FALSE(hg::names::CoprimeRepeat(5, 3)) << "6 and 4 share a factor";
}

} // namespace
