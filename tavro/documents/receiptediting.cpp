// The core's services that edit an open receipt: removals by their owners,
// the loyalty recalculation, card verification and the document store. The
// work itself is the simulated checkout's (SimulatedEditing).
#include "cardaddlogic.h"
#include "couponlogic.h"
#include "documentlogic.h"
#include "loyaltysystemlayer.h"
#include "manualdiscountlogic.h"
#include "savetofilelogic.h"
#include "stornopaymentlogic.h"

#include "actionqueuecontroller.h"
#include "simulatedediting.h"
#include "singleton.h"
#include "uncloseddocumentlogic.h"

namespace {

// The remove action runs through the queue, so that the core's hooks see
// it; the owner tells the simulated checkout what is removed.
bool runRemoval(control::Action action, const char *item)
{
    action.appendArgument(QString::fromLatin1(item), QStringLiteral(SIMULATED_REMOVED_ITEM));
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

} // namespace

bool DocumentLogic::storno(const control::Action &action) { return runRemoval(action, "position"); }
bool DocumentLogic::removeCard(const control::Action &action) { return runRemoval(action, "card"); }

bool StornoPaymentLogic::stornoPayment(const control::Action &action, bool, bool, bool)
{
    return runRemoval(action, "payment");
}

bool CouponLogic::removeCoupon(const control::Action &action) { return runRemoval(action, "coupon"); }

bool ManualDiscountLogic::removeManualDiscount(const control::Action &action)
{
    return runRemoval(action, "discount");
}

void LoyaltySystemLayer::recalculate(const QSharedPointer<AbstractDocument> &document)
{
    ++m_recalculations;
    if (document)
        SimulatedEditing::recalculate(*document);
}

void CardAddLogic::verifyCard(const QSharedPointer<DocumentCardRecord> &card, int, int, double)
{
    SimulatedEditing::verifyCard(card);
}

void SaveToFileLogic::save(const QSharedPointer<AbstractDocument> &document, const QString &)
{
    if (document)
        UnclosedDocumentLogic::save(*document);
}
