#pragma once

#include "action.h"
#include "tgoodsitem.h"

#include <QSharedPointer>

/*
 * The core's tare selection for weighed goods. processAction() offers the
 * tares of the catalogue "taracatalog" of the action (shown to the customer
 * when "viewForCustomer" is true) and takes the chosen tare's weight off
 * the position's weight. With "addTaraPosition" true the position is the
 * one being added: the net weight also replaces the quantity in the
 * session's modifiers, which the add applies last. True when a tare was
 * accepted; false asks the caller to offer the choice again (the simulated
 * checkout never asks so).
 * A cancelled choice throws CanceledByUser, a tare that weighs as much as
 * the goods or more DocumentException. No tare in the catalogue, or no
 * position: accepted without one. Runs the core's dialog, with its nested
 * loop.
 *
 * Reached through MockFactory<BruttoLogic>. Main thread only.
 */
class BruttoLogic
{
public:
    virtual ~BruttoLogic() = default;
    virtual bool processAction(const control::Action &action, const QSharedPointer<TGoodsItem> &position);
};
