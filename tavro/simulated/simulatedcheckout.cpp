/*
 * Registers the simulated checkout's behaviours on an ActionQueueController. Each behaviour is a
 * callable that takes the control::Action and returns whether it succeeded. The start,
 * dialog-answer, training-mode, X-report and interface-language behaviours are set inline here.
 * The rest come from the install() functions of the other simulated modules, called in a fixed
 * order after them. Dialog answers pass through answerOf to become a core::BasicDialog::Result
 * before Dialog::answer receives them.
 */
#include "simulatedcheckout.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "dialog.h"
#include "mockfactory.h"
#include "salebehaviours.h"
#include "session.h"
#include "simulateddocuments.h"
#include "simulatedreturns.h"
#include "simulatedfiscal.h"
#include "simulatedediting.h"
#include "simulatedpayment.h"
#include "singleton.h"

namespace SimulatedCheckout {

namespace {

// Builds what the waiting dialog receives. An answer carries the data, source, raw text and input
// type from the action's arguments; a confirmation carries only its boolean "data"; any other
// type, such as an acknowledge, reads as data true.
core::BasicDialog::Result answerOf(const control::Action &action)
{
    core::BasicDialog::Result result;
    switch (int(action.getActionType())) {
    case control::DIALOG_ANSWER:
        result.setData(action.getArgument(QStringLiteral("data")));
        result.setSource(EInput::Source(action.getArgument(QStringLiteral("source")).toInt()));
        result.setRawData(action.getArgument(QStringLiteral("rawdata")).toString());
        result.setType(action.getArgument(QStringLiteral("inputtype")).toInt());
        break;
    case control::DIALOG_CONFIRM:
        result.setData(action.getArgument(QStringLiteral("data")).toBool());
        break;
    default: // acknowledged
        result.setData(true);
        break;
    }
    return result;
}

} // namespace

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::START_POS, [](const control::Action &) {
        Singleton<ActivityNotifier>::getInstance()->dispatch(Event(EActivityListener::EVENT_POS_READY));
        return true;
    });
    for (auto type : {control::DIALOG_ANSWER, control::DIALOG_CONFIRM, control::DIALOG_ACKNOWLEDGE}) {
        queue->setBehaviour(type, [](const control::Action &action) {
            return Dialog::answer(answerOf(action));
        });
    }
    // One loop sets both training-mode types: 54 stores true and 56 stores false in the session's
    // state 1. While the current document is open, the action returns false and the state is left
    // as it was.
    for (const auto &[type, on] : {std::pair{54, true}, std::pair{56, false}}) {
        queue->setBehaviour(control::EActionType(type), [on = on](const control::Action &) {
            Session *session = Singleton<Session>::getInstance();
            if (session->getDocument()->isOpen())
                return false;
            session->setState(1, on);
            return true;
        });
    }
    queue->setBehaviour(control::X_REPORT, [](const control::Action &) {
        MockFactory<Dialog>::creator()->showInfo(
            tr::Tr(QStringLiteral("xReportPrinted"), QStringLiteral("Отчёт без гашения напечатан")), false);
        return true;
    });
    queue->setBehaviour(control::EActionType(63), [](const control::Action &action) {
        tr::Tr::setUiLanguage(action.getArgument(QStringLiteral("name")).toString());
        return true;
    });
    SimulatedPayment::install(queue);
    SimulatedFiscal::install(queue);
    SaleBehaviours::install(queue);
    SimulatedEditing::install(queue);
    SimulatedDocuments::install(queue);
    // Last: the return's selection wraps what the others set for its types.
    SimulatedReturns::install(queue);
}

} // namespace SimulatedCheckout
