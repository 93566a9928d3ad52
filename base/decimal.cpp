/*
 * Decimal integers parsed in two stages. ParseDecimalParts reads optional blanks, a sign and
 * digits into a sign and a 64-bit magnitude. ParseDecimal then narrows the result to int64 and the
 * caller's range.
 */
#include "decimal.h"

namespace hg::base {

namespace detail {

std::optional<TDecimal> ParseDecimalParts(std::string_view text, TDecimalSyntax syntax) noexcept
{
    std::size_t i = 0;
    if (syntax.leadingBlanks)
        while (i < text.size() && text[i] == ' ')
            ++i;
    bool negative = false;
    if (i < text.size() && ((text[i] == '+' && syntax.plusSign) || (text[i] == '-' && syntax.minusSign))) {
        negative = text[i] == '-';
        ++i;
    }
    // A text that ends after blanks and sign, such as "-" or "", is no number.
    if (i == text.size())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The overflow test `magnitude * 10 + digit > kMax`, rearranged so that the test cannot
        // overflow itself.
        if (magnitude > (kMax - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return TDecimal{negative, magnitude};
}

} // namespace detail

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max,
                                         TDecimalSyntax syntax) noexcept
{
    const auto value = ParseDecimal<std::int64_t>(text, syntax);
    // Out-of-range values are refused the same way as malformed text.
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

} // namespace hg::base
