// Money and quantities on the wire: hundredths, thousandths and pieces from
// the core's doubles.
#include <wirevalues.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

enum class Unit { Money, Weight, Pieces };

struct ConversionCase
{
    const char *name;
    Unit unit;
    double value;
    qint64 expected;
};

std::ostream &operator<<(std::ostream &out, const ConversionCase &c)
{
    return out << c.name << " (" << c.value << ")";
}

qint64 convert(Unit unit, double value)
{
    switch (unit) {
    case Unit::Money:
        return wire::toHundredths(value);
    case Unit::Weight:
        return wire::toThousandths(value);
    case Unit::Pieces:
        return wire::toPieces(value);
    }
    return 0;
}

// Expected values: the value times 100 (1000), plus one half, truncated,
// worked out by hand; negative values mirror their positive twins.
const ConversionCase kConversions[] = {
    {"MoneyZero", Unit::Money, 0, 0},
    {"MoneyBelowHalfHundredth", Unit::Money, 0.0049, 0},
    {"MoneyHalfHundredth", Unit::Money, 0.005, 1},
    {"MoneyPlain", Unit::Money, 12.34, 1234},
    {"MoneyStoredShortOfHalf", Unit::Money, 1.015, 101}, // 1.015 is held as 1.01499999..., as the core has it
    {"MoneyRoundsUp", Unit::Money, 0.999, 100},
    {"MoneyBeyond32Bits", Unit::Money, 99999999.99, 9999999999LL},
    {"MoneyNegative", Unit::Money, -12.34, -1234}, // truncating -1233.5 would give -1233
    {"MoneyNegativeHalfHundredth", Unit::Money, -0.005, -1},
    {"MoneyNegativeBelowHalf", Unit::Money, -0.0049, 0},
    {"WeightPlain", Unit::Weight, 1.2344, 1234},
    {"WeightRoundsUp", Unit::Weight, 1.2346, 1235},
    {"WeightHalfThousandth", Unit::Weight, 0.0005, 1},
    {"WeightNegative", Unit::Weight, -1.2346, -1235},
    {"PiecesDropFraction", Unit::Pieces, 2.999, 2},
    {"PiecesWhole", Unit::Pieces, 3, 3},
    {"PiecesNegativeTowardZero", Unit::Pieces, -2.999, -2},
};

TEST(WireValuesTest, ConvertsToWireUnits)
{
    for (const ConversionCase &c : kConversions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.unit, c.value), c.expected) << c;
    }
}

TEST(WireValuesTest, AboveZeroMeansMoreThanHalfAHundredth)
{
    const struct
    {
        const char *name;
        double value;
        bool expected;
    } cases[] = {
        {"Zero", 0, false},
        {"HalfHundredth", 0.005, false}, // still converts to 1 hundredth
        {"JustAbove", 0.0051, true},
        {"Cent", 0.01, true},
        {"Negative", -5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wire::isAboveZero(c.value), c.expected);
    }
}

} // namespace
