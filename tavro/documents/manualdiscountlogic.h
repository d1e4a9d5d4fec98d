#pragma once

#include "action.h"

// The core's logic of discounts chosen by hand; reached through
// MockFactory<ManualDiscountLogic>.
class ManualDiscountLogic
{
public:
    virtual ~ManualDiscountLogic() = default;

    // Removes the campaign at "index" of the sale document's selected
    // campaigns (the remove action, 125); throws the core's failures.
    virtual bool removeManualDiscount(const control::Action &action);
};
