/*
 * Edits the session's open receipt through queue behaviours: changing a position's quantity from
 * the modifiers, removing a position, payment, card, coupon or campaign, choosing an index price,
 * and picking goods, which runs the add action. Edits that change the receipt end with
 * recalculate(), which rebuilds position sums, totals, the bonus deduction and the paid sum.
 * updateVerifyNeed and verifyCard keep a sale's card-verification flag in step with its cards.
 * Failures return false, dispatch an event with a tr::Tr text, or throw DocumentException.
 */
#include "simulatedediting.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "basicexception.h"
#include "catalogue.h"
#include "contextmanager.h"
#include "dialog.h"
#include "finally.h"
#include "mockfactory.h"
#include "picklistparams.h"
#include "discountcodes.h"
#include "saledocument.h"
#include "session.h"
#include "simulatedpayment.h"
#include "singleton.h"

#include <cmath>

namespace SimulatedEditing {

namespace {

const tr::Tr kNotFound{QStringLiteral("undefined"), QStringLiteral("Позиция не найдена в документе")};

QSharedPointer<AbstractDocument> openDocument()
{
    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    // changeQuantity and remove start here, so a missing or closed document aborts them with a
    // DocumentException rather than a false result.
    if (!document || !document->isOpen())
        throw DocumentException(tr::Tr(QStringLiteral("undefined"), QStringLiteral("Документ не открыт")), true);
    return document;
}

double roundMoney(double amount)
{
    // Rounds to whole cents by scaling by 100: 10.006 becomes 1000.6, then 1001, then 10.01.
    return std::round(amount * 100) / 100;
}

void dispatch(int code, const char *name, const tr::Tr &text)
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(
        Event(code, {{QString::fromLatin1(name), QVariant::fromValue(text)}}));
}

// Takes the list by value and returns it without the element, so the caller stores the result back
// through its setter. An index outside the list throws the not-found DocumentException.
template <typename List>
List removedAt(List list, int index)
{
    if (index < 0 || index >= list.size())
        throw DocumentException(kNotFound, true);
    list.removeAt(index);
    return list;
}

bool changeQuantity(const control::Action &action)
{
    ModifiersContainer *modifiers = Singleton<Session>::getInstance()->getModifiersContainer();
    // Declared before openDocument so the modifiers are cleared on every exit, including that
    // exception and each false return below.
    const Finally clear([modifiers] { modifiers->clearAll(); });
    const QSharedPointer<AbstractDocument> document = openDocument();
    const QSharedPointer<TGoodsItem> position =
        document->getPosition(action.getArgument(QStringLiteral("position")).toInt());
    if (!position) {
        dispatch(63, "text", kNotFound);
        return false;
    }
    const QVariantMap quantity = modifiers->getQuantity();
    const double value = quantity.value(QStringLiteral("value")).toDouble();
    // An empty quantity map is refused on its own, as is any value outside ModifiersLogic's
    // bounds. These errors go out as event 30 with "errorText", while a missing position uses
    // event 63 with "text".
    if (quantity.isEmpty() || value < ModifiersLogic::minQuantity() || value > ModifiersLogic::maxQuantity()) {
        dispatch(30, "errorText",
                 tr::Tr(QStringLiteral("quantityInputInvalid"), QStringLiteral("Недопустимое значение количества")));
        return false;
    }
    // Piece goods take only whole numbers, so 1.5 is refused; fractional units accept it.
    if (!position->getTmcUnit().isFractional() && value != std::floor(value)) {
        dispatch(30, "errorText",
                 tr::Tr(QStringLiteral("quantityNotWhole"), QStringLiteral("Количество штучного товара должно быть целым")));
        return false;
    }
    position->setQuantity(value);
    position->setBquantMode(quantity.value(QStringLiteral("mode")).toInt());
    recalculate(*document);
    return true;
}

bool remove(const control::Action &action)
{
    const QSharedPointer<AbstractDocument> document = openDocument();
    const QString item = action.getArgument(QStringLiteral(SIMULATED_REMOVED_ITEM)).toString();
    const int index = action.getArgument(QStringLiteral("index")).toInt();
    // A position is removed when "item" names it, or when "item" is empty and a "position"
    // argument exists. An unknown item kind returns false without recalculating.
    if (item == QLatin1String("position") || (item.isEmpty() && action.contains(QStringLiteral("position")))) {
        const int at = document->getPositionIndex(action.getArgument(QStringLiteral("position")).toInt());
        document->setGoodsItems(removedAt(document->getGoodsItems(), at));
        document->selectPosition(Position());
    } else if (item == QLatin1String("payment")) {
        if (!SimulatedPayment::removePayment(*document, index))
            throw DocumentException(kNotFound, true);
    } else if (item == QLatin1String("card")) {
        document->setCardRecords(removedAt(document->getCardRecords(), index));
        // Removing a card can leave only verified cards, so the sale's verify flag is recomputed.
        updateVerifyNeed(*document);
    } else if (item == QLatin1String("coupon")) {
        document->setCoupons(removedAt(document->getCoupons(), index));
    } else if (item == QLatin1String("discount")) {
        auto sale = document.dynamicCast<SaleDocument>();
        if (!sale)
            throw DocumentException(kNotFound, true);
        sale->setSelectedCampaigns(removedAt(sale->getSelectedCampaigns(), index));
    } else {
        return false;
    }
    recalculate(*document);
    return true;
}

bool choosePrice(const control::Action &action)
{
    const auto position = action.getArgument(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>();
    bool numeric = false;
    // The price code arrives as a string in "index". Text that is not an integer, a missing
    // position, or a position without a goods card returns false. Only the first index price with
    // that code is used, and the session's current document is the one recalculated.
    const int code = action.getArgument(QStringLiteral("index")).toString().toInt(&numeric);
    if (!position || !position->getTmc() || !numeric)
        return false;
    for (const TmcIndexPrice &price : position->getTmc()->getIndexPrices()) {
        if (price.getCode() == code) {
            position->setPrice(price.getPrice());
            position->setSelectPriceNeed(false);
            if (const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument())
                recalculate(*document);
            return true;
        }
    }
    return false;
}

bool pickGoods(const control::Action &action)
{
    PickListParams params;
    params.groupId = action.getArgument(QStringLiteral("group")).toString();
    params.filter = action.getArgument(QStringLiteral("filter")).toString();
    const core::BasicDialog::Result picked =
        MockFactory<Dialog>::creator()->exec(143, {{QStringLiteral("params"), QVariant::fromValue(params)}});
    const QString code = picked.getData().toString();
    if (code.isEmpty())
        return false;
    // The chosen code goes through the queue's own add action 163, so all of its checks and events
    // apply. Event 45 follows only when that add succeeded.
    control::Action add(163);
    add.appendArgument(code, QStringLiteral("data"));
    if (!Singleton<ActionQueueController>::getInstance()->exec(add))
        return false;
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(45));
    return true;
}

} // namespace

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(PICK_GOODS), pickGoods);
    queue->setBehaviour(control::EActionType(5), changeQuantity);
    queue->setBehaviour(control::EActionType(125), remove);
    queue->setBehaviour(control::EActionType(175), choosePrice);
}

