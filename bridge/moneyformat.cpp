#include "moneyformat.h"

#include <config.h>
#include <singleton.h>

#include <cmath>

QString formatMoneyItem(double value)
{
    const int precision = Singleton<Config>::getInstance()->getInt(QStringLiteral("GUI:pricePrecisionToShow"), 2);
    if (std::fabs(value) < 0.005)
        value = 0;
    return QString::number(value, 'f', precision);
}
