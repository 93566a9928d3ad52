// Field names that all fall together in libstdc++'s std::hash<std::string_view>, for the table
// reader's benchmark and tests: a reader that keyed its field lookup with that hash would take
// time quadratic in the number of such fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hg::bench {

// 16-byte names that libstdc++'s std::hash<std::string_view> (64-bit MurmurHash with a fixed
// seed) maps to one value. The hash mixes each 8-byte block k as h = (h ^ f(k)) * m with f
// invertible, so for any first block there is a second block that brings h to a chosen value:
// pick printable first blocks, solve for the second and keep the names whose bytes can stand in
// an XML attribute name and value.
namespace murmur {
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kSeed = 0xc70f6907ull;
constexpr std::uint64_t ShiftMix(std::uint64_t v) { return v ^ (v >> 47); } // its own inverse
constexpr std::uint64_t Inverse(std::uint64_t a)
{
    std::uint64_t x = a; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr std::uint64_t kMulInv = Inverse(kMul);
constexpr std::uint64_t Mix(std::uint64_t k) { return ShiftMix(k * kMul) * kMul; }
constexpr std::uint64_t Unmix(std::uint64_t d) { return ShiftMix(d * kMulInv) * kMulInv; }
} // namespace murmur

inline std::vector<std::string> CollidingNames(std::size_t count)
{
    using namespace murmur;
    auto usable = [](unsigned char c) {
        return c > 0x20 && c != 0x7F && c != '"' && c != '\'' && c != '&' && c != '<' && c != '>' && c != '/' &&
               c != '=' && c != '\\';
    };
    const std::uint64_t target = 0x0123456789ABCDEFull; // h after both blocks, before the final mix
    std::vector<std::string> names;
    for (std::uint64_t n = 0; names.size() < count; ++n) {
        char first[8];
        std::uint64_t v = n;
        for (char& c : first) { // base 64 in letters, digits, "_" and "-"
            static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
            c = kDigits[v % 64];
            v /= 64;
        }
        std::uint64_t k1;
        std::memcpy(&k1, first, 8);
        const std::uint64_t h1 = ((kSeed ^ (16 * kMul)) ^ Mix(k1)) * kMul;
        const std::uint64_t k2 = Unmix((target * kMulInv) ^ h1);
        char second[8];
        std::memcpy(second, &k2, 8);
        bool ok = true;
        for (char c : second)
            ok = ok && usable(static_cast<unsigned char>(c));
        if (ok)
            names.push_back(std::string(first, 8) + std::string(second, 8));
    }
    return names;
}

} // namespace hg::bench
