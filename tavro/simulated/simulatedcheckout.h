#pragma once

class ActionQueueController;

/*
 * The default behaviour of the stand-in core: a small simulated checkout.
 * - 157 (start the checkout): the core reports that it is ready (event 95);
 * - 158, 159, 160: the answer of the innermost waiting dialog;
 * - 54, 56 (training mode on, off): the session's state 1, refused while
 *   the current document is open;
 * - 36 (X report): shows the message that the report was printed;
 * - 63 (interface language): tr::Tr::setUiLanguage with the argument "name";
 * - the receipt from subtotal to payment: see SimulatedPayment;
 * - closing the receipt, gift-certificate sale, cash in and out: see
 *   SimulatedFiscal;
 * - 163, 30, 16, 37 (add goods, a bag, a card, a coupon): see SaleBehaviours;
 * - 5, 125, 149, 175: editing the open receipt (see SimulatedEditing);
 * - 215, 216 (view a stored document, a report by date): see
 *   SimulatedDocuments;
 * - 7, and 151, 124, 163, 95, 125 in the return context: see
 *   SimulatedReturns;
 * - every other type: does nothing and succeeds.
 * Its attendants and menus come from the host configuration (see
 * AuthenticationManager and DictionariesDao), its goods, cards, coupons and
 * pictures too (see HostCatalogue), and the stored documents (see
 * SimulatedDocuments).
 */
namespace SimulatedCheckout {
void install(ActionQueueController *queue);
}
