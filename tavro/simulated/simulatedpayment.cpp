#include "simulatedpayment.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "certificatelayer.h"
#include "config.h"
#include "contextmanager.h"
#include "dialog.h"
#include "documentimpact.h"
#include "inputtextparams.h"
#include "mockfactory.h"
#include "scanbarcodeparams.h"
#include "session.h"
#include "simulatedfiscal.h"
#include "singleton.h"
#include "valutcollection.h"

#include <QTimer>

namespace SimulatedPayment {

namespace {

const int kSubtotal = 126;
const int kBackToForming = 149;
const int kCancel = 124;
const int kPayment = 4;
const int kBonusPayment = 83;
const int kCustomerAddress = 189;
const int kPrintMode = 200;

const int kReturnDocument = 25;

// Payment operations of a payment record.
const int kCashOperation = 0;
const int kCertificateOperation = 3;
const int kCardOperation = 10;

// The discount type of a bonus payment.
const int kBonusDiscount = 5;

QSharedPointer<AbstractDocument> document()
{
    return Singleton<Session>::getInstance()->getDocument();
}

void dispatch(int code, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// A payment refused: event 46 with the reason, and the action fails.
bool refuse(const tr::Tr &text, bool forCustomer = true)
{
    dispatch(46, {{QStringLiteral("text"), QVariant::fromValue(text)}, {QStringLiteral("forCustomer"), forCustomer}});
    return false;
}

QString tenderKey(int code, const char *key)
{
    return QStringLiteral("Tavro.tenders.%1:%2").arg(code).arg(QLatin1String(key));
}

bool hasCardPayment(const AbstractDocument &doc)
{
    for (const auto &item : doc.getMoneyItems()) {
        if (item->getValutOperation() == kCardOperation)
            return true;
    }
    return false;
}

// Refused after a card payment: the terminal's payment cannot be undone here.
bool refuseAfterCardPayment(const AbstractDocument &doc)
{
    if (!hasCardPayment(doc))
        return false;
    dispatch(39, {{QStringLiteral("text"),
                   QVariant::fromValue(tr::Tr(QStringLiteral("cardPaymentMade"),
                                              QStringLiteral("Проведена оплата картой: чек нельзя изменить")))}});
    return true;
}

bool isReturn(const AbstractDocument &doc)
{
    return doc.getType() == kReturnDocument;
}

bool refuseNotPermitted()
{
    return refuse(tr::Tr(QStringLiteral("paymentBackNotPermitted"), QStringLiteral("Возврат этим видом оплаты невозможен")));
}

// Gives back what was paid: the certificates and bonus points are credited
// again and the payments dropped.
void giveBackPayments(AbstractDocument &doc)
{
    CertificateLayer *certificates = Singleton<CertificateLayer>::getInstance();
    for (const auto &item : doc.getMoneyItems()) {
        if (isReturn(doc))
            doc.setBackSum(item->getValCode(), doc.getBackSum(item->getValCode()) + item->getAmount());
        else if (item->getValutOperation() == kCertificateOperation)
            certificates->spend(item->getCardNumber(), -item->getAmount());
    }
    QList<QSharedPointer<DocumentImpact>> kept;
    for (const auto &impact : doc.getImpacts()) {
        const DocumentImpactDetail detail = impact->getDetail();
        if (detail.getDiscountType() != kBonusDiscount) {
            kept.append(impact);
            continue;
        }
        if (const auto card = detail.getCardRecord())
            card->setBonusBalance(card->getBonusBalance().toDouble() + detail.getDiscountSum());
    }
    doc.setImpacts(kept);
    doc.setTotal(doc.getTotal() + doc.getBonusSum());
    doc.setBonusSum(0);
    doc.setMoneyItems({});
    doc.setPaidSum(0);
}

void addPayment(AbstractDocument &doc, const Valut &valut, int operation, double amount,
                const QString &cardNumber = QString())
{
    QSharedPointer<MoneyItem> item(new MoneyItem);
    item->setValCode(valut.getCode());
    item->setValName(valut.getName());
    item->setValutOperation(operation);
    item->setAmount(amount);
    item->setCardNumber(cardNumber);
    QList<QSharedPointer<MoneyItem>> items = doc.getMoneyItems();
    items.append(item);
    doc.setMoneyItems(items);
    doc.setPaidSum(doc.getPaidSum() + amount);
    dispatch(58);
}

// The card or certificate number, asked with the card-entry dialog (84);
// empty when none was given.
QString askCard(const tr::Tr &title, const tr::Tr &text)
{
    InputTextParams params(title, text);
    params.sourceMask = EInput::KEYBOARD | EInput::SCANNER | EInput::MSR;
    const core::BasicDialog::Result result =
        MockFactory<Dialog>::creator()->exec(84, {{QStringLiteral("params"), QVariant::fromValue(params)}});
    return result.canceled() ? QString() : result.getData().toString().trimmed();
}

bool payByCard(AbstractDocument &doc, const Valut &valut, double amount)
{
    const QString number = askCard(tr::Tr(QStringLiteral("cardPaymentTitle"), QStringLiteral("Оплата картой")),
                                   tr::Tr(QStringLiteral("cardPaymentText"), QStringLiteral("Приложите карту")));
    if (number.isEmpty())
        return false;
    Config *config = Singleton<Config>::getInstance();
    const QString declined = QStringLiteral("Tavro.declinedCards.") + number;
    if (!config->getChildKeys(declined).isEmpty()) {
        dispatch(40, {{QStringLiteral("answerCode"), config->getString(declined + QStringLiteral(":answerCode"))},
                      {QStringLiteral("tenderCode"), QString::number(valut.getCode())},
                      {QStringLiteral("message"),
                       QVariant::fromValue(tr::Tr(QStringLiteral("undefined"),
                                                  config->getString(declined + QStringLiteral(":message"),
                                                                    QStringLiteral("Отказ")))) }});
        return false;
    }
    addPayment(doc, valut, config->getInt(tenderKey(valut.getCode(), "operation"), kCardOperation), amount,
               number.right(4));
    return true;
}

// The QR code of the payment stays shown until the payment system approves
// it, after "approveAfter" ms: the core then closes the dialog itself. A
// cancelled dialog ends the payment unpaid.
bool payByQr(AbstractDocument &doc, const Valut &valut, double amount)
{
    Config *config = Singleton<Config>::getInstance();
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    bool approved = false;
    QTimer approval;
    approval.setSingleShot(true);
    QObject::connect(&approval, &QTimer::timeout, &approval, [&approved, dialog] {
        approved = true;
        dialog->close();
    });
    approval.start(config->getInt(tenderKey(valut.getCode(), "approveAfter"), 1000));
    dialog->exec(179, {{QStringLiteral("qrCode"), QStringLiteral("https://qr.tavro.example/pay?sum=%1").arg(amount, 0, 'f', 2)},
                       {QStringLiteral("timeout"), config->getInt(tenderKey(valut.getCode(), "timeout"), 120)},
                       {QStringLiteral("canCancel"), true}});
    approval.stop();
    if (!approved)
        return false;
    addPayment(doc, valut, config->getInt(tenderKey(valut.getCode(), "operation"), kCardOperation), amount);
    return true;
}

// The customer shows the payment code of a payment application.
bool payByQrScan(AbstractDocument &doc, const Valut &valut, double amount)
{
    ScanBarcodeParams params;
    params.title = tr::Tr(QStringLiteral("qrScanPaymentTitle"), QStringLiteral("Оплата по QR-коду"));
    params.text = tr::Tr(QStringLiteral("qrScanPaymentText"), QStringLiteral("Покажите QR-код оплаты сканеру"));
    const core::BasicDialog::Result result =
        MockFactory<Dialog>::creator()->exec(81, {{QStringLiteral("params"), QVariant::fromValue(params)}});
    if (result.canceled() || result.getData().toString().isEmpty())
        return false;
    const int operation = Singleton<Config>::getInstance()->getInt(tenderKey(valut.getCode(), "operation"), kCardOperation);
    addPayment(doc, valut, operation, amount);
    return true;
}

bool refusePaid()
{
    return refuse(tr::Tr(QStringLiteral("checkPaid"), QStringLiteral("Чек уже оплачен")));
}

bool payByCertificate(AbstractDocument &doc, const control::Action &action)
{
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    if (!valuts->contains(valuts->certificateCode()))
        return refuse(tr::Tr(QStringLiteral("certificateTenderMissing"), QStringLiteral("Оплата сертификатом не настроена")));
    const Valut valut = valuts->getCertificateValut();
    const double open = doc.getOpenAmount(valut.getCode());
    if (open < 0.005)
        return refusePaid();
    const QString number =
        askCard(tr::Tr(QStringLiteral("certificatePaymentTitle"), QStringLiteral("Оплата сертификатом")),
                tr::Tr(QStringLiteral("certificatePaymentText"), QStringLiteral("Введите номер сертификата")));
    if (number.isEmpty())
        return false;
    CertificateLayer *layer = Singleton<CertificateLayer>::getInstance();
    const Certificate certificate(EInput::KEYBOARD, number, doc.getType() == 1);
    if (!layer->checkExists(certificate) || !layer->checkNotBlocked(certificate))
        return refuse(layer->getErrorText());
    if (!certificate.canBeSpent() || certificate.getBalance() < 0.005)
        return refuse(tr::Tr(QStringLiteral("certificateCantSpend"), QStringLiteral("Сертификат нельзя списать")));
    const double amount = action.getArgument(QStringLiteral("full")).toBool()
        ? qMin(open, certificate.getBalance())
        : action.getArgument(QStringLiteral("amount")).toDouble();
    if (amount < 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentAmountInvalid"), QStringLiteral("Некорректная сумма оплаты")));
    if (amount > certificate.getBalance() + 0.005)
        return refuse(tr::Tr(QStringLiteral("certificateBalanceLow"), QStringLiteral("Недостаточно средств на сертификате")));
    if (amount > open + 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentOverDue"), QStringLiteral("Сумма оплаты больше суммы к оплате")));
    layer->spend(number, amount);
    addPayment(doc, valut, Singleton<Config>::getInstance()->getInt(tenderKey(valut.getCode(), "operation"),
                                                                    kCertificateOperation),
               amount, number);
    return true;
}

// Pays `amount` of what is due (`open`) in `valut`, through its terminal
// when it has one.
bool payIn(AbstractDocument &doc, const Valut &valut, double amount, double open)
{
    const int code = valut.getCode();
    if (valut.getType() == 1) {
        // Cash may exceed what is due: the rest is the change.
        addPayment(doc, valut, kCashOperation, amount);
        return true;
    }
    if (amount > open + 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentOverDue"), QStringLiteral("Сумма оплаты больше суммы к оплате")));
    if (!valut.isProcessing()) {
        addPayment(doc, valut, Singleton<Config>::getInstance()->getInt(tenderKey(code, "operation"), kCashOperation),
                   amount);
        return true;
    }
    const QString terminal = Singleton<Config>::getInstance()->getString(tenderKey(code, "terminal"), QStringLiteral("card"));
    if (terminal == QLatin1String("qr"))
        return payByQr(doc, valut, amount);
    if (terminal == QLatin1String("qrscan"))
        return payByQrScan(doc, valut, amount);
    return payByCard(doc, valut, amount);
}

bool pay(const control::Action &action)
{
    const QSharedPointer<AbstractDocument> doc = document();
    if (!doc || !doc->isOpen() || Singleton<ContextManager>::getInstance()->currentContext() != EContext::PAYMENT)
        return refuse(tr::Tr(QStringLiteral("paymentNotInSubtotal"), QStringLiteral("Оплата возможна только после подытога")));
    if (action.getArgument(QStringLiteral("certificate")).toBool())
        return isReturn(*doc) ? refuseNotPermitted() : payByCertificate(*doc, action);
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();

    const bool credit = action.getArgument(QStringLiteral("credit")).toBool();
    const int code = action.contains(QStringLiteral("valCode")) ? action.getArgument(QStringLiteral("valCode")).toInt()
                                                                 : credit ? valuts->creditCode() : -1;
    if (!valuts->contains(code))
        return refuse(tr::Tr(QStringLiteral("tenderUnknown"), QStringLiteral("Вид оплаты %1 не настроен")).arg(code));
    const Valut valut = valuts->getValut(code);
    const double open = doc->getOpenAmount(code);
    if (open < 0.005)
        return refusePaid();
    // A return is paid back only in its permitted currencies, each up to
    // what may still go back in it, and never beyond what is due.
    const double due = isReturn(*doc) ? qMin(open, doc->getBackSum(code)) : open;
    if (isReturn(*doc) && due < 0.005)
        return refuseNotPermitted();
    const double amount = action.getArgument(QStringLiteral("full")).toBool()
        ? due
        : action.getArgument(QStringLiteral("amount")).toDouble();
    if (amount < 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentAmountInvalid"), QStringLiteral("Некорректная сумма оплаты")));
    if (isReturn(*doc) && amount > due + 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentBackOverLimit"), QStringLiteral("Сумма возврата больше допустимой")));
    if (isReturn(*doc) && valut.getType() == 1 && !SimulatedFiscal::coversCashPayback(*doc, code, amount))
        return refuse(tr::Tr(QStringLiteral("paymentBackNoCash"),
                             QStringLiteral("В денежном ящике недостаточно наличных для возврата")));
    if (!payIn(*doc, valut, amount, open))
        return false;
    if (isReturn(*doc))
        doc->setBackSum(code, doc->getBackSum(code) - amount);
    return true;
}

// Bonus points of the first card of the receipt that has a bonus balance.
bool payWithBonus(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    if (!doc || !doc->isOpen() || Singleton<ContextManager>::getInstance()->currentContext() != EContext::PAYMENT)
        return refuse(tr::Tr(QStringLiteral("paymentNotInSubtotal"), QStringLiteral("Оплата возможна только после подытога")));
    QSharedPointer<DocumentCardRecord> card;
    for (const auto &record : doc->getCardRecords()) {
        if (!record->getBonusBalance().isNull()) {
            card = record;
            break;
        }
    }
    if (!card)
        return refuse(tr::Tr(QStringLiteral("bonusCardMissing"), QStringLiteral("Нет карты с бонусами")));
    const double due = doc->getOpenAmount(0);
    const double balance = card->getBonusBalance().toDouble();
    const double canSpend = qMin(balance, due);
    card->setOperationInfo(QVariantMap{{QStringLiteral("SummDiscounted"), due},
                                       {QStringLiteral("CardNormalActiveBalance"), balance},
                                       {QStringLiteral("AvailablePayment"), canSpend},
                                       {QStringLiteral("ChargedBonus"), card->getPointsForEarn()},
                                       {QStringLiteral("ChargedStatusBonus"), 0.0}});
    const core::BasicDialog::Result result = MockFactory<Dialog>::creator()->exec(
        176, {{QStringLiteral("canInputBonusForSpend"), true}, {QStringLiteral("card"), QVariant::fromValue(card)}});
    if (result.canceled())
        return false;
    bool ok = false;
    const double amount = result.getData().toDouble(&ok);
    if (!ok || amount < 0 || amount > canSpend + 0.005)
        return refuse(tr::Tr(QStringLiteral("bonusAmountInvalid"), QStringLiteral("Некорректная сумма бонусов")));
    if (amount < 0.005)
        return false;

    DocumentImpactDetail detail;
    detail.setDiscountType(kBonusDiscount);
    detail.setDiscountSum(amount);
    detail.setCardRecord(card);
    QList<QSharedPointer<DocumentImpact>> impacts = doc->getImpacts();
    impacts.append(QSharedPointer<DocumentImpact>::create(detail));
    doc->setImpacts(impacts);
    card->setBonusBalance(balance - amount);
    doc->setTotal(doc->getTotal() - amount);
    doc->setBonusSum(doc->getBonusSum() + amount);
    dispatch(58);
    return true;
}

bool subtotal(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    if (contexts->currentContext() == EContext::PAYMENT)
        return true;
    if (!doc || !doc->isOpen() || doc->getGoodsItems().isEmpty()) {
        dispatch(14, {{QStringLiteral("message"),
                       QVariant::fromValue(tr::Tr(QStringLiteral("subtotalEmptyCheck"), QStringLiteral("Чек пуст")))},
                      {QStringLiteral("error"), true}});
        return false;
    }
    doc->setStatus(EDocument::PAYMENT);
    contexts->changeContext(EContext::PAYMENT, contexts->currentContext() != EContext::FORMING);
    return true;
}

bool backToForming(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    if (contexts->currentContext() != EContext::PAYMENT && contexts->currentContext() != EContext::CLOSE)
        return false;
    if (doc && refuseAfterCardPayment(*doc))
        return false;
    if (doc && doc->isOpen()) {
        giveBackPayments(*doc);
        doc->setStatus(EDocument::OPEN);
    }
    contexts->changeContext(EContext::FORMING, false);
    return true;
}

bool cancel(const control::Action &action)
{
    const QSharedPointer<AbstractDocument> doc = document();
    if (!doc || !doc->isOpen())
        return false;
    if (refuseAfterCardPayment(*doc))
        return false;
    if (!action.getArgument(QStringLiteral("notAskConfirm")).toBool()
        && !MockFactory<Dialog>::creator()->showChoice(
            tr::Tr(QStringLiteral("cancelCheckQuestion"), QStringLiteral("Отменить чек?")), false)) {
        return false;
    }
    giveBackPayments(*doc);
    doc->setStatus(EDocument::CLOSED);
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    while (contexts->currentContext() == EContext::FORMING || contexts->currentContext() == EContext::PAYMENT
           || contexts->currentContext() == EContext::CLOSE)
        contexts->leaveContext();
    return true;
}

} // namespace

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(kSubtotal), subtotal);
    queue->setBehaviour(control::EActionType(kBackToForming), backToForming);
    queue->setBehaviour(control::EActionType(kCancel), cancel);
    queue->setBehaviour(control::EActionType(kPayment), pay);
    queue->setBehaviour(control::EActionType(kBonusPayment), payWithBonus);
    queue->setBehaviour(control::EActionType(kCustomerAddress), [](const control::Action &action) {
        const QString address = action.getArgument(QStringLiteral("customerAddress")).toString();
        const QSharedPointer<AbstractDocument> doc = document();
        if (!doc || !doc->isOpen() || address.isEmpty())
            return false;
        doc->setCustomerAddress(address);
        doc->setReceiptKind(1);
        return true;
    });
    queue->setBehaviour(control::EActionType(kPrintMode), [](const control::Action &action) {
        const QSharedPointer<AbstractDocument> doc = document();
        if (!doc || !doc->isOpen())
            return false;
        doc->setPrintMode(action.getArgument(QStringLiteral("printMode")).toInt());
        return true;
    });
}

} // namespace SimulatedPayment
