// The receipt mirror: the whole receipt rebuilt from the core's current
// document and sent after every change, then the enabled commands of the
// current mode that changed. Reads formActions, lastMode and tags; writes
// only the enabled flags of formActions.
#include "dravomirel.h"

#include "wirevalues.h"

#include <abstractdocument.h>
#include <backbysaledocument.h>
#include <basicexception.h>
#include <config.h>
#include <contextmanager.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>
#include <valutcollection.h>

#include "check.pb.h"
#include "misc.pb.h"

namespace {

using PaymentType = mirel::Check::Payment::Type;

// Document types and payment operations of the core that the mirror tells apart.
constexpr int kSaleDocument = 1;
constexpr int kReturnDocument = 25;
constexpr int kCashOperation = 0;
constexpr int kGiftCardOperation = 3;
constexpr int kBankCardOperation = 10;
constexpr int kBonusDiscountType = 5;
constexpr int kQuantityFromScale = 4;
constexpr int kGoodsSaleOpcode = 50;

// Goods options of the goods card.
constexpr qint64 kVisualVerify = 0x10;
constexpr qint64 kNoWeightControl = 0x2000;
constexpr qint64 kLowWeight = 0x4000;
constexpr qint64 kFuzzyWeight = 0x20000;

void addPaymentType(mirel::Check &check, PaymentType type, int code = 0)
{
    mirel::Check::Payment::TypeExt *entry = check.add_paymenttypes();
    entry->set_type(type);
    entry->set_code(code);
}

// Cash is offered for a return while something may still be paid back in it.
void addCashBackType(mirel::Check &check, const AbstractDocument &document, const Valut &cash)
{
    const double cashBack = document.getBackSum(cash.getCode());
    if (wire::isAboveZero(cashBack)) {
        addPaymentType(check, mirel::Check::Payment::CASH, cash.getCode());
        check.set_cashbacklimit(wire::toHundredths(cashBack));
    }
}

// The processing currencies that the return may be paid back in.
void addPermittedPaymentTypes(mirel::Check &check, const BackBySaleDocument &document)
{
    const ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    const QList<int> codes = document.permittedPayment().keys(); // ascending
    for (int code : codes) {
        if (!valuts->getValut(code).isProcessing())
            continue;
        mirel::Check::Payment::TypeExt *entry = check.add_paymenttypes();
        entry->set_type(mirel::Check::Payment::UNDEFINED);
        entry->set_code(code);
        // Without a card-payment currency the entry is still offered, as a
        // processing currency of no particular kind.
        try {
            if (code == valuts->getCardValut().getCode())
                entry->set_type(mirel::Check::Payment::BANKCARD);
        } catch (...) {
        }
    }
}

// The position's own tags, "goodsKit" for a part of a goods kit and the
// tags configured for its catalogues; each once, in the order first met,
// and "nonexcise" overrides "excise".
QStringList positionTags(const TGoodsItem &item, const Tmc &goods, const QMap<QString, QStringList> &catalogTags)
{
    QStringList list = item.getTags();
    if (!item.getGoodsKitBarcode().isEmpty())
        list.append(QStringLiteral("goodsKit"));
    const QList<TmcCatalog> catalogs = goods.getCatalogs();
    for (const TmcCatalog &catalog : catalogs)
        list.append(catalogTags.value(catalog.getCode()));
    list.removeDuplicates();
    list.removeAll(QString());
    if (list.contains(QStringLiteral("nonexcise")))
        list.removeAll(QStringLiteral("excise"));
    return list;
}

void fillPosition(mirel::Check::Position &position, const TGoodsItem &item,
                  const QMap<QString, QStringList> &catalogTags)
{
    QSharedPointer<Tmc> goods = item.getTmc();
    if (!goods)
        goods.reset(new Tmc); // a position without a card reads as goods without options
    const int opcode = item.getOpcode();
    const TmcUnit unit = item.getTmcUnit();

    position.set_id(item.getPosnum());
    if (opcode == 63 || opcode == 64)
        position.set_name((item.getBcode() + QLatin1Char(' ') + item.getName()).toStdString());
    else
        position.set_name(item.getName().toStdString());
    position.set_barcode(item.getBcode().toStdString());
    position.set_price(wire::toHundredths(item.getPrice()));
    if (unit.isFractional()) {
        position.set_weight(wire::toThousandths(item.getQuantity()));
        position.set_returnweight(wire::toThousandths(item.getQuantBack().toDouble()));
    } else {
        position.set_quantity(wire::toPieces(item.getQuantity()));
        position.set_returnquantity(item.getQuantBack().toInt());
    }
    position.set_unit(unit.getName().toStdString());
    position.set_sum(wire::toHundredths(item.getSumb()));
    position.set_discount(wire::toHundredths(item.getDiscountAbsolute()));
    position.set_consultant(item.getConsultantName().toStdString());
    position.set_visualverify(goods->isSetOption(kVisualVerify));
    position.set_lowweight(goods->isSetOption(kLowWeight));
    position.set_bypassweightcontrol(goods->isSetOption(kNoWeightControl) || !item.getSoftCheckId().isEmpty()
                                     || opcode != kGoodsSaleOpcode);
    position.set_age(goods->getAge());
    position.set_weightfromscale(item.getBquantMode() == kQuantityFromScale);
    position.set_fuzzyweight(goods->isSetOption(kFuzzyWeight));
    const QStringList tags = positionTags(item, *goods, catalogTags);
    for (const QString &tag : tags)
        position.add_tags(tag.toStdString());
}

PaymentType paymentType(int valutOperation)
{
    switch (valutOperation) {
    case kCashOperation:
        return mirel::Check::Payment::CASH;
    case kGiftCardOperation:
        return mirel::Check::Payment::GIFTCARD;
    case kBankCardOperation:
        return mirel::Check::Payment::BANKCARD;
    default:
        return mirel::Check::Payment::UNDEFINED;
    }
}

// A gift card pays with a discount as well: the latest one of its number.
qint64 giftCardDiscount(const MoneyItem &item, const AbstractDocument &document)
{
    if (item.getDiscNumber() <= 0)
        return 0;
    const QList<QSharedPointer<DocumentImpact>> impacts = document.getPaymentImpacts();
    for (auto it = impacts.crbegin(); it != impacts.crend(); ++it) {
        const DocumentImpactDetail detail = (*it)->getDetail();
        if (detail.getDiscountNumber() == item.getDiscNumber())
            return wire::toHundredths(detail.getDiscountSum());
    }
    return 0;
}

void fillPayment(mirel::Check::Payment &payment, int id, const MoneyItem &item, const AbstractDocument &document)
{
    const PaymentType type = paymentType(item.getValutOperation());
    qint64 sum = wire::toHundredths(item.getAmount());
    if (item.getValutOperation() == kGiftCardOperation)
        sum += giftCardDiscount(item, document);

    payment.set_id(id);
    payment.set_name(item.getValName().toStdString());
    payment.set_sum(sum);
    payment.mutable_type()->set_type(type);
    payment.mutable_type()->set_code(type == mirel::Check::Payment::CASH ? 0 : item.getValCode());
}

// The card that the bonus points were taken from, by the first bonus
// impact that names one.
QString bonusCardName(const AbstractDocument &document)
{
    const QList<QSharedPointer<DocumentImpact>> impacts = document.getImpacts();
    for (const QSharedPointer<DocumentImpact> &impact : impacts) {
        const DocumentImpactDetail detail = impact->getDetail();
        if (detail.getDiscountType() == kBonusDiscountType && detail.getCardRecord())
            return detail.getCardRecord()->getName();
    }
    return QStringLiteral("Бонусами");
}

void fillCard(mirel::Check::Card &card, int id, const DocumentCardRecord &record)
{
    card.set_id(id);
    card.set_name(record.getName().toStdString());
    const QVariant balance = record.getBonusBalance();
    if (balance.isNull())
        return;
    card.set_hasbalance(true);
    card.set_balance(wire::toHundredths(balance.toDouble()));
    card.set_earn(wire::toHundredths(record.getPointsForEarn()));
    card.set_canspend(wire::toHundredths(record.getPointsForSpend()));
}

} // namespace

