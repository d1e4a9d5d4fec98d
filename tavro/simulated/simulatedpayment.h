#pragma once

class ActionQueueController;

/*
 * The simulated checkout's receipt from subtotal to payment, as a real
 * checkout would run it:
 * - 126 (subtotal): forming (context 6) → payment (context 7, document
 *   status 2); refused on an empty or closed receipt with event 14
 *   ("message", "error" true);
 * - 149 (back to forming): payment → forming, the payments given back;
 *   refused after a card payment with event 39 ("text");
 * - 124 (cancel): closes the open document, asking first unless
 *   "notAskConfirm" is true; refused after a card payment (event 39);
 * - 4 (payment) in the payment context: cash ("amount", "valCode", with
 *   change), a processing tender ("credit", "full", "valCode" or the credit
 *   tender) through its terminal: a card terminal that asks for the card
 *   (event 84) and declines the cards of "Tavro.declinedCards.<number>"
 *   (event 40 "answerCode", "tenderCode", "message"), a QR code (event 179)
 *   approved after "approveAfter" ms by closing its own dialog (180), a QR
 *   scan (event 81); a gift certificate ("certificate") asked for by
 *   event 84, "full" or "amount";
 * - 83 (bonus payment): points of the receipt's loyalty card, asked with
 *   event 176;
 * - 189 (customer address "customerAddress"), 200 ("printMode").
 * A refused payment raises event 46 ("text", "forCustomer"); every change
 * of the payments raises event 58. The tenders, declined cards and
 * certificates come from the host configuration (see the README).
 */
namespace SimulatedPayment {
void install(ActionQueueController *queue);
}
