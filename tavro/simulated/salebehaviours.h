#pragma once

class ActionQueueController;

/*
 * The simulated checkout's sale: what the add actions do and which activity
 * events they raise, as a checkout does. The data (goods, cards, coupons,
 * weight barcodes, quantity limits) come from HostCatalogue.
 *
 * - 163, add by input ("data", "rawdata", "source", "inputtype"): the text
 *   is parsed (a weight barcode leaves its weight in the session's
 *   modifiers, mode 3) and its goods card looked up.
 *   - unknown: event 19 {"barcode" the code, "bycode" typed on the keyboard,
 *     "text" a tr::Tr}; nothing is added;
 *   - typed on the keyboard (source 1) for goods that ask their quantity
 *     when typed, while the modifiers hold no quantity: event 200
 *     {"barcode" the text, "source"}; nothing is added (whoever handles it
 *     sets a quantity and runs the add again);
 *   - marked goods (type 7) sold by the piece: the core's mark scan
 *     (dialog event 81) unless the modifiers hold a mark; a code the scan
 *     accepted becomes the mark, a declined scan cancels the add;
 *   - goods with quantity option 32 or 64: event 29 {"position" the goods
 *     item about to be added}, so that a listener sets the quantity into
 *     the modifiers (for weighed marked goods, the mark too); without one
 *     the add is refused (event 24);
 *   - marked goods, however their mark came: a mark of another goods' GTIN,
 *     or none where "MarkedGoods:addWithoutScanMark" does not allow going
 *     without, is refused with event 24;
 *   - the modifiers' quantity is applied; a quantity of 0 or below, or
 *     outside ModifiersLogic's limits, is refused with event 24 {"text",
 *     "forCustomer" true};
 *   - otherwise the position is added to the current receipt (opened when
 *     needed) under a new number, the totals are recomputed, and event 18
 *     {"position"} follows.
 * - 30, bag ("data", "source", "quantity"): an add of the bag's goods card,
 *   with "quantity" as an entered quantity when it is not 0.
 * - 16, card ("cardNumber", "phoneNumber" or "paymentCode" by
 *   "cardNumberType" 0, 1 or 6): unknown, event 51 {"text"}; blocked, event
 *   52 {"text"}; else a card record is added to the receipt (unverified
 *   when the card asks for verification, which the sale document then needs).
 * - 37, coupon ("data" a core::BasicDialog::Result with the number):
 *   unknown, event 121 {"text", "forCustomer" true}; on a receipt without
 *   goods while CouponLogic does not allow it, event 24; else the coupon is
 *   applied.
 *
 * Events reach the listeners nested in the action; a listener's exception
 * passes out of the action. One thrown on event 18 takes the position off
 * the receipt again first (the receipt itself stays open). Each of these
 * actions clears the session's modifiers when it ends, however it ends.
 */
namespace SaleBehaviours {
void install(ActionQueueController *queue);
}
