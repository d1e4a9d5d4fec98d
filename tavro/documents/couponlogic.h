#pragma once

// The core's logic of coupons.
class CouponLogic
{
public:
    virtual ~CouponLogic() = default;

    static void setAllowCouponsInEmptyCheck(bool on) { s_allowCouponsInEmptyCheck = on; }
    static bool allowCouponsInEmptyCheck() { return s_allowCouponsInEmptyCheck; }

private:
    static inline bool s_allowCouponsInEmptyCheck = false;
};