void recalculate(AbstractDocument &document)
{
    for (const QSharedPointer<TGoodsItem> &position : document.getGoodsItems()) {
        position->setSumb(SimulatedSums::positionSum(position->getPrice(), position->getQuantity(),
                                                     position->getDiscountAbsolute()));
    }
    SimulatedSums::recalculate(document);
    // Bonus points pay by lowering the total.
    document.setTotal(roundMoney(document.getTotal() - document.getBonusSum()));
    // The paid sum is rebuilt from scratch as the rounded total of all payment amounts; for
    // example, 50 and 37.5 give 87.5.
    double paid = 0;
    for (const QSharedPointer<MoneyItem> &payment : document.getMoneyItems())
        paid += payment->getAmount();
    document.setPaidSum(roundMoney(paid));
}

void updateVerifyNeed(AbstractDocument &document)
{
    if (auto *sale = qobject_cast<SaleDocument *>(&document)) {
        bool need = false;
        // need becomes true as soon as any card is unverified. A document that is not a
        // SaleDocument is left unchanged.
        for (const auto &card : sale->getCardRecords())
            need = need || !card->isVerified();
        sale->setVerifyCardsNeed(need);
    }
}

void verifyCard(const QSharedPointer<DocumentCardRecord> &card)
{
    if (!card)
        return;
    // A card with a stored verification error throws that error as its text and stays unverified.
    // Otherwise it is marked verified and the session document's flag is recomputed.
    if (!card->getVerifyError().isEmpty())
        throw DocumentException(tr::Tr(QStringLiteral("undefined"), card->getVerifyError()), true);
    card->setVerified(true);
    if (const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument())
        updateVerifyNeed(*document);
}

} // namespace SimulatedEditing
