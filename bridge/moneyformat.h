#pragma once

#include <QString>

/*
 * Money amounts shown to the front-end as text: fixed decimals as the host
 * configures them ("GUI:pricePrecisionToShow", default 2), "." as the point,
 * and the whole part grouped by threes when "GUI:priceThousandSeparate" is
 * set. Both keys are read at every call. An amount of magnitude below half a
 * hundredth is shown as zero, never as a negative zero.
 */
QString formatMoneyItem(double value);

// `text` with a space before every third character left of the first ".",
// counted from it (the whole text when there is no point); a leading "-"
// never gets a space after it.
QString splitDigits(const QString &text);
