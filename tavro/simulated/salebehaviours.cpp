#include "salebehaviours.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "basicdialog.h"
#include "basicexception.h"
#include "catalogue.h"
#include "config.h"
#include "contextmanager.h"
#include "couponlogic.h"
#include "dialog.h"
#include "discountcodes.h"
#include "finally.h"
#include "hostcatalogue.h"
#include "markingcode.h"
#include "mockfactory.h"
#include "positionlogic.h"
#include "saledocument.h"
#include "services.h"
#include "session.h"
#include "simulatedediting.h"
#include "singleton.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace SaleBehaviours {

namespace {

enum ActionType : int {
    ADD_CARD = 16,
    ADD_BAG = 30,
    ADD_COUPON = 37,
    ADD_BY_INPUT = 163,
};

constexpr int kMarkedGoods = 7;
constexpr qint64 kMayGoWithoutMark = 0x40000;

enum EventCode : int {
    POSITION_ADDED = 18,
    GOODS_NOT_FOUND = 19,
    DOCUMENT_ERROR = 24,
    QUANTITY_REQUIRED = 29,
    CARD_NOT_FOUND = 51,
    CARD_BLOCKED = 52,
    CUSTOMER_ERROR = 121,
    MANUAL_QUANTITY = 200,
};

void raise(int code, const QVariantMap &arguments)
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

void raiseError(int code, const tr::Tr &text)
{
    raise(code, {{QStringLiteral("text"), QVariant::fromValue(text)}, {QStringLiteral("forCustomer"), true}});
}

ModifiersContainer *modifiers()
{
    return Singleton<Session>::getInstance()->getModifiersContainer();
}

// The modifiers belong to one add: whatever way the action leaves, the
// next one starts without them.
ActionBehaviour clearingModifiers(ActionBehaviour behaviour)
{
    return [behaviour = std::move(behaviour)](const control::Action &action) {
        const Finally clear([] { modifiers()->clearAll(); });
        return behaviour(action);
    };
}

double roundMoney(double value)
{
    return std::round(value * 100) / 100;
}

// A receipt that nothing has been put on yet: the one that whoever runs the
// add may have started for it.
bool isBlankReceipt(const QSharedPointer<AbstractDocument> &document)
{
    return qSharedPointerDynamicCast<SaleDocument>(document) && document->getGoodsItems().isEmpty()
        && document->getMoneyItems().isEmpty() && document->getCardRecords().isEmpty()
        && document->getCoupons().isEmpty();
}

// `undo`, when given, is set to what puts the checkout back as this call
// found it (the current document not open, the forming context it entered
// left again), for an add that fails once the receipt is open; it stays
// empty when the receipt was open already. It does nothing once the receipt
// is no longer the session's document (cancelled meanwhile, another receipt
// current now): the checkout is then that other receipt's business.
QSharedPointer<AbstractDocument> openReceipt(std::function<void()> *undo = nullptr)
{
    Session *session = Singleton<Session>::getInstance();
    const QSharedPointer<AbstractDocument> before = session->getDocument();
    if (before && before->isOpen())
        return before;
    QSharedPointer<AbstractDocument> document = before;
    if (!isBlankReceipt(document)) {
        Singleton<DocumentFacade>::getInstance()->newDocument();
        document = session->getDocument();
    }
    document->setStatus(EDocument::OPEN);
    // A receipt is formed in the forming context, on top of whatever the
    // checkout was in; cancelling it leaves that context again.
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    const bool entersForming = !contexts->isActive(EContext::FORMING) && !contexts->isActive(EContext::PAYMENT)
        && !contexts->isActive(EContext::CLOSE);
    if (entersForming)
        contexts->changeContext(EContext::FORMING, true);
    if (undo) {
        *undo = [session, before, document, entersForming] {
            if (session->getDocument() != document)
                return;
            document->setStatus(EDocument::CLOSED);
            if (before)
                session->setDocument(before);
            ContextManager *contexts = Singleton<ContextManager>::getInstance();
            if (entersForming && contexts->currentContext() == EContext::FORMING)
                contexts->leaveContext();
        };
    }
    return document;
}

// `code`: the input as the barcode parser read it.
QSharedPointer<TGoodsItem> newPosition(const QSharedPointer<Tmc> &tmc, const QString &code)
{
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setTmc(tmc);
    // The position shows the barcode scanned (or the one a scanned mark
    // stands for) when it is one of the goods'; a goods code or a weight
    // barcode shows the goods' main barcode.
    if (tmc->getBarcodes().contains(code))
        item->setBcode(code);
    else
        item->setBcode(tmc->getBarcode().isEmpty() ? tmc->getCode() : tmc->getBarcode());
    item->setName(tmc->getName());
    item->setTmcUnit(tmc->getTmcUnit());
    item->setPrice(tmc->getPrice());
    item->setQuantity(1);
    item->setBquantMode(QUANT_DEFAULT);
    return item;
}

// Marked goods may be sold without their mark when the configuration lets
// all of them go so, or their goods card does.
bool mayGoWithoutMark(const Tmc &tmc)
{
    return Singleton<Config>::getInstance()->getBool(QStringLiteral("MarkedGoods:addWithoutScanMark"), false)
        || tmc.isSetOption(kMayGoWithoutMark);
}

// The GTIN that the position's mark must carry; empty when any mark will do
// (a barcode that the configuration lets go unmatched).
QString requiredGtin(const TGoodsItem &item)
{
    const Config *config = Singleton<Config>::getInstance();
    const QRegularExpression notMatching(QRegularExpression::anchoredPattern(
        config->getString(QStringLiteral("MarkedGoods:notMatchingBarcodesMask"), QStringLiteral("[0-9]*"))));
    if (config->getBool(QStringLiteral("MarkedGoods:allowNotMatchingBarcodes"), false)
        && notMatching.match(item.getBcode()).hasMatch())
        return QString();
    return MarkingCode::gtinOf(item.getBcode());
}

// Marked goods sold by the piece: the core asks their marking code itself
// (weighed ones get it asked by whoever gives the weight). Only a code the
// scan accepted becomes the mark; whether the goods may be sold as they
// now stand is hasFittingMark's to say, for both.
void scanMark(const QSharedPointer<TGoodsItem> &item)
{
    ModifiersContainer *mods = modifiers();
    if (mods->isSetMarkedGoodsDataMatrix())
        return;
    ScanBarcodeParams params;
    params.title = tr::Tr(QStringLiteral("markingCodeScanTitle"), QStringLiteral("Сканирование кода маркировки"));
    params.text = tr::Tr(QStringLiteral("markingCodeScanMessage"), QStringLiteral("Отсканируйте код маркировки%1"))
                      .arg(QStringLiteral("\n'%1'").arg(item->getTruncatedName()));
    params.pictureFile = QStringLiteral(":/tobaccoDataMatrix.png");
    params.mark = true;
    params.continueWithoutMark = mayGoWithoutMark(*item->getTmc());
    params.okButton = tr::Tr(QStringLiteral("markingCodeScanButtonOk"), QStringLiteral("Без маркировки"));
    const QString gtin = requiredGtin(*item);
    if (!gtin.isEmpty())
        params.texts.insert(QStringLiteral("barcode"), gtin);
    const core::BasicDialog::Result result = MockFactory<Dialog>::creator()->scanBarcode(params);
    if (result.getScanResult() == EScanResult::NONE)
        throw CanceledByUser(tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем")));
    if (result.getScanResult() == EScanResult::ACCEPTED)
        mods->setMarkingCode(result.getRawData().isEmpty() ? result.getData().toString() : result.getRawData());
}

// The one check of a marked position, however its mark came (the core's own
// scan, the scan of whoever gave the weight, or the mark scanned as the
// goods): a mark of these goods, or none where the goods may go without.
bool hasFittingMark(const TGoodsItem &item)
{
    const QString code = modifiers()->getMarkingCode();
    if (code.isEmpty())
        return mayGoWithoutMark(*item.getTmc());
    const QString gtin = requiredGtin(item);
    return gtin.isEmpty() || MarkingCode::parse(code).gtin() == gtin;
}

bool isAllowedQuantity(double quantity)
{
    return quantity > 0 && quantity >= ModifiersLogic::minQuantity() && quantity <= ModifiersLogic::maxQuantity();
}

bool addGoods(const control::Action &action)
{
    const QString input = action.getArgument(QStringLiteral("data")).toString();
    const int source = action.getArgument(QStringLiteral("source")).toInt();
    ModifiersContainer *mods = modifiers();

    const QString code = Singleton<BcodeParser>::getInstance()->parse(input, mods);
    QSharedPointer<Tmc> tmc;
    try {
        tmc = Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);
    } catch (const BarcodeNotFoundException &) {
        const tr::Tr text = tr::Tr(QStringLiteral("tmcInfoBarcodeNotFound"),
                                   QStringLiteral("Товар со штрих-кодом '%1' не найден")).arg(code);
        raise(GOODS_NOT_FOUND, {{QStringLiteral("barcode"), code},
                                {QStringLiteral("bycode"), source == EInput::KEYBOARD},
                                {QStringLiteral("text"), QVariant::fromValue(text)}});
        return false;
    }

    if (source == EInput::KEYBOARD && !mods->isSetQuantity()
        && Singleton<HostCatalogue>::getInstance()->asksQuantityWhenTyped(tmc->getCode())) {
        raise(MANUAL_QUANTITY, {{QStringLiteral("barcode"), input}, {QStringLiteral("source"), source}});
        return false;
    }

    const QSharedPointer<TGoodsItem> item = newPosition(tmc, code);
    // Goods sold at several prices have one chosen before payment.
    item->setSelectPriceNeed(!tmc->getIndexPrices().isEmpty());
    const bool marked = tmc->getType() == kMarkedGoods;
    if (marked && !tmc->isSetQuantityOption(ETmcQuantityOptions::WEIGHT))
        scanMark(item);
    if (tmc->isSetQuantityOption(ETmcQuantityOptions::MANUAL_QUANTITY)
        || tmc->isSetQuantityOption(ETmcQuantityOptions::WEIGHT)) {
        raise(QUANTITY_REQUIRED, {{QStringLiteral("position"), QVariant::fromValue(item)}});
        if (!mods->isSetQuantity()) {
            raiseError(DOCUMENT_ERROR, tr::Tr(QStringLiteral("quantityNotGiven"),
                                              QStringLiteral("Не указано количество товара")));
            return false;
        }
    }
    if (marked && !hasFittingMark(*item)) {
        raiseError(DOCUMENT_ERROR, tr::Tr(QStringLiteral("markingCodeNotForGoods"),
                                          QStringLiteral("Код маркировки не подходит к товару")));
        return false;
    }
    MockFactory<PositionLogic>::creator()->applyModifiers(item);
    if (!isAllowedQuantity(item->getQuantity())) {
        raiseError(DOCUMENT_ERROR, tr::Tr(QStringLiteral("quantityInputInvalid"),
                                          QStringLiteral("Недопустимое значение количества")));
        return false;
    }

    std::function<void()> undoOpen;
    const QSharedPointer<AbstractDocument> document = openReceipt(&undoOpen);
    item->setSumb(roundMoney(item->getPrice() * item->getQuantity()));
    document->addGoodsItem(item);
    SimulatedSums::recalculate(*document);
    try {
        raise(POSITION_ADDED, {{QStringLiteral("position"), QVariant::fromValue(item)}});
    } catch (...) {
        // A listener that fails on the added position (a discount scan the
        // customer cancelled) ends the add: the position goes again, so the
        // receipt and the add's failure agree.
        QVector<QSharedPointer<TGoodsItem>> items = document->getGoodsItems();
        items.removeAll(item);
        document->setGoodsItems(items);
        document->selectPosition(Position());
        SimulatedSums::recalculate(*document);
        // A receipt that this add opened is not left open and empty, in
        // forming or on disk for the next start to take up: the checkout is
        // as before the add. The queue rewrites the stored copy once the
        // action is over. One that something else went on meanwhile (an add
        // made while the listener's dialog waited) stays open as it is.
        if (undoOpen && isBlankReceipt(document))
            undoOpen();
        throw;
    }
    return true;
}

bool addBag(const control::Action &action)
{
    const int quantity = action.getArgument(QStringLiteral("quantity")).toInt();
    if (quantity != 0)
        modifiers()->setQuantity(quantity, QUANT_ENTERED);
    return addGoods(action);
}

bool addCard(const control::Action &action)
{
    const int numberType = action.getArgument(QStringLiteral("cardNumberType")).toInt();
    const QString key = numberType == 1   ? QStringLiteral("phoneNumber")
                        : numberType == 6 ? QStringLiteral("paymentCode")
                                          : QStringLiteral("cardNumber");
    const std::optional<HostCard> card =
        Singleton<HostCatalogue>::getInstance()->findCard(numberType, action.getArgument(key).toString());
    if (!card) {
        raise(CARD_NOT_FOUND, {{QStringLiteral("text"), QVariant::fromValue(tr::Tr(QStringLiteral("cardNotFound"),
                                                                                   QStringLiteral("Карта не найдена")))}});
        return false;
    }
    if (card->blocked) {
        raise(CARD_BLOCKED, {{QStringLiteral("text"), QVariant::fromValue(tr::Tr(QStringLiteral("cardBlocked"),
                                                                                 QStringLiteral("Карта заблокирована")))}});
        return false;
    }

    QSharedPointer<DocumentCardRecord> record(new DocumentCardRecord);
    record->setName(card->name);
    if (card->isBonus())
        record->setBonusBalance(card->balance);
    record->setVerified(!card->verify);
    record->setVerifyError(card->verifyError);
    const QSharedPointer<AbstractDocument> document = openReceipt();
    document->setCardRecords(document->getCardRecords() << record);
    SimulatedEditing::updateVerifyNeed(*document);
    return true;
}

QString couponNumberOf(const QVariant &data)
{
    if (data.userType() == qMetaTypeId<core::BasicDialog::Result>())
        return data.value<core::BasicDialog::Result>().getData().toString().trimmed();
    return data.toString().trimmed();
}

bool addCoupon(const control::Action &action)
{
    const QString number = couponNumberOf(action.getArgument(QStringLiteral("data")));
    const std::optional<HostCoupon> coupon = Singleton<HostCatalogue>::getInstance()->findCoupon(number);
    if (!coupon) {
        raiseError(CUSTOMER_ERROR,
                   tr::Tr(QStringLiteral("couponNotFound"), QStringLiteral("Купон %1 не найден")).arg(number));
        return false;
    }
    const QSharedPointer<AbstractDocument> current = Singleton<Session>::getInstance()->getDocument();
    const bool withGoods = current && current->isOpen() && !current->getGoodsItems().isEmpty();
    if (!withGoods && !CouponLogic::allowCouponsInEmptyCheck()) {
        raiseError(DOCUMENT_ERROR, tr::Tr(QStringLiteral("couponInEmptyCheck"),
                                          QStringLiteral("Купон применяется к чеку с товарами")));
        return false;
    }

    QSharedPointer<Coupon> applied(new Coupon);
    applied->setNumber(coupon->number);
    applied->setCampaignName(coupon->campaign);
    const QSharedPointer<AbstractDocument> document = openReceipt();
    document->setCoupons(document->getCoupons() << applied);
    return true;
}

} // namespace

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(ADD_BY_INPUT), clearingModifiers(addGoods));
    queue->setBehaviour(control::EActionType(ADD_BAG), clearingModifiers(addBag));
    queue->setBehaviour(control::EActionType(ADD_CARD), clearingModifiers(addCard));
    queue->setBehaviour(control::EActionType(ADD_COUPON), clearingModifiers(addCoupon));
}

} // namespace SaleBehaviours
