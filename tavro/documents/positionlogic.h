#pragma once

// The core's logic of receipt positions.
class PositionLogic
{
public:
    virtual ~PositionLogic() = default;

    static void setErrorIfZeroQuantity(bool on) { s_errorIfZeroQuantity = on; }
    static bool errorIfZeroQuantity() { return s_errorIfZeroQuantity; }

    // Whether adding goods asks for a price entered by hand.
    static void setManualSetPriceOnAdd(bool on) { s_manualSetPriceOnAdd = on; }
    static bool isManualSetPriceOnAdd() { return s_manualSetPriceOnAdd; }

private:
    static inline bool s_errorIfZeroQuantity = false;
    static inline bool s_manualSetPriceOnAdd = true;
};
