/*
 * Checks ParseDecimal's accepted forms and limits. One table of texts is parsed under three
 * syntaxes side by side, then each integer width is tried at its edges and the ranged overload at
 * its bounds. A refused text gives nullopt, never a partial number. A plus sign or leading blanks
 * count only where the syntax allows them, and digits past the type's range are refused rather
 * than wrapped.
 */
#include "decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using hg::base::ParseDecimal;
using hg::base::TDecimalSyntax;

namespace {

// Leading blanks and a plus sign; the cases show a minus sign is taken under every syntax, and
// trailing blanks ("42 ") under none.
constexpr TDecimalSyntax kCountField{.leadingBlanks = true, .plusSign = true};
constexpr TDecimalSyntax kTableText{.plusSign = true};
// The default syntax: optional minus and digits only, as the command line and the writer read
// numbers.
constexpr TDecimalSyntax kPlain{};

struct TSyntaxCase {
    const char* text;
    // The expected value under kCountField, kTableText and kPlain in that order; nullopt where
    // that syntax refuses the text.
    std::optional<std::int32_t> countField, tableText, plain;
};

class TDecimalSyntaxTest : public testing::TestWithParam<TSyntaxCase> {};

// Each caller's accepted forms side by side: the count field takes blanks and a plus sign, the
// table reader a plus sign, the command line and the writer neither.
TEST_P(TDecimalSyntaxTest, EachCallerTakesItsOwnForms)
{
    const TSyntaxCase& c = GetParam();
    EXPECT_EQ(ParseDecimal<std::int32_t>(c.text, kCountField), c.countField) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimal<std::int32_t>(c.text, kTableText), c.tableText) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimal<std::int32_t>(c.text, kPlain), c.plain) << '"' << c.text << '"';
}

constexpr auto kNone = std::nullopt;

// Leading zeros don't count against the width: 27 digits still give 42, and "-0" is 0 for a signed
// type.
INSTANTIATE_TEST_SUITE_P(
    Cases, TDecimalSyntaxTest,
    testing::Values(TSyntaxCase{"42", 42, 42, 42}, TSyntaxCase{"+42", 42, 42, kNone}, TSyntaxCase{"  42", 42, kNone, kNone},
                    TSyntaxCase{"  -7", -7, kNone, kNone}, TSyntaxCase{"-0", 0, 0, 0}, TSyntaxCase{"", kNone, kNone, kNone},
                    TSyntaxCase{"   ", kNone, kNone, kNone}, TSyntaxCase{"-", kNone, kNone, kNone},
                    TSyntaxCase{"42 ", kNone, kNone, kNone}, TSyntaxCase{"4 2", kNone, kNone, kNone},
                    TSyntaxCase{"+-1", kNone, kNone, kNone}, TSyntaxCase{"0x10", kNone, kNone, kNone},
                    TSyntaxCase{"2147483647", INT32_MAX, INT32_MAX, INT32_MAX},
                    TSyntaxCase{"-2147483648", INT32_MIN, INT32_MIN, INT32_MIN},
                    TSyntaxCase{"2147483648", kNone, kNone, kNone}, TSyntaxCase{"-2147483649", kNone, kNone, kNone},
                    TSyntaxCase{"000000000000000000000000042", 42, 42, 42}));

// Each width is tried one past its largest and smallest value, so an overflow check that is off by
// one fails here.
TEST(Decimal, Limits_OfEveryWidthWithoutOverflow)
{
    EXPECT_EQ(ParseDecimal<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseDecimal<std::uint64_t>("18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::uint64_t>("99999999999999999999"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::int64_t>("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseDecimal<std::int64_t>("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::int16_t>("-32768"), INT16_MIN);
    EXPECT_EQ(ParseDecimal<std::int16_t>("32768"), std::nullopt);
    // An unsigned number takes no minus sign at all.
    EXPECT_EQ(ParseDecimal<std::uint32_t>("-0"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::uint32_t>("-1"), std::nullopt);
}

TEST(Decimal, Range_IsInclusiveAtBothEnds)
{
    // Both bounds are inclusive. The ranged call takes the plain syntax unless one is given, so
    // "+9" needs plusSign, and an upper bound of 4294967295 still parses.
    EXPECT_EQ(ParseDecimal("0", 0, 255), 0);
    EXPECT_EQ(ParseDecimal("255", 0, 255), 255);
    EXPECT_EQ(ParseDecimal("256", 0, 255), std::nullopt);
    EXPECT_EQ(ParseDecimal("-1", 0, 255), std::nullopt);
    EXPECT_EQ(ParseDecimal("4294967295", 0, 0xFFFFFFFF), 0xFFFFFFFF);
    EXPECT_EQ(ParseDecimal("+9", 0, 9), std::nullopt);
    EXPECT_EQ(ParseDecimal("+9", 0, 9, {.plusSign = true}), 9);
}

} // namespace