/*
 * Sends the whole receipt of the current document, then the changed
 * enabled commands. Nothing at all while a sale receipt is not open (the
 * front-end keeps the last receipt on its closing screen). Main thread;
 * blocks until the front-end has answered both calls. A failure of the
 * core while the receipt is built passes to the caller before anything is
 * sent.
 */
void DravoMirel::updateCheck()
{
    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    const QSharedPointer<SaleDocument> sale = document.dynamicCast<SaleDocument>();
    if (!document->isOpen() && document->getType() == kSaleDocument)
        return;

    mirel::Check check;
    check.set_total(wire::toHundredths(document->getTotal() + document->getBonusSum()));
    check.set_discount(wire::toHundredths(document->getDiscount()));
    check.set_paid(wire::toHundredths(document->getPaidSum() + document->getBonusSum()));
    check.set_checkitems(document->isSelectPriceNeed() || (sale && sale->isVerifyCardsNeed()));

    if (document->getType() == kReturnDocument) {
        // A return without a usable cash currency is still paid back in the
        // permitted currencies.
        try {
            addCashBackType(check, *document, cashValut());
        } catch (const ValutException &) {
        }
        if (const auto backBySale = document.dynamicCast<BackBySaleDocument>())
            addPermittedPaymentTypes(check, *backBySale);
    } else {
        for (PaymentType type : {mirel::Check::Payment::CASH, mirel::Check::Payment::BANKCARD,
                                 mirel::Check::Payment::GIFTCARD, mirel::Check::Payment::QR,
                                 mirel::Check::Payment::QRSCAN})
            addPaymentType(check, type);
    }
    if (document->isBonusPaymentAllowed())
        addPaymentType(check, mirel::Check::Payment::BONUS);

    const QVector<QSharedPointer<TGoodsItem>> items = document->getGoodsItems();
    for (const QSharedPointer<TGoodsItem> &item : items)
        fillPosition(*check.add_positions(), *item, tags);

    const QList<QSharedPointer<MoneyItem>> payments = document->getMoneyItems();
    for (int i = 0; i < payments.size(); ++i)
        fillPayment(*check.add_payments(), i, *payments.at(i), *document);
    if (wire::isAboveZero(document->getBonusSum())) {
        mirel::Check::Payment *bonus = check.add_payments();
        bonus->set_id(payments.size());
        bonus->set_name(bonusCardName(*document).toStdString());
        bonus->set_sum(wire::toHundredths(document->getBonusSum()));
        bonus->mutable_type()->set_type(mirel::Check::Payment::BONUS);
        bonus->mutable_type()->set_code(0);
    }

    const QList<QSharedPointer<DocumentCardRecord>> cards = document->getCardRecords();
    for (int i = 0; i < cards.size(); ++i)
        fillCard(*check.add_cards(), i, *cards.at(i));

    const QVector<QSharedPointer<Coupon>> coupons = document->getCoupons();
    for (int i = 0; i < coupons.size(); ++i) {
        mirel::Check::Coupon *coupon = check.add_coupons();
        coupon->set_id(i);
        coupon->set_name(coupons.at(i)->getNumber().toStdString());
    }
    const QVector<QSharedPointer<Coupon>> given = document->getGivenCoupons();
    for (int i = 0; i < given.size(); ++i) {
        const QString generated = given.at(i)->getGeneratedNumber();
        mirel::Check::Coupon *coupon = check.add_couponsgiven();
        coupon->set_id(i);
        coupon->set_name((generated.isEmpty() ? given.at(i)->getNumber() : generated).toStdString());
        coupon->set_campaignname(given.at(i)->getCampaignName().toStdString());
    }

    if (sale) {
        const QList<SelectedCampaign> campaigns = sale->getSelectedCampaigns();
        for (const SelectedCampaign &campaign : campaigns) {
            mirel::Check::Discount *discount = check.add_discounts();
            discount->set_id(campaign.getId());
            discount->set_name(campaign.getName().toStdString());
            discount->set_verify(true);
        }
    }

    api->updateCheck(check);
    updateActions(false);
}

