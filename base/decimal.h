// Decimal integers in text: one parser for every reader of numbers, each caller saying which
// forms it accepts.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace hg::base {

struct TDecimalSyntax {
    bool leadingBlanks = false; // spaces before the number (the count field takes them)
    bool plusSign = false;      // "+5"
    bool minusSign = true;      // "-5" (a value below the range is refused all the same)
};

// The whole text is the number: optional blanks (if allowed), an optional sign (as allowed), one
// or more decimal digits and nothing after them; the value lies within [min, max]. Nothing for
// anything else, overflow included.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max,
                                         TDecimalSyntax syntax = {}) noexcept;

namespace detail {
struct TDecimal {
    bool negative;
    std::uint64_t magnitude;
};
std::optional<TDecimal> ParseDecimalParts(std::string_view text, TDecimalSyntax syntax) noexcept;
} // namespace detail

// The same for the whole range of T. An unsigned T takes no minus sign, not even "-0".
template <std::integral T>
std::optional<T> ParseDecimal(std::string_view text, TDecimalSyntax syntax = {}) noexcept
{
    if constexpr (std::is_unsigned_v<T>)
        syntax.minusSign = false;
    const auto parts = detail::ParseDecimalParts(text, syntax);
    if (!parts)
        return std::nullopt;
    if (!parts->negative)
        return parts->magnitude <= std::uint64_t(std::numeric_limits<T>::max()) ? std::optional<T>(T(parts->magnitude))
                                                                                   : std::nullopt;
    if constexpr (std::is_signed_v<T>) {
        const std::uint64_t limit = std::uint64_t(-(std::numeric_limits<T>::min() + 1)) + 1;
        if (parts->magnitude > limit)
            return std::nullopt;
        return parts->magnitude == 0 ? T(0) : T(-T(parts->magnitude - 1) - 1);
    }
    return std::nullopt;
}

} // namespace hg::base
