#pragma once

#include "action.h"

// The core's logic of coupons; reached through MockFactory<CouponLogic>.
class CouponLogic
{
public:
    virtual ~CouponLogic() = default;

    // Removes the coupon at "index" of the applied coupons (the remove
    // action, 125); throws the core's failures.
    virtual bool removeCoupon(const control::Action &action);

    static void setAllowCouponsInEmptyCheck(bool on) { s_allowCouponsInEmptyCheck = on; }
    static bool allowCouponsInEmptyCheck() { return s_allowCouponsInEmptyCheck; }

private:
    static inline bool s_allowCouponsInEmptyCheck = false;
};
