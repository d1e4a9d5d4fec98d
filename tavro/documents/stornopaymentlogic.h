#pragma once

// The core's logic of cancelled payments.
class StornoPaymentLogic
{
public:
    virtual ~StornoPaymentLogic() = default;

    static void setNoCashStornoInSubtotal(bool on) { s_noCashStornoInSubtotal = on; }
    static bool noCashStornoInSubtotal() { return s_noCashStornoInSubtotal; }

private:
    static inline bool s_noCashStornoInSubtotal = false;
};
