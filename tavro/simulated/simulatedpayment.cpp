/*
 * Runs the simulated checkout's payment side: the subtotal, leaving payment, cancelling the
 * receipt, paying by tender or bonus points, and the customer's address and print mode, each bound
 * as an action behaviour by install(). pay() checks the context and the amount and then routes to
 * a certificate, to cash, to a tender without a terminal, or through payIn() to a card, QR or
 * QR-scan terminal. Every payment record is added through addPayment(), which keeps the paid sum
 * and, on a return, the per-currency back sums; giveBack() and giveBackPayments() undo this when
 * payments are dropped. The flag g_paymentWaits lets only one payment or bonus action run at a
 * time.
 */
#include "simulatedpayment.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "basicexception.h"
#include "certificatelayer.h"
#include "config.h"
#include "contextmanager.h"
#include "dialog.h"
#include "documentimpact.h"
#include "finally.h"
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

// Action types bound in install(); kPayment and kBonusPayment are wrapped by oneAtATime().
const int kSubtotal = 126;
const int kBackToForming = 149;
const int kCancel = 124;
const int kPayment = 4;
const int kBonusPayment = 83;
const int kCustomerAddress = 189;
const int kPrintMode = 200;

// Same return type as the fiscal side: it turns on back sums in addPayment(), dueIn() and
// giveBack().
const int kReturnDocument = 25;

// Payment operations of a payment record.
const int kCashOperation = 0;
// Certificate payments are given back to the certificate's balance; a card payment (10) makes the
// receipt unchangeable.
const int kCertificateOperation = 3;
const int kCardOperation = 10;

// The discount type of a bonus payment.
const int kBonusDiscount = 5;

QSharedPointer<AbstractDocument> document()
{
    return Singleton<Session>::getInstance()->getDocument();
}

