/*
 * Builds the shared state for the receipt-editing tests. SetUp creates a fresh open SaleDocument,
 * fills every kind of list on it, and passes it to the inherited ReceiptTest through setDocument.
 * After that, tests raise events through the ActivityNotifier singleton and inspect two sides. One
 * side is the document's own lists, read through the collect-based helpers, together with the
 * ActionQueueController history. The other side is the calls recorded by the front-end, read
 * through last(). goods() gives each item a goods card with the same unit and price, so item and
 * card agree.
 */
#pragma once
// What the receipt-editing tests share: a fresh core, a front-end that
// records what the bridge sends, the real receipt mirror, and an open sale
// receipt with something of every kind on it.

#include "receipt_fixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <saledocument.h>

#include "check.pb.h"
#include "events.pb.h"

#include <QStringList>

#include <functional>

namespace saleedittest {

// Two units used by the positions; the second argument is true only for kilograms, the same rule
// the pick-list tests use when they build cards.
const TmcUnit kPieces(QStringLiteral("шт"), false);
const TmcUnit kKilograms(QStringLiteral("кг"), true);

inline QSharedPointer<TGoodsItem> goods(const QString &name, const TmcUnit &unit, double price, double quantity)
{
    // The barcode is "46" followed by the name's hash modulo 100000, so it depends only on the
    // name. The card then takes the name as its code, plus the item's unit and price.
    const QSharedPointer<TGoodsItem> item =
        receipttest::goodsItem(0, QStringLiteral("46%1").arg(qHash(name) % 100000), name, unit, price, quantity);
    item->getTmc()->setCode(name);
    item->getTmc()->setTmcUnit(unit);
    item->getTmc()->setPrice(price);
    return item;
}

// The values `get` gives for the items of `list`, in order.
template <typename List, typename Get>
auto collect(const List &list, Get get)
{
    // decltype does not evaluate list.first(), so an empty list gives an empty result without
    // touching a missing element.
    QList<decltype(get(*list.first()))> values;
    for (const auto &item : list)
        values.append(get(*item));
    return values;
}

class SaleEditTest : public receipttest::ReceiptTest
{
protected:
    // Positions 1 "Хлеб" (2 pieces), 2 "Яблоки" (1.5 kg), 3 "Молоко";
    // payments "Наличные", "Карта"; cards "Карта А", "Карта Б"; coupons
    // "C-1", "C-2"; campaigns 10, 20, 30.
    void SetUp() override
    {
        // A new document for each test, so edits made by one test never reach the next.
        document.reset(new SaleDocument);
        document->setStatus(EDocument::OPEN);
        document->addGoodsItem(goods(QStringLiteral("Хлеб"), kPieces, 45.5, 2));
        document->addGoodsItem(goods(QStringLiteral("Яблоки"), kKilograms, 120, 1.5));
        document->addGoodsItem(goods(QStringLiteral("Молоко"), kPieces, 89.9, 1));
        // Both payments have amount 10; the helpers below read back only their names.
        QList<QSharedPointer<MoneyItem>> payments;
        for (const char *name : {"Наличные", "Карта"}) {
            payments.append(QSharedPointer<MoneyItem>::create());
            payments.last()->setValName(QString::fromUtf8(name));
            payments.last()->setAmount(10);
        }
        document->setMoneyItems(payments);
        QList<QSharedPointer<DocumentCardRecord>> cards;
        for (const char *name : {"Карта А", "Карта Б"}) {
            cards.append(QSharedPointer<DocumentCardRecord>::create());
            cards.last()->setName(QString::fromUtf8(name));
        }
        document->setCardRecords(cards);
        QVector<QSharedPointer<Coupon>> coupons;
        for (const char *number : {"C-1", "C-2"}) {
            coupons.append(QSharedPointer<Coupon>::create());
            coupons.last()->setNumber(QString::fromUtf8(number));
        }
        document->setCoupons(coupons);
        document->setSelectedCampaigns({SelectedCampaign(10, QStringLiteral("Скидка 10")),
                                        SelectedCampaign(20, QStringLiteral("Скидка 20")),
                                        SelectedCampaign(30, QStringLiteral("Скидка 30"))});
        // Handed over only once every list is filled, so whatever setDocument reads of the receipt
        // is already complete.
        setDocument(document);
    }

    static ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }
    static void raise(int code, const QVariantMap &arguments)
    {
        Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
    }

    template <typename Request>
    Request last(const std::string &method) const
    {
        const auto calls = frontEnd.calls(method);
        // With no recorded call the result is a default-constructed message, so field checks
        // compare against default values instead of indexing an empty list.
        return calls.empty() ? Request() : calls.back().template as<Request>();
    }

    // What is on the receipt now, as the core holds it.
    QList<int> positionIds() const { return collect(document->getGoodsItems(), std::mem_fn(&TGoodsItem::getPosnum)); }
    QStringList paymentNames() const { return collect(document->getMoneyItems(), std::mem_fn(&MoneyItem::getValName)); }
    QStringList cardNames() const
    {
        return collect(document->getCardRecords(), std::mem_fn(&DocumentCardRecord::getName));
    }
    QStringList couponNumbers() const { return collect(document->getCoupons(), std::mem_fn(&Coupon::getNumber)); }
    QList<int> campaignIds() const
    {
        QList<int> ids;
        for (const SelectedCampaign &campaign : document->getSelectedCampaigns())
            ids.append(campaign.getId());
        return ids;
    }

    // How many actions of `type` the core ran.
    static int actionCount(int type)
    {
        int count = 0;
        // The bool adds 1 for each entry of the singleton queue's history whose type matches.
        for (const control::Action &action : queue()->history())
            count += action.getActionType() == type;
        return count;
    }

    QSharedPointer<SaleDocument> document;
};

} // namespace saleedittest
