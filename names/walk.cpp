#include "walk.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace hg::names {

std::uint64_t BelowDiscardingTop(TSplitMix64& random, std::uint64_t bound) noexcept
{
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % bound); // a multiple of bound (or 2^64 - bound)
    std::uint64_t x;
    do {
        x = random.Next();
    } while (x >= limit);
    return x % bound;
}

std::uint64_t BelowDiscardingBottom(TSplitMix64& random, std::uint64_t bound) noexcept
{
    const std::uint64_t threshold = (0 - bound) % bound; // 2^64 mod bound
    for (;;) {
        const std::uint64_t x = random.Next();
        if (x >= threshold)
            return x % bound;
    }
}

std::uint64_t InverseMod(std::uint64_t a, std::uint64_t mod) noexcept
{
    if (mod == 1)
        return 0;
    std::int64_t t = 0, newT = 1;
    std::int64_t r = static_cast<std::int64_t>(mod), newR = static_cast<std::int64_t>(a % mod);
    while (newR != 0) {
        const std::int64_t q = r / newR;
        t = std::exchange(newT, t - q * newT);
        r = std::exchange(newR, r - q * newR);
    }
    if (t < 0)
        t += static_cast<std::int64_t>(mod);
    return static_cast<std::uint64_t>(t);
}

std::optional<TCoprimeRepeat> CoprimeRepeat(std::uint64_t surnames, std::uint64_t givenNames) noexcept
{
    const std::uint64_t a = surnames + 1, b = givenNames + 1;
    if (std::gcd(a, b) != 1)
        return std::nullopt;
    // d = b k with b k = 1 (mod a): k is the inverse of b modulo a.
    const std::uint64_t p = a * b;
    return TCoprimeRepeat{p, b * InverseMod(b % a, a) % p};
}

// Why the runs are what they are.
//
// Let m = S + 1 and n = G + 1 be the position counts. Name i (from 0) stands on positions
// (x0 + i mod m, y0 + i mod n): a walk with step (1, 1) on the torus Z_m x Z_n. With
// g = gcd(m, n) the torus falls into g cycles ("orbits") of P = lcm(m, n) positions each,
// told apart by (y - x) mod g, and the walk stays on the cycle of its start. Two positions
// give the same name exactly when they use the same records: x' = x or {x, x'} = {S-1, S},
// and y' = y or {y, y'} = {G-1, G}. Within one cycle the positions are distinct, so a name
// repeats only through the doubled last records, in these "bad pairs" (A, A + d(1,1)):
//   - x the same, y going G-1 -> G or G -> G-1: one pair for every x (2m pairs);
//   - y the same, x going S-1 -> S or S -> S-1: one pair for every y (2n pairs);
//   - both swapped: the four pairs among (S-1|S, G-1|G).
// d is fixed by d = x' - x (mod m), d = y' - y (mod n) (Chinese remainders; the pair exists
// only when the two agree mod g), 0 < d < P; and a pair P apart always repeats.
// From a start at offset t on its cycle, the first repeated name is name
//   J(t) = min(P, min over bad pairs (u, u + d) of u + d - t, u counted from t onwards),
// and J(t) names come before it without a repeat. Between two neighbouring bad-pair offsets
// the minimum does not change, so J falls by one per step: the best start of such a stretch is
// its first valid position (one that is a start: x < S and y < G), the worst its last. A
// start on both last records is followed by the same name at once (J = 1).
namespace {

struct TCycles {
    std::uint64_t m, n, g, period;
    std::uint64_t invM; // (m/g)^-1 mod (n/g)

