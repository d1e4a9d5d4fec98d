#pragma once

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
 *   chosen quantities and sums, may be paid back up to its total in the
 *   sale's currencies, and the core goes from the return context to
 *   forming; with nothing chosen it shows an error and fails.
 * Outside the return context 7 opens a return (BackBySaleLogic) and the
 * others do what the checkout set them to do before.
 */
namespace SimulatedReturns {
void install(ActionQueueController *queue);
}
