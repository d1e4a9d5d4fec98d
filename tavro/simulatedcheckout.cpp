/*
 * Installs queue behaviours for a simulated checkout. A START_POS action dispatches the POS-ready
 * event through the activity notifier and succeeds. Each of the three dialog action types is
 * turned into a dialog result by answerOf and handed to Dialog::answer, whose return value becomes
 * the action's outcome.
 */
#include "simulatedcheckout.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "dialog.h"
#include "singleton.h"

namespace SimulatedCheckout {

namespace {

// DIALOG_ANSWER copies data, source, raw data and input type from the action's arguments.
// DIALOG_CONFIRM keeps only its data, as a bool. DIALOG_ACKNOWLEDGE falls to the default and
// answers true.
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
}

} // namespace SimulatedCheckout
