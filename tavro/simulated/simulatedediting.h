#pragma once

#include <QSharedPointer>

class AbstractDocument;
class ActionQueueController;
class DocumentCardRecord;

// The argument by which the owner of a removal tells the simulated checkout
// what the remove action (125) removes: "position", "payment", "card",
// "coupon" or "discount".
#define SIMULATED_REMOVED_ITEM "removedItem"

/*
 * How the simulated checkout edits an open receipt:
 * - 5 (change quantity): the position numbered "position" takes the
 *   quantity of the session's modifiers (which are cleared however the
 *   action ends); a missing position raises event 63 ("text"), a quantity
 *   outside the core's limits, or a fraction of piece goods, event 30
 *   ("errorText"); both fail the action;
 * - 125 (remove), as its owner passes it on: a position by its number
 *   ("position"), a payment, card, coupon or selected campaign by its place
 *   in its list ("index"); an item that is not there throws
 *   DocumentException "Позиция не найдена в документе"; a payment gives
 *   back what it took (SimulatedPayment::removePayment);
 * - 175 (choose a price): the goods position "position" takes the index
 *   price whose code is "index" (text); an unknown code fails the action;
 * - PICK_GOODS: the goods pick list (dialog 143) of the pick-list group
 *   "group", filtered by "filter"; the goods picked are added (action 163)
 *   and the receipt reported changed (event 45); nothing picked fails.
 * Sums follow every change (recalculate()). A sale document needs its cards
 * verified while one of them is not; verifyCard() refuses a card that
 * carries a verification error.
 */
namespace SimulatedEditing {
// The stand-in's command that lets the customer pick goods from a list.
enum { PICK_GOODS = 169 };

void install(ActionQueueController *queue);
// Position sums from their prices and quantities, then the totals (less
// the bonus points spent).
void recalculate(AbstractDocument &document);
void verifyCard(const QSharedPointer<DocumentCardRecord> &card);
// A sale document needs its cards verified while one of them is not.
void updateVerifyNeed(AbstractDocument &document);
}
