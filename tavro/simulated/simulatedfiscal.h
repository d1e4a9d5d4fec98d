#pragma once

class AbstractDocument;
class ActionQueueController;

/*
 * The simulated checkout's fiscal side, as a real checkout would run it:
 * - 137 (close the receipt): in the payment context (7) the receipt must be
 *   paid (else event 41, refused) and the core moves to the closing context
 *   (8); in the closing context the receipt is closed in the fiscal
 *   register: a configured number of closes fail first (event 43), a
 *   closed shift refuses (event 43); a receipt with a customer's address is
 *   sent by e-mail (event 184 "address"); the register gives the receipt its
 *   fiscal data, runs the nested action 178 ("frNumber") that marks the
 *   close, counts its cash payments less the change in the drawer, the
 *   receipt is kept in DocumentsDao and a new current document is started;
 * - 26 (sell a gift certificate): the customer chooses a face value of the
 *   certificates on sale (dialog 133); refused with event 24 when the
 *   certificate system is down, 66 after the subtotal, 60 when none is on
 *   sale;
 * - money documents (MoneyDocumentLogic, DocumentFacade::closeDocument) and
 *   the drawer's balance (CashDrawer), which no cash out and no return's
 *   cash payback may exceed.
 * The register, its shift and counters and the certificates on sale come
 * from the host configuration (see the README).
 */
namespace SimulatedFiscal {
void install(ActionQueueController *queue);
// Whether the drawer holds `amount` of cash `valCode` to pay back on the
// return `back`, beyond the cash that the return pays back already; true
// when no fiscal register counts the drawer.
bool coversCashPayback(const AbstractDocument &back, int valCode, double amount);
}