// Event codes seen here: 39 after a card payment, 40 on a declined card, 46 on a refusal, 58 after
// each payment, 14 on an empty subtotal.
void dispatch(int code, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// A payment refused: event 46 with the reason, and the action fails.
bool refuse(const tr::Tr &text, bool forCustomer = true)
{
    // Always returns false, so each caller can end with return refuse(...).
    dispatch(46, {{QStringLiteral("text"), QVariant::fromValue(text)}, {QStringLiteral("forCustomer"), forCustomer}});
    return false;
}

QString tenderKey(int code, const char *key)
{
    // For example, tender 3 and "operation" give "Tavro.tenders.3:operation".
    return QStringLiteral("Tavro.tenders.%1:%2").arg(code).arg(QLatin1String(key));
}

bool hasCardPayment(const AbstractDocument &doc)
{
    // Only operation 10 counts; a card or QR payment stored under another configured operation
    // does not block changes.
    for (const auto &item : doc.getMoneyItems()) {
        if (item->getValutOperation() == kCardOperation)
            return true;
    }
    return false;
}

tr::Tr cardPaymentMade()
{
    return tr::Tr(QStringLiteral("cardPaymentMade"), QStringLiteral("Проведена оплата картой: чек нельзя изменить"));
}

// Refused after a card payment: the terminal's payment cannot be undone here.
bool refuseAfterCardPayment(const AbstractDocument &doc)
{
    // Returns true when it refused (after sending event 39), so callers stop on true.
    if (!hasCardPayment(doc))
        return false;
    dispatch(39, {{QStringLiteral("text"), QVariant::fromValue(cardPaymentMade())}});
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

// Gives back what one payment record took: a return may pay that much back
// in its currency again, a gift certificate gets it back on its balance.
void giveBack(AbstractDocument &doc, const MoneyItem &item)
{
    // On a return the amount may be paid back in that currency again. On a sale only certificate
    // payments get anything back: a negative spend restores the balance. Other sale payments need
    // no undoing here.
    if (isReturn(doc))
        doc.setBackSum(item.getValCode(), doc.getBackSum(item.getValCode()) + item.getAmount());
    else if (item.getValutOperation() == kCertificateOperation)
        Singleton<CertificateLayer>::getInstance()->spend(item.getCardNumber(), -item.getAmount());
}

// Gives the bonus points spent back to their cards.
void giveBackBonus(AbstractDocument &doc)
{
    QList<QSharedPointer<DocumentImpact>> kept;
    // Only bonus impacts (discount type 5) are removed; every other impact is kept in its order.
    // Each removed impact's sum goes back to its card, if it has one.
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
    // The bonus sum comes back onto the total: a total of 900 after spending 100 points becomes
    // 1000.
    doc.setTotal(doc.getTotal() + doc.getBonusSum());
    doc.setBonusSum(0);
}

// Gives back what was paid and drops the payments.
void giveBackPayments(AbstractDocument &doc)
{
    // Each record is given back before the list is cleared; the bonus points follow, and the paid
    // sum is reset to 0.
    for (const auto &item : doc.getMoneyItems())
        giveBack(doc, *item);
    giveBackBonus(doc);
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
    // A return pays back in each currency no more than it permits.
    if (isReturn(doc))
        doc.setBackSum(valut.getCode(), doc.getBackSum(valut.getCode()) - amount);
    dispatch(58);
}

// What may still be paid in `code`: a return pays back in its permitted
// currencies, each up to what may still go back in it.
double dueIn(const AbstractDocument &doc, int code)
{
    // Example: open 1000 on a return whose back sum in that currency is 300 gives 300; on a sale
    // the open amount is used as it is.
    const double open = doc.getOpenAmount(code);
    return isReturn(doc) ? qMin(open, doc.getBackSum(code)) : open;
}

// The card or certificate number, asked with the card-entry dialog (84);
// empty when none was given.
QString askCard(const tr::Tr &title, const tr::Tr &text)
{
    InputTextParams params(title, text);
    // The number may be typed, scanned or read from a magnetic stripe; a cancelled dialog gives an
    // empty number, and callers stop without an event.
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
    // A card is declined when the group "Tavro.declinedCards.<number>" has any child key; event 40
    // carries its configured answer code and message, the message defaulting to a refusal text.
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
    // Only the card's last four digits are stored. The operation comes from the tender's
    // configuration and defaults to the card operation 10.
    addPayment(doc, valut, config->getInt(tenderKey(valut.getCode(), "operation"), kCardOperation), amount,
               number.right(4));
    return true;
}

bool refusePaid()
{
    return refuse(tr::Tr(QStringLiteral("checkPaid"), QStringLiteral("Чек уже оплачен")));
}

bool refuseOverDue()
{
    return refuse(tr::Tr(QStringLiteral("paymentOverDue"), QStringLiteral("Сумма оплаты больше суммы к оплате")));
}

// The QR code of the payment stays shown until the payment system approves
// it, after "approveAfter" ms: the core then closes the dialog itself. It
// is refused once "timeout" s have passed unapproved; a cancelled dialog
// ends the payment unpaid. The approval takes what is due then (`amount`
// when the payment is not "full"), as the receipt may have changed while
// the code was shown.
bool payByQr(AbstractDocument &doc, const Valut &valut, double amount, bool full)
{
    Config *config = Singleton<Config>::getInstance();
    const int code = valut.getCode();
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    enum { Waiting, Approved, Expired } outcome = Waiting;
    // Only the first outcome counts: a late timer after approval or expiry changes nothing and
    // does not close the dialog a second time.
    const auto end = [&outcome, dialog](decltype(outcome) how) {
        if (outcome != Waiting)
            return;
        outcome = how;
        dialog->close();
    };
    QTimer approval;
    approval.setSingleShot(true);
    QObject::connect(&approval, &QTimer::timeout, &approval, [&end] { end(Approved); });
    // Approval comes after "approveAfter" ms (default 1000). Expiry comes after "timeout" s
    // (default 120); a timeout of 0 or less never expires.
    approval.start(config->getInt(tenderKey(code, "approveAfter"), 1000));
    const int timeout = config->getInt(tenderKey(code, "timeout"), 120);
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, &expiry, [&end] { end(Expired); });
    if (timeout > 0)
        expiry.start(timeout * 1000);
    // The amount shown is the one asked for, with two decimals; the amount actually taken is
    // settled after the dialog.
    dialog->exec(179, {{QStringLiteral("qrCode"), QStringLiteral("https://qr.tavro.example/pay?sum=%1").arg(amount, 0, 'f', 2)},
                       {QStringLiteral("timeout"), timeout},
                       {QStringLiteral("canCancel"), true}});
    approval.stop();
    expiry.stop();
    if (outcome == Expired)
        return refuse(tr::Tr(QStringLiteral("qrPaymentExpired"), QStringLiteral("Время ожидания оплаты по QR-коду истекло")));
    // A dialog closed any other way, such as a cancel, ends unpaid without an event.
    if (outcome != Approved)
        return false;
    // The receipt may have been replaced, closed or taken out of payment while the code was shown,
    // so all three are checked again before anything is added.
    if (document().data() != &doc || !doc.isOpen()
        || Singleton<ContextManager>::getInstance()->currentContext() != EContext::PAYMENT) {
        return refuse(tr::Tr(QStringLiteral("paymentNotInSubtotal"), QStringLiteral("Оплата возможна только после подытога")));
    }
    const double due = dueIn(doc, code);
    if (due < 0.005)
        return refusePaid();
    // Example: 1000 shown but the receipt reduced to 800 while waiting: a full payment takes 800,
    // while a fixed 1000 is refused as over the due amount.
    if (full)
        amount = due;
    else if (amount > due + 0.005)
        return refuseOverDue();
    addPayment(doc, valut, config->getInt(tenderKey(code, "operation"), kCardOperation), amount);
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
    // Any non-empty scanned text is accepted as it is; the amount is the one pay() already
    // checked.
    if (result.canceled() || result.getData().toString().isEmpty())
        return false;
    const int operation = Singleton<Config>::getInstance()->getInt(tenderKey(valut.getCode(), "operation"), kCardOperation);
    addPayment(doc, valut, operation, amount);
    return true;
}

bool payByCertificate(AbstractDocument &doc, const control::Action &action)
{
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    // The certificate tender must be configured; it is looked up by the collection's certificate
    // code.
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
    // The certificate is built from the typed number and the document's type; it must exist and
    // not be blocked, and the layer's own error text explains a refusal.
    const Certificate certificate(EInput::KEYBOARD, number, doc.getType() == 1);
    if (!layer->checkExists(certificate) || !layer->checkNotBlocked(certificate))
        return refuse(layer->getErrorText());
    if (!certificate.canBeSpent() || certificate.getBalance() < 0.005)
        return refuse(tr::Tr(QStringLiteral("certificateCantSpend"), QStringLiteral("Сертификат нельзя списать")));
    // A full payment takes the smaller of the amount due and the balance: open 700 with a balance
    // of 500 takes 500. Otherwise the action's "amount" is used and checked against both limits.
    const double amount = action.getArgument(QStringLiteral("full")).toBool()
        ? qMin(open, certificate.getBalance())
        : action.getArgument(QStringLiteral("amount")).toDouble();
    if (amount < 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentAmountInvalid"), QStringLiteral("Некорректная сумма оплаты")));
    if (amount > certificate.getBalance() + 0.005)
        return refuse(tr::Tr(QStringLiteral("certificateBalanceLow"), QStringLiteral("Недостаточно средств на сертификате")));
    if (amount > open + 0.005)
        return refuseOverDue();
    // The balance is spent before the record is added, and the record keeps the full certificate
    // number, which giveBack() uses to return it.
    layer->spend(number, amount);
    addPayment(doc, valut, Singleton<Config>::getInstance()->getInt(tenderKey(valut.getCode(), "operation"),
                                                                    kCertificateOperation),
               amount, number);
    return true;
}

// Pays `amount` of what is due (`open`) in `valut`, through its terminal
// when it has one; `full`: the payment is for all that is due.
bool payIn(AbstractDocument &doc, const Valut &valut, double amount, double open, bool full)
{
    const int code = valut.getCode();
    if (valut.getType() == 1) {
        // Cash may exceed what is due: the rest is the change.
        addPayment(doc, valut, kCashOperation, amount);
        return true;
    }
    // Non-cash tenders may never exceed what is open.
    if (amount > open + 0.005)
        return refuseOverDue();
    // A tender without processing is recorded at once, with its configured operation, defaulting
    // to cash.
    if (!valut.isProcessing()) {
        addPayment(doc, valut, Singleton<Config>::getInstance()->getInt(tenderKey(code, "operation"), kCashOperation),
                   amount);
        return true;
    }
    // The tender's "terminal" chooses the path: "qr", "qrscan", or a card for anything else,
    // including when it is unset.
    const QString terminal = Singleton<Config>::getInstance()->getString(tenderKey(code, "terminal"), QStringLiteral("card"));
    if (terminal == QLatin1String("qr"))
        return payByQr(doc, valut, amount, full);
    if (terminal == QLatin1String("qrscan"))
        return payByQrScan(doc, valut, amount);
    return payByCard(doc, valut, amount);
}

bool pay(const control::Action &action)
{
    const QSharedPointer<AbstractDocument> doc = document();
    if (!doc || !doc->isOpen() || Singleton<ContextManager>::getInstance()->currentContext() != EContext::PAYMENT)
        return refuse(tr::Tr(QStringLiteral("paymentNotInSubtotal"), QStringLiteral("Оплата возможна только после подытога")));
    // Certificate payments bypass the tender code; a return refuses them.
    if (action.getArgument(QStringLiteral("certificate")).toBool())
        return isReturn(*doc) ? refuseNotPermitted() : payByCertificate(*doc, action);
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();

    const bool credit = action.getArgument(QStringLiteral("credit")).toBool();
    // The tender is "valCode" when given, otherwise the credit tender when "credit" is set,
    // otherwise -1, which no collection contains, so the action is refused as an unknown tender.
    const int code = action.contains(QStringLiteral("valCode")) ? action.getArgument(QStringLiteral("valCode")).toInt()
                                                                 : credit ? valuts->creditCode() : -1;
    if (!valuts->contains(code))
        return refuse(tr::Tr(QStringLiteral("tenderUnknown"), QStringLiteral("Вид оплаты %1 не настроен")).arg(code));
    const Valut valut = valuts->getValut(code);
    const double open = doc->getOpenAmount(code);
    // Nothing open in this tender means the receipt is refused as already paid.
    if (open < 0.005)
        return refusePaid();
    // Never beyond what is due.
    const double due = dueIn(*doc, code);
    // On a sale, due equals the open amount, so the return checks below apply to returns only.
    if (isReturn(*doc) && due < 0.005)
        return refuseNotPermitted();
    const bool full = action.getArgument(QStringLiteral("full")).toBool();
    // A full payment takes everything due; otherwise "amount" is used, and anything under half a
    // cent is refused.
    const double amount = full ? due : action.getArgument(QStringLiteral("amount")).toDouble();
    if (amount < 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentAmountInvalid"), QStringLiteral("Некорректная сумма оплаты")));
    if (isReturn(*doc) && amount > due + 0.005)
        return refuse(tr::Tr(QStringLiteral("paymentBackOverLimit"), QStringLiteral("Сумма возврата больше допустимой")));
    // A cash payback on a return also needs the drawer to hold it, on top of what the return
    // already pays back in cash.
    if (isReturn(*doc) && valut.getType() == 1 && !SimulatedFiscal::coversCashPayback(*doc, code, amount))
        return refuse(tr::Tr(QStringLiteral("paymentBackNoCash"),
                             QStringLiteral("В денежном ящике недостаточно наличных для возврата")));
    return payIn(*doc, valut, amount, open, full);
}

// Bonus points of the first card of the receipt that has a bonus balance.
bool payWithBonus(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    if (!doc || !doc->isOpen() || Singleton<ContextManager>::getInstance()->currentContext() != EContext::PAYMENT)
        return refuse(tr::Tr(QStringLiteral("paymentNotInSubtotal"), QStringLiteral("Оплата возможна только после подытога")));
    QSharedPointer<DocumentCardRecord> card;
    // The first card with any bonus balance, even a zero one, is used; the other cards are not
    // looked at.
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
    // Example: balance 300 and 250 due gives 250 to spend; entering 260 is refused, entering 0
    // ends the action without an event.
    const double canSpend = qMin(balance, due);
    // The card is given the figures the bonus dialog shows: the sum due, the balance, what may be
    // spent and the points to earn.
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

    // The points become a bonus impact, not a payment record: removePayment() reaches them one
    // place past the last record.
    DocumentImpactDetail detail;
    detail.setDiscountType(kBonusDiscount);
    detail.setDiscountSum(amount);
    detail.setCardRecord(card);
    QList<QSharedPointer<DocumentImpact>> impacts = doc->getImpacts();
    impacts.append(QSharedPointer<DocumentImpact>::create(detail));
    doc->setImpacts(impacts);
    // Card balance, total and bonus sum change together, and giveBackBonus() reverses all three.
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
    // Already in payment: nothing changes and the action succeeds.
    if (contexts->currentContext() == EContext::PAYMENT)
        return true;
    // An empty or missing receipt fails with event 14 marked as an error.
    if (!doc || !doc->isOpen() || doc->getGoodsItems().isEmpty()) {
        dispatch(14, {{QStringLiteral("message"),
                       QVariant::fromValue(tr::Tr(QStringLiteral("subtotalEmptyCheck"), QStringLiteral("Чек пуст")))},
                      {QStringLiteral("error"), true}});
        return false;
    }
    doc->setStatus(EDocument::PAYMENT);
    // The receipt's status is set to payment before the context changes; the second argument is
    // true only when leaving a context other than forming.
    contexts->changeContext(EContext::PAYMENT, contexts->currentContext() != EContext::FORMING);
    return true;
}

// A receipt whose close failed is still open in the closing context.
bool isCloseFailed(const QSharedPointer<AbstractDocument> &doc)
{
    return doc && doc->isOpen() && Singleton<ContextManager>::getInstance()->currentContext() == EContext::CLOSE;
}

bool backToForming(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // From a failed close the receipt goes back to payment first, paid as
    // it was; the next run goes on to forming.
    if (isCloseFailed(doc)) {
        contexts->changeContext(EContext::PAYMENT, false);
        return true;
    }
    if (contexts->currentContext() != EContext::PAYMENT && contexts->currentContext() != EContext::CLOSE)
        return false;
    // A card payment blocks the return to forming, since it cannot be given back here.
    if (doc && refuseAfterCardPayment(*doc))
        return false;
    if (doc && doc->isOpen()) {
        // All payments and bonus points are given back, and the receipt is reopened for changes.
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
    // Without "notAskConfirm" the cashier must confirm; declining ends the action unchanged.
    if (!action.getArgument(QStringLiteral("notAskConfirm")).toBool()
        && !MockFactory<Dialog>::creator()->showChoice(
            tr::Tr(QStringLiteral("cancelCheckQuestion"), QStringLiteral("Отменить чек?")), false)) {
        return false;
    }
    // Payments are given back before the receipt is marked closed; it is not passed to the
    // documents store here.
    giveBackPayments(*doc);
    doc->setStatus(EDocument::CLOSED);
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // Contexts are left one by one until the current one is none of forming, payment or closing.
    while (contexts->currentContext() == EContext::FORMING || contexts->currentContext() == EContext::PAYMENT
           || contexts->currentContext() == EContext::CLOSE)
        contexts->leaveContext();
    return true;
}

// Whether a payment waits for its terminal, its QR approval or its bonus
// dialog: the checkout takes one payment at a time.
bool g_paymentWaits = false;

// `payment` unless another payment waits, refused then with event 46.
ActionBehaviour oneAtATime(ActionBehaviour payment)
{
    // The flag is set for as long as the wrapped payment runs, and done's lambda clears it
    // afterwards; a second payment started meanwhile, such as a bonus payment during a QR wait, is
    // refused with event 46.
    return [payment](const control::Action &action) {
        if (g_paymentWaits) {
            return refuse(tr::Tr(QStringLiteral("paymentInProgress"),
                                 QStringLiteral("Идёт другая оплата: дождитесь её окончания")));
        }
        g_paymentWaits = true;
        const Finally done([] { g_paymentWaits = false; });
        return payment(action);
    };
}

} // namespace

// Removes the payment at `index`; false when there is nothing there.
bool removePayment(AbstractDocument &doc, int index)
{
    QList<QSharedPointer<MoneyItem>> items = doc.getMoneyItems();
    // The bonus payment follows the payment records.
    if (index == items.size() && doc.getBonusSum() >= 0.005) {
        giveBackBonus(doc);
        return true;
    }
    if (index < 0 || index >= items.size())
        return false;
    // A card payment cannot be removed; it throws with the card-payment text.
    if (items.at(index)->getValutOperation() == kCardOperation)
        throw DocumentException(cardPaymentMade(), true);
    // Given back before it is removed from the list.
    giveBack(doc, *items.at(index));
    items.removeAt(index);
    doc.setMoneyItems(items);
    return true;
}

bool isBackToPaymentNeeded()
{
    // True when the current receipt's close failed: it is still open in the closing context.
    return isCloseFailed(document());
}

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(kSubtotal), subtotal);
    queue->setBehaviour(control::EActionType(kBackToForming), backToForming);
    queue->setBehaviour(control::EActionType(kCancel), cancel);
    // Both wrapped behaviours share one flag, so a money payment and a bonus payment never run
    // together.
    queue->setBehaviour(control::EActionType(kPayment), oneAtATime(pay));
    queue->setBehaviour(control::EActionType(kBonusPayment), oneAtATime(payWithBonus));
    // The address must be non-empty and the receipt open; it sets receipt kind 1, and the address
    // is later sent as event 184 by the close.
    queue->setBehaviour(control::EActionType(kCustomerAddress), [](const control::Action &action) {
        const QString address = action.getArgument(QStringLiteral("customerAddress")).toString();
        const QSharedPointer<AbstractDocument> doc = document();
        if (!doc || !doc->isOpen() || address.isEmpty())
            return false;
        doc->setCustomerAddress(address);
        doc->setReceiptKind(1);
        return true;
    });
    // The print mode is stored as given, as an integer, on an open receipt only.
    queue->setBehaviour(control::EActionType(kPrintMode), [](const control::Action &action) {
        const QSharedPointer<AbstractDocument> doc = document();
        if (!doc || !doc->isOpen())
            return false;
        doc->setPrintMode(action.getArgument(QStringLiteral("printMode")).toInt());
        return true;
    });
}

} // namespace SimulatedPayment
