#pragma once

#include "action.h"

/*
 * The core's logic of cash-in and cash-out documents, reached through
 * MockFactory<MoneyDocumentLogic>::creator. A money document is started as
 * the session's current document, filled, then closed through
 * DocumentFacade::closeDocument, which moves the drawer's balance.
 */
class MoneyDocumentLogic
{
public:
    virtual ~MoneyDocumentLogic() = default;

    // Starts a money document for the action: 70 cash in, 72 cash out.
    // Refused (false) for other actions and while the fiscal register's
    // shift is closed.
    virtual bool newMoneyDocument(const control::Action &action);

    // Adds `amount` in the currency `valCode` to the current money document.
    // Throws ValutException for a currency that the checkout does not hold;
    // refuses (false) an amount of 0 or below, cash out over the drawer's
    // balance, and when the current document is no money document.
    virtual bool addMoney(int valCode, double amount);
};
