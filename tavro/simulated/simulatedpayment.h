#pragma once

class AbstractDocument;
class ActionQueueController;

/*
 * The simulated checkout's receipt from subtotal to payment, as a real
 * checkout would run it:
 * - 126 (subtotal): forming (context 6) → payment (context 7, document
 *   status 2); refused on an empty or closed receipt with event 14
 *   ("message", "error" true);
 * - 149 (back to forming): payment → forming, the payments given back;
 *   refused after a card payment with event 39 ("text"); after a failed
 *   close (the receipt still open in context 8) it goes back to payment,
 *   paid as it was, and isBackToPaymentNeeded() is true;
 * - 124 (cancel): closes the open document, asking first unless
 *   "notAskConfirm" is true; refused after a card payment (event 39);
 * - 4 (payment) in the payment context: cash ("amount", "valCode", with
 *   change), a processing tender ("credit", "full", "valCode" or the credit
 *   tender) through its terminal: a card terminal that asks for the card
 *   (event 84) and declines the cards of "Tavro.declinedCards.<number>"
 *   (event 40 "answerCode", "tenderCode", "message"), a QR code (event 179)
 *   approved after "approveAfter" ms by closing its own dialog (180) for
 *   what is due then, refused after "timeout" s, a QR scan (event 81); a
 *   gift certificate ("certificate") asked for by event 84, "full" or
 *   "amount"; one payment at a time: another one while a payment waits
 *   for its terminal or dialog is refused;
 * - 83 (bonus payment): points of the receipt's loyalty card, asked with
 *   event 176;
 * - 189 (customer address "customerAddress"), 200 ("printMode").
 * A refused payment raises event 46 ("text", "forCustomer"); every change
 * of the payments raises event 58. The tenders, declined cards and
 * certificates come from the host configuration (see the README).
 */
namespace SimulatedPayment {
void install(ActionQueueController *queue);

// Takes the payment at `index` off `doc` (the remove action, 125) and gives
// back what it took: a gift certificate's balance, a return's permitted
// payback, the bonus points of the bonus payment (the index after the
// payment records). Throws DocumentException for a card payment, which
// cannot be undone here; false when there is no payment at `index`.
bool removePayment(AbstractDocument &doc, int index);

// Whether the receipt goes back from the closing context to payment: after
// a failed close.
bool isBackToPaymentNeeded();
}
