#pragma once

#include <QVariant>

/*
 * The checkout's cash drawer, reached through MockFactory<CashDrawer>::creator.
 * Its balance is counted by the fiscal register: cash payments of closed
 * receipts (less the change) and cash in and out move it.
 */
class CashDrawer
{
public:
    virtual ~CashDrawer() = default;

    // The cash in the drawer in the currency `valCode`, in currency units
    // (a double); throws ValutException for a currency the checkout does not
    // hold, DriverException without a fiscal register.
    virtual QVariant getBalance(int valCode) const;
};
