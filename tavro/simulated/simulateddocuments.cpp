/*
 * Fills a DocumentsDao with closed sale receipts grouped into shifts, finds or opens the shift
 * that documents closed during the run join, and sets the two queue behaviours that browse stored
 * documents. seed() builds each receipt with seedGoods and seedReceipt, totals it with
 * SimulatedSums, and takes the shifts' serial number from the main fiscal register. Viewing chains
 * three dialogs, each fed the previous choice: a shift id, then a document id looked up in the
 * DocumentsDao singleton.
 */
#include "simulateddocuments.h"

#include "actionqueuecontroller.h"
#include "catalogue.h"
#include "config.h"
#include "currenttime.h"
#include "dialog.h"
#include "discountcodes.h"
#include "documentsdao.h"
#include "frcollection.h"
#include "mockfactory.h"
#include "reportchoiceparams.h"
#include "saledocument.h"
#include "session.h"
#include "singleton.h"

#include <QDateTime>

#include <limits>

namespace SimulatedDocuments {

namespace {

const int kViewDocument = 215;
const int kReportByDate = 216;

// Seeded shift k opens k days after this moment and closes kShiftHours later. Receipt j of a shift
// is timed (j + 1) × kMinutesBetweenReceipts minutes after the opening, and its register number is
// kFrNumberBase plus its overall number.
const QDateTime kFirstShiftOpens(QDate(2024, 3, 1), QTime(8, 0));
const int kShiftHours = 12;
const int kMinutesBetweenReceipts = 10;
const int kFrNumberBase = 10000;

// The serial number of the checkout's fiscal register; empty without one.
QString registerSerialNumber()
{
    const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
    return fr ? fr->getSerialNumber() : QString();
}

tr::TrList titleOf(const QString &id, const QString &text)
{
    return tr::TrList{tr::Tr(id, text)};
}

// Goods for the seeded receipts: the host's, or plain ones when it has none.
QList<QSharedPointer<Tmc>> seedGoods()
{
    QList<QSharedPointer<Tmc>> goods = Singleton<TmcFactory>::getInstance()->allTmc();
    // With an empty catalogue, five goods with codes 1 to 5 priced 10 to 50 are made, so the
    // modulo over goods.size() in seedReceipt always has a non-zero divisor.
    if (goods.isEmpty()) {
        for (int i = 1; i <= 5; ++i) {
            auto tmc = QSharedPointer<Tmc>::create();
            tmc->setCode(QString::number(i));
            tmc->setName(QStringLiteral("Товар %1").arg(i));
            tmc->setPrice(10.0 * i);
            goods.append(tmc);
        }
    }
    return goods;
}

QSharedPointer<AbstractDocument> seedReceipt(int number, const QString &cashier,
                                             const QList<QSharedPointer<Tmc>> &goods)
{
    auto receipt = QSharedPointer<SaleDocument>::create();
    receipt->setNumber(number);
    receipt->setCashierName(cashier);
    // Receipt n gets 1 + n % 3 positions, taken in turn from index n % size. For example, receipt
    // 5 with 5 goods gets 3 positions (goods 0, 1, 2) with quantities 2, 1, 2 for piece goods;
    // fractional units always get 0.5.
    const int positions = 1 + number % 3;
    for (int p = 0; p < positions; ++p) {
        const QSharedPointer<Tmc> &tmc = goods.at((number + p) % goods.size());
        auto item = QSharedPointer<TGoodsItem>::create();
        item->setTmc(tmc);
        item->setName(tmc->getName());
        item->setBcode(tmc->getBarcode());
        item->setTmcUnit(tmc->getTmcUnit());
        item->setPrice(tmc->getPrice());
        item->setQuantity(tmc->getTmcUnit().isFractional() ? 0.5 : 1 + (number + p) % 2);
        item->setSumb(SimulatedSums::positionSum(item->getPrice(), item->getQuantity(), 0));
        receipt->addGoodsItem(item);
    }
    // Totals are computed once all positions are in. The single cash payment then equals the
    // total, so every seeded receipt is fully paid when it is marked closed.
    SimulatedSums::recalculate(*receipt);
    auto cash = QSharedPointer<MoneyItem>::create();
    cash->setValCode(1);
    cash->setValName(QStringLiteral("Наличные"));
    cash->setOpName(QStringLiteral("Оплата"));
    cash->setAmount(receipt->getTotal());
    receipt->setMoneyItems({cash});
    receipt->setPaidSum(receipt->getTotal());
    receipt->setStatus(EDocument::CLOSED);
    return receipt;
}

bool viewDocument(const control::Action &)
{
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    const core::BasicDialog::Result shift = dialog->exec(
        85, {{QStringLiteral("message"), QVariant::fromValue(titleOf(QStringLiteral("shiftChoiceTitle"),
                                                                     QStringLiteral("Выберите смену")))},
             {QStringLiteral("useLast"), true},
             {QStringLiteral("from"), 0},
             {QStringLiteral("serialNumber"), QString()}});
    // A canceled shift table or a negative shift id ends the action before the document table
    // opens.
    if (shift.canceled() || shift.getData().toInt() < 0)
        return false;

    const core::BasicDialog::Result chosen = dialog->exec(
        86, {{QStringLiteral("message"), QVariant::fromValue(titleOf(QStringLiteral("documentChoiceTitle"),
                                                                     QStringLiteral("Выберите документ")))},
             {QStringLiteral("useLast"), true},
             {QStringLiteral("shiftId"), shift.getData().toInt()},
             {QStringLiteral("types"), QVariant::fromValue(QList<EDocumentType>())},
             {QStringLiteral("statuses"), QVariant::fromValue(QList<EDocument::Status>{EDocument::CLOSED})},
             {QStringLiteral("discardedStatuses"), QVariant::fromValue(QList<EDocument::Status>())},
             {QStringLiteral("choiceType"), 0}});
    if (chosen.canceled())
        return false;
    // The document table's answer is used as a document id. An id the store cannot resolve ends
    // the action with false, and the view dialog is not shown.
    const QSharedPointer<AbstractDocument> document =
        Singleton<DocumentsDao>::getInstance()->getDocument(chosen.getData().toInt());
    if (!document)
        return false;
    dialog->exec(87, {{QStringLiteral("document"), QVariant::fromValue(document)}});
    return true;
}

bool reportByDate(const control::Action &)
{
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    const ReportChoiceParams params(tr::Tr(QStringLiteral("reportDateTitle"), QStringLiteral("Выберите дату отчёта")),
                                    QStringLiteral("Z"));
    const core::BasicDialog::Result date =
        dialog->exec(201, {{QStringLiteral("params"), QVariant::fromValue(params)}});
    // A canceled table, or an answer that is not a valid date and time, returns false. Otherwise
    // the message shows the date as day.month.year hours:minutes.
    const QDateTime when = date.getData().toDateTime();
    if (date.canceled() || !when.isValid())
        return false;
    dialog->showInfo(tr::Tr(QStringLiteral("reportPrinted"), QStringLiteral("Отчёт за %1 напечатан"))
                         .arg(when.toString(QStringLiteral("dd.MM.yyyy hh:mm"))),
                     false);
    return true;
}

} // namespace

void seed(DocumentsDao &store)
{
    const Config *config = Singleton<Config>::getInstance();
    const int count = config->getInt(QStringLiteral("Tavro.documents:seed"), 0);
    // perShift is at least 1, so the ceiling division below always has a non-zero divisor. For
    // example, seed 120 with perShift 50 makes 3 shifts holding 50, 50 and 20 receipts.
    const int perShift = std::max(1, config->getInt(QStringLiteral("Tavro.documents:perShift"), 50));
    QStringList cashiers = config->getStringList(QStringLiteral("Tavro.documents:cashiers"));
    if (cashiers.isEmpty())
        cashiers.append(QStringLiteral("Иванова А.И."));
    if (count <= 0)
        return;

    const QList<QSharedPointer<Tmc>> goods = seedGoods();
    const QString serialNumber = registerSerialNumber();
    const int shifts = (count + perShift - 1) / perShift;
    for (int k = 0; k < shifts; ++k) {
        ShiftRecord shift;
        shift.setId(k + 1);
        shift.setNumber(k + 1);
        // Cashiers rotate by shift: with two names, shifts 1, 3 and 5 get the first and shifts 2
        // and 4 the second. Each receipt of a shift carries that shift's cashier.
        shift.setCashierName(cashiers.at(k % cashiers.size()));
        shift.setOpenTime(kFirstShiftOpens.addDays(k));
        shift.setCloseTime(shift.getOpenTime().addSecs(kShiftHours * 3600));
        shift.setSerialNumber(serialNumber);
        store.addShift(shift);
        for (int j = 0; j < perShift && k * perShift + j < count; ++j) {
            // Receipt numbers run from 1 to count across shifts. With perShift 50, receipt 51 is
            // the first of shift 2 and has register number 10051.
            const int number = k * perShift + j + 1;
            store.addDocument(seedReceipt(number, shift.getCashierName(), goods), shift.getId(),
                              kFrNumberBase + number,
                              shift.getOpenTime().addSecs(60 * kMinutesBetweenReceipts * (j + 1)));
        }
    }
}

int openShift(DocumentsDao &store)
{
    int newest = 0;
    // The first shift without a valid closing time is returned as it is. Otherwise the new shift's
    // id is one past the largest id seen, which gives 1 in an empty store.
    for (const ShiftRecord &shift : store.getShifts(std::numeric_limits<int>::max(), 0, QString(), 0, QString())) {
        if (!shift.getCloseTime().isValid())
            return shift.getId();
        newest = std::max(newest, shift.getId());
    }
    const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr();
    ShiftRecord shift;
    shift.setId(newest + 1);
    shift.setNumber(fr ? fr->getShiftNumber() : shift.getId());
    shift.setSerialNumber(registerSerialNumber());
    shift.setCashierName(Singleton<Session>::getInstance()->getCashierName());
    shift.setOpenTime(MockFactory<CurrentTime>::creator()->currentDateTime());
    // No closing time is set here, so the next call finds and returns this shift instead of
    // opening another.
    store.addShift(shift);
    return shift.getId();
}

void install(ActionQueueController *queue)
{
    queue->setBehaviour(control::EActionType(kViewDocument), viewDocument);
    queue->setBehaviour(control::EActionType(kReportByDate), reportByDate);
}

} // namespace SimulatedDocuments
