/*
 * Runs the simulated checkout's fiscal side: closing a receipt through the main fiscal register,
 * selling gift certificates, money documents and the drawer's balance. install() binds close (137)
 * and certificate sale (26). A close takes two runs: the first moves the payment context to the
 * closing one, the second calls closeInFr(). closeInFr() checks the shift and the register's count
 * of failing closes before any counter moves, then fills the register's fiscal data, counts cash
 * with countCash(), runs action 178, stores the receipt with keep() and starts a new document. The
 * drawer's cash lives in the main register (addCash/getCashBalance), which receipts, money
 * documents and coversCashPayback() all share.
 */
#include "simulatedfiscal.h"

#include "actionqueuecontroller.h"
#include "activitynotifier.h"
#include "basicexception.h"
#include "cashdrawer.h"
#include "certificatelayer.h"
#include "config.h"
#include "contextmanager.h"
#include "currenttime.h"
#include "dialog.h"
#include "documentsdao.h"
#include "frcollection.h"
#include "mockfactory.h"
#include "moneydocumentlogic.h"
#include "services.h"
#include "session.h"
#include "simulateddocuments.h"
#include "simulatedreturns.h"
#include "singleton.h"
#include "valutcollection.h"

#include <QMap>

#include <algorithm>

namespace {

// Action types: 137 is bound to close() in install(); 178 is the nested action that closeInFr()
// runs after the register has taken the receipt.
const int kClose = 137;
const int kClosedInFr = 178;
// Action types of a certificate sale, a cash-in and a cash-out; newMoneyDocument() accepts only
// the last two.
const int kSellCertificate = 26;
const int kCashIn = 70;
const int kCashOut = 72;

// Document type of a return: it reverses the drawer's cash sign in countCash() and gives operation
// 2 instead of 1 in the fiscal data.
const int kReturnDocument = 25;
// Document types of money documents.
const int kCashInDocument = 3;
const int kCashOutDocument = 4;

// Event codes sent through dispatch(); only the close and certificate paths here send them.
enum EventCode : int {
    CLOSE_UNPAID = 41,
    CLOSE_FAILED = 43,
    RECEIPT_BY_EMAIL = 184,
    DOCUMENT_ERROR = 24,
    CERTIFICATE_ERROR = 60,
    STATE_ERROR = 66,
};

// Payment operation of a cash payment record; countCash() and coversCashPayback() skip every other
// operation.
const int kCashOperation = 0;

void dispatch(int code, const QVariantMap &arguments)
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// Sends an event with the refusal text and whether the customer's display shows it; the caller
// still returns false on its own.
void refuse(int code, const tr::Tr &text, bool forCustomer)
{
    dispatch(code, {{QStringLiteral("text"), QVariant::fromValue(text)}, {QStringLiteral("forCustomer"), forCustomer}});
}

QSharedPointer<AbstractDocument> document()
{
    return Singleton<Session>::getInstance()->getDocument();
}

bool isMoneyDocument(const AbstractDocument &doc)
{
    return doc.getType() == kCashInDocument || doc.getType() == kCashOutDocument;
}

// A currency counts as cash only when it is known and its type is 1; an unknown code is never
// cash, so its payments never reach the drawer.
bool isCash(int valCode)
{
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    return valuts->contains(valCode) && valuts->getValut(valCode).getType() == 1;
}

// Closes a document for good and keeps it in the store of documents, in
// the store's open shift: its identifier is the cash code and its place in the
// store; a document without a number of its own takes that place too.
// `fiscalNumber`: its document number in the fiscal register, 0 when none.
void keep(const QSharedPointer<AbstractDocument> &doc, int fiscalNumber)
{
    // The place is one past the documents already stored. For example, with cash code 5 and 12
    // stored documents the id becomes "5-13", and a document still numbered 0 takes number 13.
    DocumentsDao *dao = Singleton<DocumentsDao>::getInstance();
    const int place = dao->documentCount() + 1;
    doc->setId(QStringLiteral("%1-%2").arg(Singleton<Session>::getInstance()->getCashCode()).arg(place));
    if (doc->getNumber() == 0)
        doc->setNumber(place);
    doc->setStatus(EDocument::CLOSED);
    // The document goes into the store's open shift, stamped with the current time and the fiscal
    // number (0 for money documents).
    dao->addDocument(doc, SimulatedDocuments::openShift(*dao), fiscalNumber,
                     MockFactory<CurrentTime>::creator()->currentDateTime());
}

// The cash of a closed receipt goes to the drawer: its cash payments less
// the change, which is given in the currency of the last cash payment. The
// cash of a return, paid back without change, leaves the drawer.
void countCash(FiscalRegister *fr, const AbstractDocument &doc)
{
    // A return reverses every sign. Sale example: total 950 paid with 1000 in cash puts +1000 in
    // the drawer, then the change of 50 comes back out in the same currency.
    const int sign = doc.getType() == kReturnDocument ? -1 : 1;
    int changeCode = -1;
    for (const auto &item : doc.getMoneyItems()) {
        // Only cash-operation payments in a cash currency move the drawer; cards and certificates
        // leave it unchanged.
        if (item->getValutOperation() != kCashOperation || !isCash(item->getValCode()))
            continue;
        fr->addCash(item->getValCode(), sign * item->getAmount());
        changeCode = item->getValCode();
    }
    const double change = doc.getPaidSum() - doc.getTotal();
    // Change is given only when some cash payment exists; a card overpayment (which payIn refuses
    // anyway) would give no change.
    if (changeCode != -1 && change > 0.005)
        fr->addCash(changeCode, -sign * change);
}

// The fiscal sign that the simulated register gives a document.
QString fiscalSign(int fd, double sum)
{
    // The sign mixes the document number with the sum in whole cents, so the same number with a
    // different sum gives a different sign. The remainder has at most ten digits, and
    // rightJustified pads it with leading zeros to exactly ten.
    const quint64 sign = (quint64(fd) * 2654435761ULL + quint64(qRound64(sum * 100))) % 4294967296ULL;
    return QString::number(sign).rightJustified(10, QLatin1Char('0'));
}

bool closeInFr(const QSharedPointer<AbstractDocument> &doc)
{
    const tr::Tr closeError(QStringLiteral("closeCheckFrError"), QStringLiteral("Ошибка закрытия чека в ФР"));
    FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
    // Both refusals come before anything changes, so a refused close leaves the receipt open in
    // the closing context and every register counter unchanged.
    if (fr && !fr->isShiftOpen()) {
        refuse(CLOSE_FAILED, tr::Tr(QStringLiteral("mainMenuShiftNotOpen"), QStringLiteral("Смена не открыта")), false);
        return false;
    }
    // Each attempt uses up one failing close. With the count at 2, the first two closes fail with
    // event 43 and the third goes through.
    if (fr && fr->getFailingCloses() > 0) {
        fr->setFailingCloses(fr->getFailingCloses() - 1);
        refuse(CLOSE_FAILED, closeError, false);
        return false;
    }
    if (!doc->getCustomerAddress().isEmpty())
        dispatch(RECEIPT_BY_EMAIL, {{QStringLiteral("address"), doc->getCustomerAddress()}});

    // Stays 0 when no main register exists; the receipt is then stored without fiscal data and no
    // cash is counted.
    int fiscalNumber = 0;
    if (fr) {
        FiscalInfo info;
        info.frNumber = fr->getNumber();
        info.fn = fr->getFnNumber();
        info.regNumber = fr->getRegNumber();
        // The fiscal document number and the receipt count both advance by one; they are written
        // back before action 178 runs, so the counters are already current when it does.
        info.fd = fr->getLastDocumentNumber() + 1;
        info.fp = fiscalSign(info.fd, doc->getTotal());
        info.shift = fr->getShiftNumber();
        info.number = fr->getReceiptCount() + 1;
        info.operation = doc->getType() == kReturnDocument ? 2 : 1;
        info.sum = doc->getTotal();
        info.dateTime = MockFactory<CurrentTime>::creator()->currentDateTime();
        fr->setLastDocumentNumber(info.fd);
        fiscalNumber = info.fd;
        fr->setReceiptCount(info.number);
        fr->setLastFiscalInfo(info);
        countCash(fr, *doc);

        control::Action closed(kClosedInFr);
        closed.appendArgument(fr->getNumber(), QStringLiteral("frNumber"));
        Singleton<ActionQueueController>::getInstance()->exec(closed);
    }
    // Storing comes before settle() and before the new document replaces the current one, so the
    // closed receipt already has its id and closed status by then.
    keep(doc, fiscalNumber);
    SimulatedReturns::settle(*doc);
    // The checkout is ready for the next customer at once.
    Singleton<DocumentFacade>::getInstance()->newDocument();
    return true;
}

bool close(const control::Action &)
{
    const QSharedPointer<AbstractDocument> doc = document();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    const EContext::Code context = contexts->currentContext();
    // Outside the payment and closing contexts, or with no open document, the action fails without
    // sending any event.
    if (!doc || !doc->isOpen() || (context != EContext::PAYMENT && context != EContext::CLOSE))
        return false;
    // The open amount for code 0 must be under half a cent; anything more refuses the close, shown
    // to the customer.
    if (doc->getOpenAmount(0) >= 0.005) {
        refuse(CLOSE_UNPAID, tr::Tr(QStringLiteral("closeCheckNotPaid"), QStringLiteral("Чек не оплачен")), true);
        return false;
    }
    // The first run only changes context and reports success; a second 137 in the closing context
    // actually closes the receipt.
    if (context == EContext::PAYMENT) {
        contexts->changeContext(EContext::CLOSE, false);
        return true;
    }
    return closeInFr(doc);
}

// The certificates of the host configuration that have a face value and
// are on no receipt yet, by number.
QMap<QString, double> certificatesOnSale()
{
    Config *config = Singleton<Config>::getInstance();
    QSet<QString> sold;
    // The store's documents plus the current one; a certificate whose number is the barcode of any
    // goods item in them counts as sold, even if that receipt was never closed.
    QList<QSharedPointer<AbstractDocument>> documents = Singleton<DocumentsDao>::getInstance()->allDocuments();
    documents.append(document());
    for (const auto &doc : documents) {
        if (!doc)
            continue;
        for (const auto &item : doc->getGoodsItems())
            sold.insert(item->getBcode());
    }
    QMap<QString, double> onSale;
    const QString prefix = QStringLiteral("Tavro.certificates.");
    // Groups look like "Tavro.certificates.<number>", and the number is what follows the prefix. A
    // group without a nominal of at least half a cent is not on sale.
    for (const QString &group : config->getGroups(QStringLiteral("Tavro\\.certificates\\..+"))) {
        const QString number = group.mid(prefix.size());
        const double nominal = config->getDouble(group + QStringLiteral(":nominal"), 0);
        if (nominal >= 0.005 && !sold.contains(number))
            onSale.insert(number, nominal);
    }
    return onSale;
}

bool sellCertificate(const control::Action &)
{
    CertificateLayer *layer = Singleton<CertificateLayer>::getInstance();
    if (!layer->isAvailable()) {
        refuse(DOCUMENT_ERROR, layer->getErrorText(), false);
        return false;
    }
    QSharedPointer<AbstractDocument> doc = document();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // A certificate may join an open receipt only while it is being formed; with no open receipt
    // the sale starts a new one further down.
    if (doc && doc->isOpen() && contexts->currentContext() != EContext::FORMING) {
        refuse(STATE_ERROR,
               tr::Tr(QStringLiteral("certificateSaleAfterSubtotal"),
                      QStringLiteral("Сертификат можно купить только до перехода к оплате")),
               true);
        return false;
    }
    const QMap<QString, double> onSale = certificatesOnSale();
    QList<double> nominals;
    // Distinct face values, sorted ascending, so the dialog lists each value once. For example,
    // certificates A=500, B=1000 and C=500 give the choices [500, 1000].
    for (double nominal : onSale) {
        if (!nominals.contains(nominal))
            nominals.append(nominal);
    }
    std::sort(nominals.begin(), nominals.end());
    if (nominals.isEmpty()) {
        refuse(CERTIFICATE_ERROR,
               tr::Tr(QStringLiteral("certificatesSoldOut"), QStringLiteral("Нет сертификатов в продаже")), true);
        return false;
    }

    QStringList choices;
    for (double nominal : nominals)
        choices.append(QStringLiteral("Сертификат на %1").arg(nominal, 0, 'f', 2));
    const core::BasicDialog::Result answer = MockFactory<Dialog>::creator()->exec(
        133, {{QStringLiteral("title"),
               QVariant::fromValue(tr::Tr(QStringLiteral("certificateSaleTitle"), QStringLiteral("Подарочный сертификат")))},
              {QStringLiteral("customer"), true},
              {QStringLiteral("choicesHeader"), QStringLiteral("Выберите номинал")},
              {QStringLiteral("choices"), choices}});
    // A cancelled dialog gives -1, and every index outside the list ends the action unsold without
    // an event.
    const int chosen = answer.canceled() ? -1 : answer.getData().toInt();
    if (chosen < 0 || chosen >= nominals.size())
        return false;
    const double nominal = nominals.at(chosen);
    // QMap::key returns the first key in key order holding that value, so in the example above
    // choosing 500 sells A before C.
    const QString number = onSale.key(nominal);

    // With no open receipt a new document is opened, and the context is moved to forming when it
    // is not there already.
    if (!doc || !doc->isOpen()) {
        Singleton<DocumentFacade>::getInstance()->newDocument();
        doc = document();
        doc->setStatus(EDocument::OPEN);
        if (contexts->currentContext() != EContext::FORMING)
            contexts->changeContext(EContext::FORMING, true);
    }
    auto item = QSharedPointer<TGoodsItem>::create();
    item->setName(QStringLiteral("Подарочный сертификат %1").arg(number));
    item->setBcode(number);
    item->setPrice(nominal);
    item->setQuantity(1);
    item->setSumb(nominal);
    doc->addGoodsItem(item);
    // The total grows by the face value directly; the position's sum and price are both the
    // nominal, with quantity 1.
    doc->setTotal(doc->getTotal() + nominal);
    return true;
}

} // namespace

