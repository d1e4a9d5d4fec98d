// The stand-in core's store of documents and shifts, the commands that show
// it, and the simulated return by sale receipt.
#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <backbysaledocument.h>
#include <backbysalelogic.h>
#include <basicexception.h>
#include <baseactivitylistener.h>
#include <config.h>
#include <contextmanager.h>
#include <dialog.h>
#include <documentsdao.h>
#include <frcollection.h>
#include <mockfactory.h>
#include <moneyitem.h>
#include <reportchoiceparams.h>
#include <session.h>
#include <singleton.h>
#include <valutcollection.h>

#include "corefixture.h"

#include <QHash>
#include <QQueue>

#include <gtest/gtest.h>

namespace {

// Answers the core's dialogs from a queue of answers per dialog code; a
// dialog without one is acknowledged with no data.
class Answerer : public BaseActivityListener
{
public:
    // operator[] creates an empty queue for a code with no answers. Such a dialog then gets a
    // Result with no data, which the tests use as a cancel or a closed table.
    QHash<int, QQueue<QVariant>> answers;
    QList<Event> dialogs;
    void handleEvent(const Event &event) override
    {
        // The listener handles only dialog events; other notifications from the core are neither
        // recorded nor answered.
        if (!event.contains(QStringLiteral("dialogId")))
            return;
        dialogs.append(event);
        core::BasicDialog::Result result;
        QQueue<QVariant> &queue = answers[event.getEventCode()];
        if (!queue.isEmpty())
            result.setData(queue.dequeue());
        // The dialog is answered inside the dispatch of its own event, so it returns at once
        // without an event loop or timer.
        Dialog::answer(result);
    }
    QList<int> codes() const
    {
        // The dialog codes are kept in the order the dialogs were shown, so tests can compare
        // whole sequences such as 85, 86, 87.
        QList<int> codes;
        for (const Event &event : dialogs)
            codes.append(event.getEventCode());
        return codes;
    }
};

// 120 receipts, 50 a shift: shifts 1 and 2 are full, shift 3 holds 20.
const QByteArray kStore = R"ini(
[Tavro.goods.1001]
name = Хлеб
barcodes = 4600000000011
price = 45.50

[Tavro.goods.42]
name = Яблоки
barcodes = 2000000000428
price = 89.90
unit = кг

[Tavro.documents]
seed = 120
perShift = 50
cashiers = Иванова, Петров
)ini";

class DocumentsCoreTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    Answerer answerer;

    void SetUp() override
    {
        // The store file is written before resetCore, so the rebuilt core finds the goods and the
        // seeding settings. The listener is added after the reset.
        core.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/store.ini"), kStore);
        testsupport::CoreSandbox::resetCore();
        Singleton<ActivityNotifier>::getInstance()->addListener(&answerer);
    }

    static DocumentsDao *store() { return Singleton<DocumentsDao>::getInstance(); }
    static ContextManager *contexts() { return Singleton<ContextManager>::getInstance(); }
    static bool run(int type, const QVariantMap &arguments = QVariantMap())
    {
        // exec runs the action synchronously and returns its result, with any dialogs answered
        // along the way by answerer.
        return Singleton<ActionQueueController>::getInstance()->exec(control::Action(type, arguments));
    }
    static QSharedPointer<BackBySaleDocument> returned()
    {
        // This returns null when the session holds no document or a document that is not a return
        // by sale, which the tests use to check that no return opened.
        return Singleton<Session>::getInstance()->getDocument().dynamicCast<BackBySaleDocument>();
    }
    static QList<int> numbers(const QVector<DocumentHeader> &headers)
    {
        QList<int> numbers;
        for (const DocumentHeader &header : headers)
            numbers.append(header.getNumber());
        return numbers;
    }
    // Opens the return of sale receipt `number` through the receipt entry.
    void openReturn(int number)
    {
        // Action 7 opens the receipt entry dialog (80), which here is answered with the receipt
        // number.
        answerer.answers[80].enqueue(QString::number(number));
        ASSERT_TRUE(run(7));
        ASSERT_TRUE(returned());
    }
};

