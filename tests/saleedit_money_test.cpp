// Money texts (formatMoneyItem, splitDigits) with the host's precision and
// grouping.
#include <config.h>
#include <corefixture.h>
#include <moneyformat.h>
#include <singleton.h>

#include <gtest/gtest.h>

namespace {

TEST(MoneyFormatTest, PrecisionGroupingAndSign)
{
    // Kept alive for the whole test while the cases write the singleton Config.
    testsupport::CoreSandbox core;
    struct Case
    {
        const char *name;
        double value;
        int precision; // -1: the default
        bool grouped;
        const char *text;
    } cases[] = {
        // The worked values of the money texts.
        {"negative thousands", -1234, -1, true, "-1 234.00"},
        {"negative hundreds", -123, -1, true, "-123.00"},
        {"thousand", 1000, -1, true, "1 000.00"},
        {"rounded before grouping", 999.999, -1, true, "1 000.00"},
        {"below half a hundredth", 0.004, -1, false, "0.00"},
        {"small negative", -0.004, -1, true, "0.00"},
        {"below the threshold at three decimals", 0.004, 3, false, "0.000"},
        {"below the threshold without decimals", 0.0049, 0, false, "0"},
        {"seven digits", 1234567.891, -1, true, "1 234 567.89"},
        {"seven digits ungrouped", 1234567.891, -1, false, "1234567.89"},
        {"exactly minus half a hundredth", -0.005, -1, false, "-0.01"},
        {"no point", 12345, 0, true, "12 345"},
        {"three decimals", 19.9, 3, false, "19.900"},
        {"default precision", 45.5, -1, false, "45.50"},
        // Negative amounts above the threshold that still round to zero
        // at the precision shown: never a minus zero.
        {"small negative at one decimal", -0.03, 1, false, "0.0"},
        {"small negative without decimals", -0.3, 0, false, "0"},
        {"small negative at no decimals, grouped", -0.4, 0, true, "0"},
        {"negative that rounds to a cent", -0.006, -1, false, "-0.01"},
    };
    Config *config = Singleton<Config>::getInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so a precision left by an earlier case does not carry over. Only a
        // non-negative precision is written, so -1 exercises the default, which the cases show to
        // be two decimals.
        config->clearValues();
        if (c.precision >= 0)
            config->setValue("GUI:pricePrecisionToShow", c.precision);
        config->setValue("GUI:priceThousandSeparate", c.grouped);
        // Worked through: 999.999 rounds to 1000.00 before grouping, giving "1 000.00". -0.004,
        // and -0.03 at one decimal, round to zero and lose their sign, while -0.005 and -0.006
        // reach "-0.01".
        EXPECT_EQ(formatMoneyItem(c.value), QString::fromUtf8(c.text));
    }
}

// Groups only the characters before the first point, in threes from the right, and does not count
// a leading minus. So "-1234" becomes "-1 234" but "-123" stays, and in "1.2.3456" only "1" comes
// before the point.
TEST(MoneyFormatTest, SplitDigitsGroupsOnlyLeftOfThePoint)
{
    struct Case
    {
        const char *text;
        const char *grouped;
    } cases[] = {
        {"", ""},
        {"12.5", "12.5"},
        {"123.45678", "123.45678"},
        {"1234.5678", "1 234.5678"},
        {"-1234", "-1 234"},
        {"-123", "-123"},
        {"1234567", "1 234 567"},
        {"abcd.e", "a bcd.e"}, // characters are counted, not checked
        {"1.2.3456", "1.2.3456"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitDigits(QString::fromUtf8(c.text)), QString::fromUtf8(c.grouped));
    }
}

} // namespace