    // The offset of (x, y) on its cycle (whose origin is (0, c), c = (y - x) mod g) and c.
    std::pair<std::uint64_t, std::uint64_t> Locate(std::uint64_t x, std::uint64_t y) const
    {
        const std::uint64_t c = (y % g + g - x % g) % g; // y - x mod g
        const std::uint64_t ng = n / g;
        const std::uint64_t diff = ((y + n - c % n) % n + n - x % n) % n; // (y - c - x) mod n, a multiple of g
        const std::uint64_t t = ((diff / g) % ng) * invM % ng;
        return {x + m * t, c};
    }
    // The d in [0, P) with d = dx (mod m), d = dy (mod n); false when there is none.
    bool Difference(std::int64_t dx, std::int64_t dy, std::uint64_t& d) const
    {
        const std::uint64_t a = static_cast<std::uint64_t>((dx % static_cast<std::int64_t>(m) + static_cast<std::int64_t>(m))) % m;
        const std::uint64_t b = static_cast<std::uint64_t>((dy % static_cast<std::int64_t>(n) + static_cast<std::int64_t>(n))) % n;
        const std::uint64_t diff = (b + n - a % n) % n;
        if (diff % g != 0)
            return false;
        const std::uint64_t ng = n / g;
        d = a + m * ((diff / g) % ng * invM % ng);
        return true;
    }
    bool ValidStart(std::uint64_t c, std::uint64_t t, std::uint64_t S, std::uint64_t G) const
    {
        return t % m != S && (c + t) % n != G;
    }
};

struct TBadPair {
    std::uint64_t offset; // u
    std::uint64_t end;    // u + d
};

using TBadPairs = std::map<std::uint64_t, std::vector<TBadPair>>; // by cycle

TCycles Cycles(std::uint64_t S, std::uint64_t G)
{
    TCycles cy{};
    cy.m = S + 1;
    cy.n = G + 1;
    cy.g = std::gcd(cy.m, cy.n);
    cy.period = cy.m / cy.g * cy.n;
    cy.invM = InverseMod(cy.m / cy.g, cy.n / cy.g);
    return cy;
}

TBadPairs BadPairs(const TCycles& cy, std::uint64_t S, std::uint64_t G, bool exceptBothLast)
{
    TBadPairs byCycle;
    auto add = [&](std::uint64_t x, std::uint64_t y, std::int64_t dx, std::int64_t dy) {
        if (exceptBothLast && x >= S - 1 && y >= G - 1)
            return; // both positions show the name of the two last records
        std::uint64_t d = 0;
        if (!cy.Difference(dx, dy, d) || d == 0)
            return;
        const auto [u, c] = cy.Locate(x, y);
        byCycle[c].push_back({u, u + d});
    };
    for (std::uint64_t x = 0; x < cy.m; ++x) {
        add(x, G - 1, 0, 1);
        add(x, G, 0, -1);
    }
    for (std::uint64_t y = 0; y < cy.n; ++y) {
        add(S - 1, y, 1, 0);
        add(S, y, -1, 0);
    }
    add(S - 1, G - 1, 1, 1);
    add(S, G, -1, -1);
    add(S - 1, G, 1, -1);
    add(S, G - 1, -1, 1);
    for (auto& [c, pairs] : byCycle)
        std::sort(pairs.begin(), pairs.end(), [](const TBadPair& a, const TBadPair& b) { return a.offset < b.offset; });
    return byCycle;
}

// The longest and shortest runs over all valid starts.
void LongestAndShortest(const TCycles& cy, const TBadPairs& byCycle, std::uint64_t S, std::uint64_t G, TRepeatFreeRuns& result)
{
    const std::uint64_t P = cy.period;
    bool any = false;
    std::uint64_t longest = 0, shortest = UINT64_MAX;
    auto consider = [&](std::uint64_t run) {
        any = true;
        longest = std::max(longest, run);
        shortest = std::min(shortest, run);
    };

    // A cycle without bad pairs repeats only after P names, from any start on it.
    if (byCycle.size() < cy.g) {
        for (std::uint64_t c = 0; c < cy.g; ++c) {
            if (byCycle.count(c))
                continue;
            for (std::uint64_t t = 0; t < 8 && t < P; ++t) {
                if (cy.ValidStart(c, t, S, G)) {
                    consider(P);
                    break;
                }
            }
            break; // the other free cycles are alike
        }
    }

    for (const auto& [c, pairs] : byCycle) {
        const std::size_t k = pairs.size();
        std::vector<std::uint64_t> suffixMin(k + 1, UINT64_MAX), prefixMin(k + 1, UINT64_MAX);
        for (std::size_t i = k; i-- > 0;)
            suffixMin[i] = std::min(suffixMin[i + 1], pairs[i].end);
        for (std::size_t i = 0; i < k; ++i)
            prefixMin[i + 1] = std::min(prefixMin[i], pairs[i].end);
        // Stretch i: offsets after pair i-1 up to pair i (the last one up to P - 1).
        for (std::size_t i = 0; i <= k; ++i) {
            const std::uint64_t lo = i == 0 ? 0 : pairs[i - 1].offset + 1;
            const std::uint64_t hi = i == k ? P - 1 : pairs[i].offset;
            if (lo > hi)
                continue;
            const std::uint64_t wrapped = prefixMin[i] == UINT64_MAX ? UINT64_MAX : prefixMin[i] + P;
            const std::uint64_t first = std::min(suffixMin[i], wrapped);
            for (std::uint64_t t = lo; t <= hi && t < lo + 8; ++t)
                if (cy.ValidStart(c, t, S, G)) {
                    consider(std::min(P, first - t));
                    break;
                }
            for (std::uint64_t t = hi + 1; t-- > lo && t + 8 > hi;)
                if (cy.ValidStart(c, t, S, G)) {
                    consider(std::min(P, first - t));
                    break;
                }
        }
    }
    if (any) {
        result.longest = longest;
        result.shortest = shortest;
    }
}

} // namespace

TRepeatFreeRuns RepeatFreeRuns(std::int32_t surnames, std::int32_t givenNames, const TStart* start, bool exceptBothLast)
{
    TRepeatFreeRuns result;
    if (surnames < 1 || givenNames < 1)
        return result;
    const std::uint64_t S = static_cast<std::uint64_t>(surnames), G = static_cast<std::uint64_t>(givenNames);
    const TCycles cy = Cycles(S, G);
    const std::uint64_t P = cy.period;
    result.period = P;
    const TBadPairs byCycle = BadPairs(cy, S, G, exceptBothLast);
    LongestAndShortest(cy, byCycle, S, G, result);
    if (start) {
        const auto [t, c] = cy.Locate(static_cast<std::uint64_t>(start->surname), static_cast<std::uint64_t>(start->givenName));
        std::uint64_t first = t + P;
        if (const auto it = byCycle.find(c); it != byCycle.end())
            for (const TBadPair& pair : it->second)
                first = std::min(first, pair.offset >= t ? pair.end : pair.end + P);
        result.fromStart = first - t;
    }
    return result;
}

} // namespace hg::names
