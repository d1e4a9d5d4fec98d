#pragma once

#include <QString>

/*
 * The core's extended options of a sale: a discount code scanned for the
 * goods just added. apply() adds the code's discount campaign to the
 * current sale and its discount to the current position; false when the
 * code is not a discount code or there is no sale position to apply it to.
 *
 * Reached through MockFactory<ExtendedOptionsLogic>. Main thread only.
 */
class ExtendedOptionsLogic
{
public:
    virtual ~ExtendedOptionsLogic() = default;
    virtual bool apply(const QString &option);
};
