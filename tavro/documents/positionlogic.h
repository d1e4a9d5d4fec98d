#pragma once

#include "action.h"
#include "tgoodsitem.h"

#include <QSharedPointer>

// The core's logic of receipt positions; reached through
// MockFactory<PositionLogic>.
class PositionLogic
{
public:
    virtual ~PositionLogic() = default;

    // Adds a bag (action 30 with "data", "source", "quantity").
    virtual bool addBag(const control::Action &action, bool silent);
    // Applies the session's modifiers (a weight, for instance) to the
    // position being added.
    virtual void applyModifiers(const QSharedPointer<TGoodsItem> &position);

    static void setErrorIfZeroQuantity(bool on) { s_errorIfZeroQuantity = on; }
    static bool errorIfZeroQuantity() { return s_errorIfZeroQuantity; }

    // Whether adding goods asks for a price entered by hand.
    static void setManualSetPriceOnAdd(bool on) { s_manualSetPriceOnAdd = on; }
    static bool isManualSetPriceOnAdd() { return s_manualSetPriceOnAdd; }

private:
    static inline bool s_errorIfZeroQuantity = false;
    static inline bool s_manualSetPriceOnAdd = true;
};