TEST_F(DocumentsCoreTest, SeededStorePagesNewestFirst)
{
    ASSERT_EQ(store()->documentCount(), 120);
    const QList<EDocumentType> sales{DOCUMENT_SALE};
    const QList<EDocument::Status> closed{EDocument::CLOSED};

    struct Case
    {
        const char *name;
        int shiftId, limit, offset;
        QString filter;
        int size, first;
    };
    // Receipts come newest first. A limit of 101 on 120 receipts returns 101. Offset 100 leaves 20
    // receipts, starting at number 20. A negative offset reads as 0. Shift 2 holds numbers 51 to
    // 100, newest 100. The fiscal number of receipt 117 is 10117, and the filter on type name
    // ignores case.
    const Case cases[] = {
        {"first page with look-ahead", 0, 101, 0, "", 101, 120},
        {"last page", 0, 101, 100, "", 20, 20},
        {"offset past the end", 0, 101, 500, "", 0, 0},
        {"negative offset reads from the start", 0, 3, -7, "", 3, 120},
        {"one shift", 2, 1000, 0, "", 50, 100},
        {"filter by fiscal number", 0, 101, 0, "10117", 1, 117},
        {"filter by type name, case ignored", 0, 200, 0, "ПРОДАЖА", 120, 120},
        {"filter matching nothing", 0, 101, 0, "нет такого", 0, 0},
        {"zero limit", 0, 0, 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<DocumentHeader> page =
            store()->getDocuments(c.shiftId, c.limit, c.offset, sales, closed, {}, c.filter, 0);
        ASSERT_EQ(page.size(), c.size);
        if (c.size > 0) {
            EXPECT_EQ(page.first().getNumber(), c.first);
        }
    }
    // No return documents are seeded. With the sixth argument set to the closed list, no seeded
    // receipt matches either, while the query below with empty lists returns documents.
    EXPECT_TRUE(store()->getDocuments(0, 10, 0, {DOCUMENT_BACK_BY_SALE}, {}, {}, "", 0).isEmpty());
    EXPECT_TRUE(store()->getDocuments(0, 10, 0, {}, {}, closed, "", 0).isEmpty());

    const DocumentHeader header = store()->getDocuments(0, 1, 0, sales, closed, {}, "10117", 0).first();
    EXPECT_EQ(header.getFrNumber(), 10117);
    EXPECT_EQ(header.getTypeName(), "Продажа");
    EXPECT_EQ(header.getStatusName(), "Закрыт");
    EXPECT_EQ(header.getCloseTime(), QDateTime(QDate(2024, 3, 3), QTime(10, 50))); // 17th of shift 3
    EXPECT_EQ(store()->getDocument(header.getId())->getNumber(), 117);
}

TEST_F(DocumentsCoreTest, ShiftsAndReportDates)
{
    // Shifts also come newest first, so shift 3 leads. The filter "петр" matches "Петров"
    // regardless of case, and limit 1 with offset 1 yields the second newest shift.
    const QVector<ShiftRecord> shifts = store()->getShifts(10, 0, "", 0, "");
    ASSERT_EQ(shifts.size(), 3);
    EXPECT_EQ(shifts.at(0).getNumber(), 3);
    EXPECT_EQ(shifts.at(0).getCashierName(), "Иванова");
    EXPECT_EQ(shifts.at(1).getCashierName(), "Петров");
    EXPECT_EQ(store()->getShifts(10, 0, "петр", 0, "").size(), 1);
    EXPECT_EQ(store()->getShifts(1, 1, "", 0, "").first().getNumber(), 2);

    // There is one Z report date per seeded shift, newest first, at 20:00 of that shift's day.
    const QVector<QDateTime> dates = store()->getReportDates("Z");
    ASSERT_EQ(dates.size(), 3);
    EXPECT_EQ(dates.first(), QDateTime(QDate(2024, 3, 3), QTime(20, 0)));

    // A receipt closed in this run joins the store as the newest.
    auto closed = QSharedPointer<AbstractDocument>::create();
    closed->setNumber(500);
    // addDocument takes a shift, a fiscal number and a close time, and returns the new id. The
    // document then heads an unfiltered query, and shift 4 counts as having documents.
    const int id = store()->addDocument(closed, 4, 20500, QDateTime(QDate(2024, 3, 4), QTime(9, 0)));
    EXPECT_EQ(store()->getDocuments(0, 1, 0, {}, {}, {}, "", 0).first().getId(), id);
    EXPECT_TRUE(store()->hasShiftDocuments(4));
}

// The shift table leads to the receipts closed while the checkout runs:
// they join the register's open shift, listed as the newest.
TEST_F(DocumentsCoreTest, ReceiptsClosedInThisRunJoinAnOpenShiftOfTheTable)
{
    Singleton<ValutCollection>::getInstance()->addValut(Valut(1, 1, false, "Наличные"));
    Singleton<Session>::getInstance()->setCashierName("Сидорова");
    // Each sale scans the bread (163), goes to payment (126), pays 45.50 in currency 1, and runs
    // 137 twice to finish the receipt.
    const auto sellBread = [] {
        EXPECT_TRUE(run(163, {{"data", "4600000000011"}, {"source", 2}}));
        EXPECT_TRUE(run(126));
        EXPECT_TRUE(run(4, {{"amount", 45.50}, {"valCode", 1}}));
        EXPECT_TRUE(run(137));
        EXPECT_TRUE(run(137));
    };
    sellBread();
    sellBread();

    const QVector<ShiftRecord> shifts = store()->getShifts(10, 0, "", 0, "");
    // The table holds the three seeded shifts plus the register's open shift. The open shift has
    // id 4 but number 1, carries the current cashier, and has no close time.
    ASSERT_EQ(shifts.size(), 4);
    const ShiftRecord open = shifts.first();
    EXPECT_EQ(open.getId(), 4);
    EXPECT_EQ(open.getNumber(), 1); // the register's shift
    EXPECT_EQ(open.getCashierName(), "Сидорова");
    EXPECT_FALSE(open.getCloseTime().isValid());
    EXPECT_EQ(open.getSerialNumber(), "0491000001");
    const QVector<DocumentHeader> closed = store()->getDocuments(open.getId(), 10, 0, {}, {}, {}, "", 0);
    ASSERT_EQ(closed.size(), 2);

    // Shift, document, view: the command reaches the newest receipt.
    answerer.answers[85].enqueue(open.getId());
    answerer.answers[86].enqueue(closed.first().getId());
    answerer.answers[87].enqueue(true);
    EXPECT_TRUE(run(215));
    ASSERT_EQ(answerer.codes(), (QList<int>{85, 86, 87}));
    const auto viewed = answerer.dialogs.at(2).value("document").value<QSharedPointer<AbstractDocument>>();
    ASSERT_TRUE(viewed);
    EXPECT_EQ(viewed->getId(), "1-122"); // the second receipt of this run, after 120 seeded
}

TEST_F(DocumentsCoreTest, CommandsRaiseTheTableDialogs)
{
    // Choosing shift 2 and its newest document leads to receipt 100. The document table's event
    // carries the chosen shiftId.
    answerer.answers[85].enqueue(2);
    answerer.answers[86].enqueue(store()->getDocuments(2, 1, 0, {}, {}, {}, "", 0).first().getId());
    answerer.answers[87].enqueue(true);
    EXPECT_TRUE(run(215));
    ASSERT_EQ(answerer.codes(), (QList<int>{85, 86, 87}));
    EXPECT_EQ(answerer.dialogs.at(1).value("shiftId").toInt(), 2);
    const auto viewed = answerer.dialogs.at(2).value("document").value<QSharedPointer<AbstractDocument>>();
    ASSERT_TRUE(viewed);
    EXPECT_EQ(viewed->getNumber(), 100);

    answerer.dialogs.clear();
    // An answer of -1 at the shift dialog ends the command with false, before the document table
    // is shown.
    answerer.answers[85].enqueue(-1); // no shift chosen
    EXPECT_FALSE(run(215));
    EXPECT_EQ(answerer.codes(), QList<int>{85});

    answerer.dialogs.clear();
    // For action 216, report dialog 201 carries params naming report "Z". A chosen date leads on
    // to a 77 dialog, and a null answer makes the action fail.
    answerer.answers[201].enqueue(QDateTime(QDate(2024, 3, 2), QTime(20, 0)));
    EXPECT_TRUE(run(216));
    ASSERT_EQ(answerer.codes(), (QList<int>{201, 77}));
    EXPECT_EQ(answerer.dialogs.first().value("params").value<ReportChoiceParams>().getReportName(), "Z");
    answerer.answers[201].enqueue(QVariant()); // closed without a date
    EXPECT_FALSE(run(216));
}

TEST_F(DocumentsCoreTest, ReturnIsOpenedFromAnEnteredNumberOrTheTable)
{
    // Receipt 4: two positions (bread, then apples), nothing chosen yet.
    openReturn(4);
    // An opened return puts context 18 on top, starts open, and lists every sold position with
    // nothing yet marked to go back.
    EXPECT_EQ(contexts()->currentContext(), 18);
    EXPECT_TRUE(returned()->isOpen());
    EXPECT_EQ(returned()->getSaleDocument()->getNumber(), 4);
    ASSERT_EQ(returned()->getGoodsItems().size(), 2);
    for (const auto &item : returned()->getGoodsItems())
        EXPECT_EQ(item->getQuantBack().toDouble(), 0.0);

    // The return is replaced by a plain document and context 18 is left. This is needed because a
    // return cannot open while another receipt is open.
    Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
    contexts()->leaveContext();
    // An empty entry string does not fail. Instead it shows the document table (86), limited to
    // sale documents, where id 7 is receipt 7.
    answerer.answers[80].enqueue(QString());
    answerer.answers[86].enqueue(7); // seeded in order: receipt 7 has id 7
    EXPECT_TRUE(run(7));
    EXPECT_EQ(answerer.dialogs.last().getEventCode(), 86);
    EXPECT_EQ(answerer.dialogs.last().value("types").value<QList<EDocumentType>>(), QList<EDocumentType>{DOCUMENT_SALE});
    ASSERT_TRUE(returned());
    EXPECT_EQ(returned()->getSaleDocument()->getNumber(), 7);
}

TEST_F(DocumentsCoreTest, ReturnNotOpened)
{
    struct Case
    {
        const char *name;
        QVariant entry;
        QVariant row;
        int lastDialog;
    };
    // An unknown number and a non-numeric entry both end in a 77 dialog. An empty entry followed
    // by -1 at the table ends at the table itself.
    const Case cases[] = {
        {"entry cancelled", QVariant(), QVariant(), 80},
        {"unknown number", "9999", QVariant(), 77},
        {"not a number", "чек", QVariant(), 77},
        {"table closed without a choice", QString(), -1, 86},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerer.dialogs.clear();
        answerer.answers[80].enqueue(c.entry);
        // A row answer is queued only for the case that reaches the table, so no unused answer is
        // left for a later case.
        if (c.row.isValid())
            answerer.answers[86].enqueue(c.row);
        EXPECT_FALSE(run(7));
        EXPECT_EQ(answerer.dialogs.last().getEventCode(), c.lastDialog);
        EXPECT_FALSE(returned());
        EXPECT_NE(contexts()->currentContext(), 18);
    }
}

TEST_F(DocumentsCoreTest, ReturnOpensAboveTheCurrentContextOnlyWhenNoReceiptIsOpen)
{
    // The caller leaves what it means to leave: the return goes on top.
    contexts()->setContextStack({EContext::FORMING});
    // The return is pushed above FORMING rather than replacing it.
    openReturn(4);
    EXPECT_EQ(contexts()->contextStack(), (QList<EContext::Code>{EContext::FORMING, EContext::Code(18)}));
    // Until the choice is confirmed the return is not taken to payment.
    EXPECT_FALSE(run(126));
    EXPECT_EQ(contexts()->currentContext(), 18);

    // An open receipt, a sale or this return, is never put aside.
    for (const bool sale : {false, true}) {
        SCOPED_TRACE(sale ? "a sale" : "a return");
        if (sale) {
            auto receipt = QSharedPointer<AbstractDocument>::create();
            receipt->setStatus(EDocument::OPEN);
            Singleton<Session>::getInstance()->setDocument(receipt);
        }
        const QSharedPointer<AbstractDocument> open = Singleton<Session>::getInstance()->getDocument();
        const QList<EContext::Code> stack = contexts()->contextStack();
        answerer.dialogs.clear();
        answerer.answers[80].enqueue(QStringLiteral("5"));
        try {
            // The refusal comes before the entry dialog, so the queued "5" is never consumed and
            // is cleared afterwards. The session document and the context stack must be unchanged.
            MockFactory<BackBySaleLogic>::creator()->backBySale(control::Action(7));
            ADD_FAILURE() << "not refused";
        } catch (const DocumentException &e) {
            EXPECT_EQ(e.tr().ru(), "Открыт чек: закройте или отмените его, прежде чем начать возврат");
            EXPECT_TRUE(e.isForCustomer());
        }
        EXPECT_TRUE(answerer.dialogs.isEmpty()); // nothing asked
        answerer.answers[80].clear();
        EXPECT_EQ(Singleton<Session>::getInstance()->getDocument(), open);
        EXPECT_EQ(contexts()->contextStack(), stack);
    }
}

TEST_F(DocumentsCoreTest, ChoosingWhatGoesBack)
{
    // Receipt 5: 3 positions: apples 0.5 kg, bread 1, apples 0.5 kg.
    Singleton<ValutCollection>::getInstance()->addValut(Valut(1, 0, false, "Наличные"));
    openReturn(5);
    const auto items = returned()->getGoodsItems();
    ASSERT_EQ(items.size(), 3);
    const auto back = [&](int i) { return items.at(i)->getQuantBack().toDouble(); };

    // Action 151 marks every position whole: 0.5 kg of apples and 1 bread. Action 124 clears them
    // all again.
    EXPECT_TRUE(run(151));
    EXPECT_EQ(back(0), 0.5);
    EXPECT_EQ(back(1), 1.0);
    EXPECT_TRUE(run(124));
    EXPECT_EQ(back(0) + back(1) + back(2), 0.0);

    // A scanned code takes the first of its positions not yet whole.
    EXPECT_TRUE(run(163, {{"data", "2000000000428"}, {"source", 2}}));
    EXPECT_TRUE(run(163, {{"data", "2000000000428"}, {"source", 2}}));
    EXPECT_EQ(back(0), 0.5);
    EXPECT_EQ(back(2), 0.5);
    answerer.dialogs.clear();
    EXPECT_FALSE(run(163, {{"data", "2000000000428"}, {"source", 2}}));
    EXPECT_FALSE(run(163, {{"data", "4600000009999"}, {"source", 2}}));
    EXPECT_EQ(answerer.codes(), (QList<int>{77, 77}));

    // A quantity for a position, within what was sold.
    const int bread = items.at(1)->getPosnum();
    // Action 95 asks for the quantity through dialog 80. Two breads exceed the one sold and are
    // refused, while one is accepted. Action 125 then clears a single position.
    answerer.answers[80].enqueue("2");
    EXPECT_FALSE(run(95, {{"position", bread}}));
    answerer.answers[80].enqueue("1");
    EXPECT_TRUE(run(95, {{"position", bread}}));
    EXPECT_EQ(back(1), 1.0);
    EXPECT_TRUE(run(125, {{"position", items.at(2)->getPosnum()}}));
    EXPECT_EQ(back(2), 0.0);

    // Confirmed: the chosen positions stay, the rest go; paid back in cash.
    EXPECT_TRUE(run(7));
    EXPECT_EQ(contexts()->currentContext(), EContext::FORMING);
    ASSERT_EQ(returned()->getGoodsItems().size(), 2);
    EXPECT_DOUBLE_EQ(returned()->getTotal(), 45.50 + 44.95);
    EXPECT_EQ(returned()->permittedPayment(), (QMap<int, double>{{1, 45.50 + 44.95}}));
}

// With no position marked, the confirmation is refused with a 77 dialog, and the context stays on
// the return.
TEST_F(DocumentsCoreTest, NothingChosenIsNotConfirmed)
{
    openReturn(5);
    answerer.dialogs.clear();
    EXPECT_FALSE(run(7));
    EXPECT_EQ(answerer.codes(), QList<int>{77});
    EXPECT_EQ(contexts()->currentContext(), 18);
}

TEST_F(DocumentsCoreTest, SelectionActionsKeepTheirMeaningOutsideAReturn)
{
    // 163 still adds goods to a sale outside the return context.
    EXPECT_TRUE(run(163, {{"data", "4600000000011"}, {"source", 2}}));
    EXPECT_EQ(Singleton<Session>::getInstance()->getDocument()->getGoodsItems().size(), 1);
}


TEST_F(DocumentsCoreTest, ReturnsPayBackWhatTheSaleKeptAndTakeOnlyWhatIsLeft)
{
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    valuts->addValut(Valut(1, 1, false, "Наличные"));
    valuts->addValut(Valut(2, 2, true, "Карта"));
    // Sale 900: two breads, 91.00, paid 41.00 by card and 100.00 in cash,
    // so 50.00 of the cash went back as change.
    auto sale = QSharedPointer<AbstractDocument>::create(1);
    sale->setNumber(900);
    auto bread = QSharedPointer<TGoodsItem>::create();
    bread->setName("Хлеб");
    bread->setBcode("4600000000011");
    bread->setPrice(45.50);
    bread->setQuantity(2);
    bread->setSumb(91.00);
    sale->addGoodsItem(bread);
    QList<QSharedPointer<MoneyItem>> payments;
    for (const auto &[code, amount] : {std::pair<int, double>{2, 41.00}, {1, 100.00}}) {
        payments.append(QSharedPointer<MoneyItem>::create());
        payments.last()->setValCode(code);
        payments.last()->setAmount(amount);
    }
    sale->setMoneyItems(payments);
    sale->setTotal(91.00);
    sale->setPaidSum(141.00);
    sale->setStatus(EDocument::CLOSED);
    // The sale goes into shift 3 with fiscal number 0 and no close time. Its bread object is the
    // one whose returned quantity the later steps check.
    store()->addDocument(sale, 3, 0, QDateTime());
    // The cash that the sale kept is in the drawer.
    Singleton<FRCollection>::getInstance()->mainFr()->addCash(1, 50.00);
    const auto payBack = [](int code, double amount) {
        return run(4, {{"amount", amount}, {"valCode", code}});
    };
    const auto closeReturn = [] {
        EXPECT_TRUE(run(137));
        EXPECT_TRUE(run(137));
        run(149);
    };

    // 1. One bread back: cash up to the price (the sale kept 50.00 in it),
    //    the card up to what it paid; never more, never to a certificate.
    openReturn(900);
    answerer.answers[80].enqueue("1");
    ASSERT_TRUE(run(95, {{"position", bread->getPosnum()}}));
    ASSERT_TRUE(run(7));
    // The cash refund is capped at what the sale kept: 100.00 − (141.00 − 91.00) = 50.00, limited
    // further to the 45.50 price. The card refund is capped at the 41.00 it paid.
    EXPECT_EQ(returned()->permittedPayment(), (QMap<int, double>{{1, 45.50}, {2, 41.00}}));
    ASSERT_TRUE(run(126));
    // 45.51 exceeds the cash cap and a certificate is not allowed, so both are refused. After
    // 45.50 is paid back, nothing of the cash remains and even 0.01 is refused.
    EXPECT_FALSE(payBack(1, 45.51));
    EXPECT_FALSE(run(4, {{"certificate", true}, {"full", true}}));
    EXPECT_TRUE(payBack(1, 45.50));
    EXPECT_DOUBLE_EQ(returned()->getBackSum(1), 0.0);
    EXPECT_FALSE(payBack(1, 0.01));
    // Action 149 runs after the two 137 actions; its result is not checked.
    closeReturn();
    // The returned quantity is recorded on the original sale's position, which is what limits the
    // next return.
    EXPECT_EQ(bread->getQuantBack().toDouble(), 1.0);

    // 2. The other bread: 4.50 of the sale's cash is left to pay back.
    openReturn(900);
    ASSERT_EQ(returned()->getGoodsItems().size(), 1);
    // The second return offers only the one bread still unreturned out of the two sold.
    EXPECT_EQ(returned()->getGoodsItems().first()->getQuantity(), 1.0);
    ASSERT_TRUE(run(151));
    ASSERT_TRUE(run(7));
    // Cash left to refund is 50.00 − 45.50 = 4.50. The card's cap is still 41.00, since nothing
    // went back to the card.
    EXPECT_EQ(returned()->permittedPayment(), (QMap<int, double>{{1, 4.50}, {2, 41.00}}));
    ASSERT_TRUE(run(126));
    EXPECT_TRUE(payBack(1, 4.50));
    answerer.answers[84].enqueue("4111111111111111");
    // The full card refund asks for a card number through dialog 84. The paid sum becomes 4.50 +
    // 41.00 = 45.50.
    EXPECT_TRUE(run(4, {{"full", true}, {"credit", true}, {"valCode", 2}}));
    EXPECT_DOUBLE_EQ(returned()->getPaidSum(), 45.50);
    closeReturn();
    EXPECT_EQ(bread->getQuantBack().toDouble(), 2.0);

    // 3. Nothing is left: no return opens, the core says why.
    answerer.dialogs.clear();
    answerer.answers[80].enqueue("900");
    // Once both breads are back, the entry (80) is followed by a 77 dialog, and no return opens.
    EXPECT_FALSE(run(7));
    EXPECT_EQ(answerer.codes(), (QList<int>{80, 77}));
}

} // namespace
