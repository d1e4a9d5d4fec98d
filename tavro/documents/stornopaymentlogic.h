#pragma once

#include "action.h"

// The core's logic of cancelled payments; reached through
// MockFactory<StornoPaymentLogic>.
class StornoPaymentLogic
{
public:
    virtual ~StornoPaymentLogic() = default;

    // Cancels the payment at "index" of the payment list (the remove action,
    // 125); throws the core's failures. The flags ask the core to confirm
    // with the operator, to print, and to keep the payment's discount.
    virtual bool stornoPayment(const control::Action &action, bool confirm, bool print, bool keepDiscount);

    static void setNoCashStornoInSubtotal(bool on) { s_noCashStornoInSubtotal = on; }
    static bool noCashStornoInSubtotal() { return s_noCashStornoInSubtotal; }

private:
    static inline bool s_noCashStornoInSubtotal = false;
};
