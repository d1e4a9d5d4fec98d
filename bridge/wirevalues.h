#pragma once

#include <QtGlobal>

/*
 * Money and quantities as the front-end's protocol carries them: money as
 * 64-bit hundredths, fractional quantities (weights) as 32-bit thousandths,
 * piece quantities as 32-bit whole units. The core's values are doubles.
 */
namespace wire {

// Hundredths of `amount`, half a hundredth rounded away from zero.
qint64 toHundredths(double amount);
// Thousandths of `quantity`, half a thousandth rounded away from zero.
qint32 toThousandths(double quantity);
// Whole units of `quantity`, the fraction dropped.
qint32 toPieces(double quantity);
// Whether an amount counts as money at all: more than half a hundredth.
bool isAboveZero(double amount);

} // namespace wire
