/*
 * Pins down how CountFromLine turns one line of text into a 32-bit count. Each row pairs a UTF-16
 * literal with the number it must give, and a single parameterized test runs over the rows, which
 * are grouped by theme. Together they describe a reader that takes the longest numeric prefix,
 * rounds it to a whole number, and gives 0 both for text without a number and for values outside
 * the 32-bit range.
 */
#include "keywords/KeywordFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

struct CountCase
{
    // Read up to its terminating zero, because fromUtf16 gets no length.
    const char16_t *line;
    std::int32_t expected;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print the row
// when a case fails.
std::ostream &operator<<(std::ostream &out, const CountCase &c)
{
    return out << '"' << QString::fromUtf16(c.line).toStdString() << "\" -> " << c.expected;
}

class CountFromLineTest : public ::testing::TestWithParam<CountCase>
{};

TEST_P(CountFromLineTest, ReadsLeadingNumber)
{
    EXPECT_EQ(sorvane::CountFromLine(QString::fromUtf16(GetParam().line)), GetParam().expected);
}

// 40000 must come through unchanged: the reader itself does not stop at the list capacity of
// 32767.
INSTANTIATE_TEST_SUITE_P(Plain, CountFromLineTest,
                         ::testing::Values(CountCase{u"0", 0}, CountCase{u"7", 7}, CountCase{u"32767", 32767},
                                           CountCase{u"40000", 40000}, CountCase{u"+2", 2},
                                           CountCase{u"-1", -1}, CountCase{u"007", 7}, CountCase{u"", 0}));

// Spaces, tabs and line feeds are skipped even inside a number: "1 . 5" is read as 1.5 and rounds
// to 2.
INSTANTIATE_TEST_SUITE_P(Blanks, CountFromLineTest,
                         ::testing::Values(CountCase{u" 2 ", 2}, CountCase{u"\t2\t", 2}, CountCase{u"\n2", 2},
                                           CountCase{u"1 2", 12}, CountCase{u"- 1", -1},
                                           CountCase{u"1 . 5", 2}, CountCase{u"1 e 3", 1000},
                                           CountCase{u"1\n0\t0", 100}, CountCase{u" \t\n", 0}));

// What was read before the misfit still counts: "1.2.3" is read as 1.2 and gives 1. A carriage
// return, a no-break space and a full-width digit are misfits too.
INSTANTIATE_TEST_SUITE_P(StopsAtFirstMisfit, CountFromLineTest,
                         ::testing::Values(CountCase{u"2abc", 2}, CountCase{u"abc", 0}, CountCase{u"E5", 0},
                                           CountCase{u"x5", 0}, CountCase{u"1.2.3", 1},
                                           CountCase{u"2.5.1", 2}, CountCase{u"3,5", 3}, CountCase{u"+-2", 0},
                                           CountCase{u"--1", 0}, CountCase{u"2\u00A03", 2},
                                           CountCase{u"\uFF15", 0}, CountCase{u"1e3.7", 1000},
                                           CountCase{u"4\r5", 4}));

// A sign or period alone is no number, and neither is an exponent without mantissa digits.
INSTANTIATE_TEST_SUITE_P(NoDigits, CountFromLineTest,
                         ::testing::Values(CountCase{u"-", 0}, CountCase{u"+", 0}, CountCase{u".", 0},
                                           CountCase{u"-.", 0}, CountCase{u".e5", 0}, CountCase{u"-e5", 0}));

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The long rows rule out a detour
// through double, which would turn 2.5000000000000000000001 into 2.5 and then give 2 instead of 3.
INSTANTIATE_TEST_SUITE_P(Fractions, CountFromLineTest,
                         ::testing::Values(CountCase{u"5.", 5}, CountCase{u".5", 0}, CountCase{u"1.5", 2},
                                           CountCase{u"2.5", 2}, CountCase{u"3.5", 4}, CountCase{u"-2.5", -2},
                                           CountCase{u"-3.5", -4}, CountCase{u"2.5000000000000000000001", 3},
                                           CountCase{u"2.4999999999999999999999", 2}, CountCase{u"2.49", 2},
                                           CountCase{u"2.51", 3}, CountCase{u"0.05", 0},
                                           CountCase{u"-0.4", 0}, CountCase{u"0.0", 0},
                                           CountCase{u"12345678901234567890e-19", 1}));

// "1e" and "1e+" keep the mantissa: the exponent letter without digits adds nothing.
INSTANTIATE_TEST_SUITE_P(Exponents, CountFromLineTest,
                         ::testing::Values(CountCase{u"1e3", 1000}, CountCase{u"1E3", 1000},
                                           CountCase{u"1e+3", 1000}, CountCase{u"25e-1", 2},
                                           CountCase{u"35E-1", 4}, CountCase{u"1e", 1}, CountCase{u"1e+", 1},
                                           CountCase{u"1e-", 1}, CountCase{u"1ex", 1},
                                           CountCase{u"0e99999999999999999999", 0},
                                           CountCase{u"5e-99999999999999", 0}, CountCase{u".5e1", 5},
                                           CountCase{u"1e9", 1000000000}));

// The range is judged after rounding and after the exponent: 2147483647.4 rounds down and is kept,
// while 2147483647.5 rounds to 2147483648 and gives 0. The minimum is written as a subtraction
// because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Range, CountFromLineTest,
                         ::testing::Values(CountCase{u"2147483647", 2147483647},
                                           CountCase{u"2147483647.4", 2147483647},
                                           CountCase{u"2147483647.5", 0}, CountCase{u"2147483648", 0},
                                           CountCase{u"-2147483648", -2147483647 - 1},
                                           CountCase{u"-2147483648.5", -2147483647 - 1},
                                           CountCase{u"-2147483648.6", 0}, CountCase{u"3000000000", 0},
                                           CountCase{u"-3000000000", 0}, CountCase{u"1e10", 0},
                                           CountCase{u"99999999999999999999999999999", 0},
                                           CountCase{u"21474836470e-1", 2147483647}));

} // namespace
