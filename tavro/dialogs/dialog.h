#pragma once

#include "basicdialog.h"
#include "inputtextparams.h"
#include "scanbarcodeparams.h"
#include "tr.h"

#include <QVariantMap>

/*
 * The core's dialogs. Each one gets a fresh dialog id, is dispatched to the
 * activity listeners as an event whose arguments carry "dialogId", and then
 * waits in a nested event loop until an answer action (158 typed answer,
 * 159 yes/no, 160 acknowledgement) is run. Answers go to the innermost
 * dialog still waiting. An exception thrown while the dialog event is
 * dispatched ends the dialog and passes on to the caller.
 *
 * Reached through MockFactory<Dialog>::creator. Main thread only.
 */
class Dialog
{
public:
    enum MessageType { Message = 0, Error = 1, Warning = 2 };

    virtual ~Dialog() = default;

    // A message to acknowledge (event 77). customer: shown to the customer.
    virtual void showInfo(const tr::Tr &text, bool customer);
    virtual void showError(const tr::Tr &text, bool customer);
    virtual void showNotice(const tr::Tr &text, bool customer);

    // A question with OK and Cancel (event 78); true for OK.
    virtual bool showChoice(const tr::Tr &question, bool customer);

    // A barcode or marking-code scan (event 81). The result carries the
    // scanned code as "data" and how the scan ended as its scan result: a
    // code is ACCEPTED when it matches one of the check patterns (any code
    // when there are none) and, for a marking code whose parameters name a
    // "barcode", carries that GTIN; the literal "withoutMark" when going on
    // without a mark is allowed is WITHOUT_MARK; no data is NONE (cancelled).
    virtual core::BasicDialog::Result scanBarcode(const ScanBarcodeParams &params);
    // A text entry (event 80); the result's "data" is the text entered,
    // invalid when the entry was cancelled.
    virtual core::BasicDialog::Result inputText(const InputTextParams &params);

    // The warning that a shift ends or is over (event 77 for the operator,
    // of the message type `type`); timeout 0: no timeout.
    virtual void showShiftWarning(const tr::Tr &text, int type, int timeout);

    // Whether a dialog that this object raised still waits for its answer.
    virtual bool isShown() const;
    // Ends this object's waiting dialogs, innermost first, as cancelled: the
    // core announces each with the dialog-close event 180 ("dialogId").
    virtual void close();

    // Raises the dialog event `code` with `arguments` and waits for its answer.
    virtual core::BasicDialog::Result exec(int code, const QVariantMap &arguments);

    // Hands an answer to the innermost waiting dialog. False when none waits.
    static bool answer(const core::BasicDialog::Result &result);
    // Ids of the dialogs waiting, innermost last.
    static QList<int> pendingDialogs();

protected:
    void showMessage(MessageType type, const tr::Tr &text, bool customer);
};
