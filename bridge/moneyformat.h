#pragma once

#include <QString>

// An amount as text for the front-end, with the host's display precision
// ("GUI:pricePrecisionToShow").
QString formatMoneyItem(double value);
