#pragma once

#include "action.h"

#include <QtGlobal>

// The core's logic of documents; reached through MockFactory<DocumentLogic>.
class DocumentLogic
{
public:
    virtual ~DocumentLogic() = default;

    // Runs an action on the current document through the action queue;
    // its success flag.
    virtual bool execute(const control::Action &action);

    // The remove action (125) for a goods position ("position": its
    // number) and for a loyalty card ("index": its place in the card list);
    // they throw the core's failures. Success flag.
    virtual bool storno(const control::Action &action);
    virtual bool removeCard(const control::Action &action);
    // Cancels the current document as the action (type 124, argument
    // "notAskConfirm") says; its success flag.
    virtual bool cancelDocument(const control::Action &action);

    // Whether a document in the closing state goes back to payment; ask:
    // whether the core may ask the operator. The stand-in's documents do
    // after a failed close.
    virtual bool isBackToPaymentNeeded(bool ask);

    // Self-service operation: the core opens documents and shifts on its own.
    virtual void setSelfService(bool on) { s_selfService = on; }
    static bool isSelfService() { return s_selfService; }

private:
    static inline bool s_selfService = false;
};
