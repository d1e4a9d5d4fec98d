#pragma once

class AbstractDocument;
class ActionQueueController;

/*
 * The simulated checkout's return by sale receipt. BackBySaleLogic opens
 * the return (see backbysalelogic.h); while the core is in the return
 * context (18) these actions choose what goes back, as "quantBack" of the
 * return's positions (each position keeps the quantity sold):
 * - 151: every position whole;
 * - 124: nothing;
 * - 163 ("data" a code): one more unit (a fractional position: all of it)
 *   of the first position of those goods not yet chosen whole; an unknown
 *   code shows an error and fails;
 * - 95 ("position" a number): asks the quantity with the core's text entry
 *   (dialog 80); more than was sold, or not a number, shows an error and
 *   fails;
 * - 125 ("position" a number): nothing of that position;
 * - 7: confirms the choice: the return keeps the chosen positions with the
 *   chosen quantities and sums, may be paid back up to its total in each
 *   currency the sale was paid in, up to what the sale kept in it (less
 *   the change and what its earlier returns paid back), and the core goes
 *   from the return context to forming; with nothing chosen it shows an
 *   error and fails.
 * - 126 (subtotal): refused; the return goes to payment once confirmed.
 * Outside the return context 7 opens a return (BackBySaleLogic) and the
 * others do what the checkout set them to do before.
 *
 * A return opens with what earlier returns of the sale left: each position
 * of the sale keeps in "quantBack" the quantity returned, and a sale
 * returned whole shows an error and opens nothing. It opens on top of the
 * core's current context; while a receipt is open it is refused with a
 * DocumentException, before anything is asked.
 */
namespace SimulatedReturns {
void install(ActionQueueController *queue);
// Counts the goods of the return `closed` as returned on its sale receipt;
// any other document is left alone. Called once the return is closed.
void settle(const AbstractDocument &closed);
}
