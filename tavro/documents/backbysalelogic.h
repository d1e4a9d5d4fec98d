#pragma once

#include "action.h"

/*
 * The core's logic of returns by sale receipt. backBySale() (action 7)
 * asks, through the core's own dialogs, for the closed sale receipt to
 * return from: an entry of its number, or, when the entry is left empty,
 * the table of closed sale receipts. It then opens a return of that
 * receipt (BackBySaleDocument, every position of the sale with nothing yet
 * chosen to go back) as the current document and enters the return
 * context. False when no receipt was chosen or none was found. Runs the
 * core's dialogs with their nested loops; a cancelled dialog call passes out.
 *
 * Reached through MockFactory<BackBySaleLogic>. Main thread only.
 */
class BackBySaleLogic
{
public:
    // The core's context of choosing what goes back.
    static constexpr int kReturnContext = 18;

    virtual ~BackBySaleLogic() = default;

    virtual bool backBySale(const control::Action &action);

    static void setFullBackForMultiplePayments(bool on) { s_fullBackForMultiplePayments = on; }
    static bool fullBackForMultiplePayments() { return s_fullBackForMultiplePayments; }

private:
    static inline bool s_fullBackForMultiplePayments = false;
};