/*
 * Tells the front-end which commands of the current mode it may offer:
 * every one when forced, else only those whose state changed since last
 * told. Main thread; blocks until the front-end has answered.
 */
void DravoMirel::updateActions(bool forced)
{
    const auto mode = mirel::EvMode::Mode(lastMode);
    if (!formActions.contains(mode))
        return;

    const ContextManager *contexts = Singleton<ContextManager>::getInstance();
    mirel::UpdateActionsRequest request;
    for (auto it = formActions.find(mode); it != formActions.end() && it.key() == mode; ++it) {
        const bool allowed = contexts->isActionAllowed(it->action);
        if (!forced && allowed == it->enabled)
            continue;
        // Stored before the call and whatever its outcome: a failed call is
        // not repeated by the next evaluation.
        it->enabled = allowed;
        mirel::UpdateActionsRequest::Action *action = request.add_actions();
        action->set_id(it->id.toStdString());
        action->set_enable(allowed);
    }
    if (request.actions_size() > 0)
        api->updateActions(request);
}

Valut DravoMirel::cashValut() const
{
    const int code = Singleton<Config>::getInstance()->getInt(QStringLiteral("DravoMirel:cashCode"), -1);
    const ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    if (code != -1 && valuts->contains(code)) {
        const Valut valut = valuts->getValut(code);
        if (valut.getType() == 1)
            return valut;
    }
    return valuts->getDefaultValut();
}
