/*
 * Supplies the tool's generator: a 64-bit Mersenne Twister, seeded from the clock's nanoseconds by
 * Randomize and drawn uniformly by rejection; DefaultRandom hands out one shared instance.
 */
#include "random.h"

#include <chrono>
#include <random>

namespace hg::names {

namespace {

class TClockSeededRandom final : public TRandom {
public:
    void Randomize() override
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        engine_.seed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }

    std::int32_t Random(std::int32_t n) override
    {
        if (n <= 0)
            return 0;
        // Rejection sampling keeps the draw uniform for every n.
        const std::uint64_t range = static_cast<std::uint64_t>(n);
        // Draws at or above the largest multiple of n are redrawn, so each remainder is equally
        // likely.
        const std::uint64_t limit = engine_.max() - (engine_.max() % range);
        std::uint64_t x;
        do {
            x = engine_();
        } while (x >= limit);
        return static_cast<std::int32_t>(x % range);
    }

private:
    // Seeded with 0 until Randomize runs, so earlier draws repeat from start to start.
    std::mt19937_64 engine_{0};
};

} // namespace

TRandom& DefaultRandom()
{
    static TClockSeededRandom random;
    return random;
}

} // namespace hg::names