QVariant CashDrawer::getBalance(int valCode) const
{
    Singleton<ValutCollection>::getInstance()->getValut(valCode);
    const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
    // With no main register the balance cannot be read and a DriverException is thrown.
    if (!fr)
        throw DriverException("Фискальный регистратор не подключен");
    return fr->getCashBalance(valCode);
}

bool MoneyDocumentLogic::newMoneyDocument(const control::Action &action)
{
    const int type = int(action.getActionType());
    if (type != kCashIn && type != kCashOut)
        return false;
    // On a fiscal collection a money document needs an open shift; a non-fiscal one skips the
    // check.
    FRCollection *registers = Singleton<FRCollection>::getInstance();
    if (registers->isFiscal() && !registers->isShiftOpen())
        return false;
    const QSharedPointer<AbstractDocument> current = document();
    // A receipt being sold is never put aside for a money document.
    if (current && current->isOpen() && !isMoneyDocument(*current))
        return false;
    // An open money document already current is replaced by this new one, not kept.
    auto doc = QSharedPointer<AbstractDocument>::create(type == kCashIn ? kCashInDocument : kCashOutDocument);
    doc->setStatus(EDocument::OPEN);
    Singleton<Session>::getInstance()->setDocument(doc);
    return true;
}

bool MoneyDocumentLogic::addMoney(int valCode, double amount)
{
    const Valut valut = Singleton<ValutCollection>::getInstance()->getValut(valCode);
    const QSharedPointer<AbstractDocument> doc = document();
    // The action fails without an event when there is no open money document or the amount is
    // under half a cent.
    if (!doc || !doc->isOpen() || !isMoneyDocument(*doc) || amount < 0.005)
        return false;
    if (doc->getType() == kCashOutDocument) {
        const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
        // A cash-out may not take more than the drawer holds, counting what the document already
        // takes out. Example: balance 1000 and 600 already on the document, adding 500 gives 1100
        // > 1000.005, so it is refused. A missing register refuses every cash-out.
        double out = amount;
        for (const auto &item : doc->getMoneyItems()) {
            if (item->getValCode() == valCode)
                out += item->getAmount();
        }
        if (!fr || out > fr->getCashBalance(valCode) + 0.005)
            return false;
    }
    auto item = QSharedPointer<MoneyItem>::create();
    item->setValCode(valCode);
    item->setValName(valut.getName());
    item->setValutOperation(kCashOperation);
    item->setAmount(amount);
    QList<QSharedPointer<MoneyItem>> items = doc->getMoneyItems();
    items.append(item);
    doc->setMoneyItems(items);
    doc->setPaidSum(doc->getPaidSum() + amount);
    // Both the paid sum and the total grow, so the money document always counts as fully paid.
    doc->setTotal(doc->getTotal() + amount);
    return true;
}

