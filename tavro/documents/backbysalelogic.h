#pragma once

// The core's logic of returns by sale receipt.
class BackBySaleLogic
{
public:
    virtual ~BackBySaleLogic() = default;

    static void setFullBackForMultiplePayments(bool on) { s_fullBackForMultiplePayments = on; }
    static bool fullBackForMultiplePayments() { return s_fullBackForMultiplePayments; }

private:
    static inline bool s_fullBackForMultiplePayments = false;
};
