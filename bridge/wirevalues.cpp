#include "wirevalues.h"

#include <cmath>

namespace wire {

namespace {

// Adds one half and truncates on the magnitude, so that a negative value
// rounds as its positive twin does (-12.34 gives -1234, not -1233). For a
// non-negative value this is exactly "add one half, truncate", rounding
// error of the addition included.
double roundHalfAway(double scaled)
{
    return scaled < 0 ? -std::trunc(-scaled + 0.5) : std::trunc(scaled + 0.5);
}

} // namespace

qint64 toHundredths(double amount)
{
    return static_cast<qint64>(roundHalfAway(amount * 100));
}

qint32 toThousandths(double quantity)
{
    return static_cast<qint32>(roundHalfAway(quantity * 1000));
}

qint32 toPieces(double quantity)
{
    return static_cast<qint32>(quantity);
}

bool isAboveZero(double amount)
{
    return amount > 0.005;
}

} // namespace wire
