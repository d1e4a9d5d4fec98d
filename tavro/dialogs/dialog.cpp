/*
 * Runs each core dialog as a dispatched event and blocks the caller until an answer arrives.
 * exec() puts a Pending record for the call on its own stack frame, lists it in g_pending and
 * waits in a nested QEventLoop. answer() and close() fill in that record's result and quit its
 * loop. The typed methods wrap exec() with their event arguments, and scanBarcode() grades the
 * scanned code afterwards.
 */
#include "dialog.h"

#include "activitynotifier.h"
#include "choiceparams.h"
#include "finally.h"
#include "markingcode.h"
#include "singleton.h"

#include <QEventLoop>
#include <QPointer>

namespace {

// One waiting exec() call. Its answered flag flips once, from the answer or close that ends it,
// and later answers and closes skip it.
struct Pending
{
    int id = 0;
    const Dialog *owner = nullptr; // not owned
    bool answered = false;
    core::BasicDialog::Result result;
    QEventLoop *loop = nullptr; // not owned: lives on the waiting frame
};

// Ids start at 1 and grow by one with each exec() call.
int g_lastDialogId = 0;
QList<Pending *> g_pending; // innermost last

// Registers the parameter types at static initialisation so that they can travel in QVariant event
// arguments; the value itself is unused.
[[maybe_unused]] const int kParamsMetaTypes = (qRegisterMetaType<ScanBarcodeParams>("ScanBarcodeParams"),
                              qRegisterMetaType<InputTextParams>("InputTextParams"));

bool passesChecks(const ScanBarcodeParams &params, const QString &code)
{
    // With no patterns any code passes; otherwise a match of a single pattern is enough.
    bool matches = params.checkPatterns.isEmpty();
    for (const QRegularExpression &pattern : params.checkPatterns)
        matches = matches || pattern.match(code).hasMatch();
    if (!matches)
        return false;
    const QString barcode = params.texts.value(QStringLiteral("barcode"));
    // The GTIN comparison applies only to marking scans whose texts name a non-empty "barcode".
    return !params.mark || barcode.isEmpty() || MarkingCode::parse(code).gtin() == barcode;
}

} // namespace

void Dialog::showMessage(MessageType type, const tr::Tr &text, bool customer)
{
    exec(77, {{QStringLiteral("message"), QVariant::fromValue(text)},
              {QStringLiteral("type"), int(type)},
              {QStringLiteral("customer"), customer}});
}

void Dialog::showInfo(const tr::Tr &text, bool customer) { showMessage(Message, text, customer); }
void Dialog::showError(const tr::Tr &text, bool customer) { showMessage(Error, text, customer); }
void Dialog::showNotice(const tr::Tr &text, bool customer) { showMessage(Warning, text, customer); }

bool Dialog::showChoice(const tr::Tr &question, bool customer)
{
    ChoiceParams params;
    params.question = QVariant::fromValue(question);
    const auto result = exec(78, {{QStringLiteral("params"), QVariant::fromValue(params)},
                                  {QStringLiteral("customer"), customer}});
    // A cancelled choice is false whatever its data holds.
    return !result.canceled() && result.getData().toBool();
}

core::BasicDialog::Result Dialog::exec(int code, const QVariantMap &arguments)
{
    // The record lives on this frame, so it must leave g_pending before exec() returns. The
    // Finally guard does that on a normal return and on an exception thrown from the dispatch.
    Pending pending;
    pending.id = ++g_lastDialogId;
    pending.owner = this;
    g_pending.append(&pending);
    const Finally unlist([&pending] { g_pending.removeOne(&pending); });

    QVariantMap args = arguments;
    args.insert(QStringLiteral("dialogId"), pending.id);
    // The id is inserted into the copy, so it replaces any "dialogId" the caller passed.
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, args));

    // The answer may have come while the event was being handled (a listener
    // that ran the answer action itself); only wait when it has not.
    if (!pending.answered) {
        QEventLoop loop;
        pending.loop = &loop;
        loop.exec();
        pending.loop = nullptr;
    }
    return pending.result;
}

core::BasicDialog::Result Dialog::scanBarcode(const ScanBarcodeParams &params)
{
    core::BasicDialog::Result result = exec(81, {{QStringLiteral("params"), QVariant::fromValue(params)}});
    const QString code = result.getData().toString();
    // Cancellation is tested first, so a cancelled scan is NONE even when its data reads
    // "withoutMark".
    if (result.canceled())
        result.setScanResult(EScanResult::NONE);
    else if (params.continueWithoutMark && code == QLatin1String("withoutMark"))
        result.setScanResult(EScanResult::WITHOUT_MARK);
    else if (passesChecks(params, code))
        result.setScanResult(EScanResult::ACCEPTED);
    else
        result.setScanResult(EScanResult::REJECTED);
    return result;
}

core::BasicDialog::Result Dialog::inputText(const InputTextParams &params)
{
    return exec(80, {{QStringLiteral("params"), QVariant::fromValue(params)}});
}

void Dialog::showShiftWarning(const tr::Tr &text, int type, int timeout)
{
    exec(77, {{QStringLiteral("message"), QVariant::fromValue(text)},
              {QStringLiteral("type"), type},
              {QStringLiteral("timeout"), timeout},
              {QStringLiteral("customer"), false}});
}

bool Dialog::isShown() const
{
    // Records already answered, whose exec() has not yet returned, do not count.
    for (const Pending *p : qAsConst(g_pending)) {
        if (p->owner == this && !p->answered)
            return true;
    }
    return false;
}

void Dialog::close()
{
    // Walks from the innermost record outwards, so this object's nested dialogs end before its
    // outer ones.
    for (int i = g_pending.size() - 1; i >= 0; --i) {
        Pending *p = g_pending.at(i);
        if (p->owner != this || p->answered)
            continue;
        p->answered = true;
        p->result = core::BasicDialog::Result();
        p->result.setCanceled();
        if (p->loop)
            p->loop->quit();
        // The announcement may run a nested loop that unlists frames.
        const int id = p->id;
        Singleton<ActivityNotifier>::getInstance()->dispatch(Event(180, {{QStringLiteral("dialogId"), id}}));
        // The list may have shrunk during the dispatch. Clamping keeps the next index in range:
        // with i 3 and size now 2, i becomes 2 and the next visit is 1.
        i = qMin(i, g_pending.size());
    }
}

bool Dialog::answer(const core::BasicDialog::Result &result)
{
    // Picks the innermost unanswered record of any Dialog object, not only this one's, and gives
    // the result to that record alone.
    for (int i = g_pending.size() - 1; i >= 0; --i) {
        Pending *p = g_pending.at(i);
        if (p->answered)
            continue;
        p->answered = true;
        p->result = result;
        if (p->loop)
            p->loop->quit();
        return true;
    }
    return false;
}

QList<int> Dialog::pendingDialogs()
{
    QList<int> ids;
    for (const Pending *p : g_pending)
        ids.append(p->id);
    return ids;
}
