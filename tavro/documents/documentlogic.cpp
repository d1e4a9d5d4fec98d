/*
 * Hands document and bag actions straight to the ActionQueueController singleton and returns its
 * success flag. applyModifiers copies the session's pending quantity modifier onto a goods
 * position.
 */
#include "documentlogic.h"
#include "positionlogic.h"

#include "actionqueuecontroller.h"
#include "modifierscontainer.h"
#include "session.h"
#include "simulatedpayment.h"
#include "singleton.h"

bool DocumentLogic::execute(const control::Action &action)
{
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

bool PositionLogic::addBag(const control::Action &action, bool)
{
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

bool DocumentLogic::isBackToPaymentNeeded(bool)
{
    // The ask flag is ignored; the answer comes from SimulatedPayment's state alone.
    return SimulatedPayment::isBackToPaymentNeeded();
}

bool DocumentLogic::cancelDocument(const control::Action &action)
{
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

void PositionLogic::applyModifiers(const QSharedPointer<TGoodsItem> &position)
{
    const QVariantMap quantity = Singleton<Session>::getInstance()->getModifiersContainer()->getQuantity();
    // Nothing changes for a null position or when no quantity modifier is pending. A missing value
    // or mode reads as 0.
    if (position && !quantity.isEmpty()) {
        position->setQuantity(quantity.value(QStringLiteral("value")).toDouble());
        position->setBquantMode(quantity.value(QStringLiteral("mode")).toInt());
    }
}
