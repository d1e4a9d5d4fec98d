/*
 * Formats money for the front-end, reading the precision and grouping keys on each call and
 * grouping the whole part with splitDigits.
 */
#include "moneyformat.h"

#include <config.h>
#include <singleton.h>

#include <algorithm>
#include <cmath>

QString formatMoneyItem(double value)
{
    const Config *config = Singleton<Config>::getInstance();
    const int precision = config->getInt(QStringLiteral("GUI:pricePrecisionToShow"), 2);
    const bool grouped = config->getBool(QStringLiteral("GUI:priceThousandSeparate"), false);

    if (std::fabs(value) < 0.005)
        value = 0.0;
    QString text = QString::number(value, 'f', precision);
    // A negative amount that rounds to zero at this precision (-0.004 at
    // two decimals, -0.3 at none) would read "-0.00": it is zero.
    if (text.startsWith(QLatin1Char('-'))
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }))
        text.remove(0, 1);
    return grouped ? splitDigits(text) : text;
}

QString splitDigits(const QString &text)
{
    int boundary = text.indexOf(QLatin1Char('.'));
    if (boundary < 0)
        boundary = text.size();
    QString result = text;
    // A leading minus raises the floor by one. "-123.45" gets no space, "-1234.56" becomes "-1
    // 234.56", and "1234567" becomes "1 234 567" after two insertions.
    const int floor = result.startsWith(QLatin1Char('-')) ? 4 : 3;
    while (boundary > floor) {
        boundary -= 3;
        result.insert(boundary, QLatin1Char(' '));
    }
    return result;
}