void DocumentFacade::closeDocument(const QSharedPointer<AbstractDocument> &document, bool, bool, bool)
{
    if (!document || !document->isOpen())
        throw DocumentException(tr::Tr(QStringLiteral("documentNotOpen"), QStringLiteral("Документ не открыт")), false);
    // Only money documents move cash here: a cash-in adds each amount to the drawer and a cash-out
    // subtracts it. Other documents are stored without touching the drawer.
    if (isMoneyDocument(*document)) {
        FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
        if (!fr)
            throw DocumentException(tr::Tr(QStringLiteral("frMissing"), QStringLiteral("Фискальный регистратор не подключен")), false);
        const int sign = document->getType() == kCashInDocument ? 1 : -1;
        for (const auto &item : document->getMoneyItems())
            fr->addCash(item->getValCode(), sign * item->getAmount());
    }
    // Stored with fiscal number 0: a document closed this way never gets register counters or
    // fiscal data.
    keep(document, 0);
}

namespace SimulatedFiscal {

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(kClose), close);
    queue->setBehaviour(control::EActionType(kSellCertificate), sellCertificate);
}

bool coversCashPayback(const AbstractDocument &back, int valCode, double amount)
{
    const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
    // With no register no drawer is counted, so any payback passes.
    if (!fr)
        return true;
    // Counts only cash-operation records in the same currency. Example: balance 500, 300 already
    // paid back in cash, asking 250 more gives 550 > 500.005, so it fails.
    double out = amount;
    for (const auto &item : back.getMoneyItems()) {
        if (item->getValCode() == valCode && item->getValutOperation() == kCashOperation)
            out += item->getAmount();
    }
    return out <= fr->getCashBalance(valCode) + 0.005;
}

} // namespace SimulatedFiscal
