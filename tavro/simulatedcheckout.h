#pragma once

class ActionQueueController;

/*
 * The default behaviour of the stand-in core: a small simulated checkout.
 * - 157 (start the checkout): the core reports that it is ready (event 95);
 * - 158, 159, 160: the answer of the innermost waiting dialog;
 * - every other type: does nothing and succeeds.
 */
namespace SimulatedCheckout {
void install(ActionQueueController *queue);
}
