// The table dialogs on the front-end: rows and paging from the store and
// from choice lists, page requests, the answers that replies give, and the
// document view's text.
#include "bridgefixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <catalogue.h>
#include <choicelistparams.h>
#include <config.h>
#include <documentsdao.h>
#include <hostcatalogue.h>
#include <reportchoiceparams.h>
#include <saledocument.h>
#include <tmc.h>
#include <singleton.h>

#include "dialogs.pb.h"
#include "events.pb.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace {

using testsupport::BridgeSandbox;
using Rows = QVector<mirel::TableRequest::Row>;

// 250 receipts, 50 a shift; the newest is number 250 (id 250).
const QByteArray kStore = R"ini(
[Tavro.goods.1001]
name = Хлеб
barcodes = 4600000000011
price = 45.50

[Tavro.documents]
seed = 250
perShift = 50
cashiers = Иванова, Петров
)ini";

// The shifts events below use the same title, so every table in these tests files its remembered
// filter and row under one tableSelections key, "Документы".
const QVariant kDocumentsTitle = QVariant::fromValue(tr::TrList{tr::Tr("undefined", "Документы")});

// dialogId 5 comes back as the table request's call id. shiftId 0 lists the receipts of every
// shift (all 250), while the "one shift" case below narrows it to receipts 100..51. useLast is
// passed through; the tests that expect the remembered filter and row to go out set it.
Event documentsEvent(bool useLast = false)
{
    return Event(86, {{"dialogId", 5},
                      {"message", kDocumentsTitle},
                      {"useLast", useLast},
                      {"shiftId", 0},
                      {"types", QVariant::fromValue(QList<EDocumentType>{DOCUMENT_SALE})},
                      {"statuses", QVariant::fromValue(QList<EDocument::Status>{EDocument::CLOSED})},
                      {"discardedStatuses", QVariant::fromValue(QList<EDocument::Status>())},
                      {"choiceType", 0}});
}

// dialogId 6 is the call id that the choice-list table request carries.
Event choiceListEvent(const ChoiceListParams &params)
{
    return Event(134, {{"dialogId", 6}, {"params", QVariant::fromValue(params)}});
}

// Rows are identified by their position in `rows`, not by their first cell. The row at position 2
// has no cell in filterColumn 1, so it never appears: an empty filter lists "0", "1", "3", "4".
// alwaysListed names position 4.
ChoiceListParams fruitList()
{
    ChoiceListParams params;
    params.title = tr::Tr("undefined", "Фрукты");
    params.filterColumn = 1;
    params.rows = {QVariantList{1, "ЯБЛОКИ"}, QVariantList{2, "Груши"}, QVariantList{3}, QVariantList{4, "яблоки"},
                   QVariantList{5, "Сливы"}};
    params.alwaysListed = {4};
    return params;
}

// Keeps the order the bridge gave, which the tests compare against newest-first expectations.
QStringList ids(const Rows &rows)
{
    QStringList ids;
    for (const auto &row : rows)
        ids.append(QString::fromStdString(row.id()));
    return ids;
}

// A reply of the table call and the answer that the core gets for it.
struct ReplyCase
{
    const char *name;
    bool result;
    std::string id;
    // The DIALOG_ANSWER data expected. It is -1 whenever result is false or the id names no row
    // that went out in the request.
    QVariant answer;
};

// Each test gets a fresh sandbox and bridge, with no state left from an earlier test.
class TableDialogsTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    // A reference into `sandbox`, so `sandbox` must stay declared above it: members are
    // initialised in declaration order.
    testsupport::TestBridge &bridge = sandbox.makeBridge();

    // The store file is written before the singletons are reset, so that none of them keeps data
    // from an earlier test when it is next used.
    void SetUp() override
    {
        sandbox.core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/store.ini", kStore);
        Singleton<Config>::reset();
        Singleton<HostCatalogue>::reset();
        Singleton<TmcFactory>::reset();
        Singleton<DocumentsDao>::reset();
    }

    // Gives a default-constructed message when `method` was never called. as<T>() casts a
    // reference, so asking for the wrong message type throws std::bad_cast rather than yielding
    // null.
    template <typename T>
    T lastRequest(const std::string &method)
    {
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? T() : calls.back().as<T>();
    }

    // Walks the action history newest first and takes the latest dialog answer or confirmation.
    // The sentinels "no data" and "none" cannot equal any expected number or bool, so a missing
    // answer fails the comparison visibly.
    static QVariant lastAnswer()
    {
        testsupport::processQueued(); // answers are posted
        const auto history = Singleton<ActionQueueController>::getInstance()->history();
        for (auto it = history.crbegin(); it != history.crend(); ++it) {
            if (it->getActionType() == control::DIALOG_ANSWER || it->getActionType() == control::DIALOG_CONFIRM)
                return it->getArgument("data", QVariant("no data"));
        }
        return QVariant("none");
    }

    // Replaces the canned reply for every later "table" call. `number` is the row number the
    // front-end reports; on a valid choice it ends up as the second half of the title's
    // tableSelections entry.
    void replyTable(bool result, const std::string &id, int number = 0)
    {
        mirel::TableReply reply;
        reply.set_result(result);
        reply.set_id(id);
        reply.set_number(number);
        sandbox.frontEnd.setReply("table", reply);
    }

    // getTableRows reads the table from bridge.tableEvent, so it is set first. On return, `count`
    // holds the "more" value rather than the number of rows asked for.
    Rows rowsOf(const Event &table, int &count, const QString &filter, int from)
    {
        bridge.tableEvent = table;
        return bridge.getTableRows(count, filter, from);
    }
};

TEST_F(TableDialogsTest, DocumentPages)
{
    // Used to probe that from+count arithmetic cannot overflow.
    const int kMax = std::numeric_limits<int>::max();
    struct Case
    {
        const char *name;
        int count, from;
        QString filter;
        int rows, more;
        QString firstId;
    } cases[] = {
        {"first page, more follow", 100, 0, "", 100, 1, "250"},
        {"last page", 100, 200, "", 50, 0, "50"},
        {"a page ending exactly at the end", 50, 200, "", 50, 0, "50"},
        {"start below 0 reads from the first row", 100, -20, "", 100, 1, "250"},
        {"start past the end", 100, 1000, "", 0, 0, ""},
        {"start at the largest int", 100, kMax, "", 0, 0, ""},
        {"all rows (-1)", -1, 0, "", 250, 0, "250"},
        {"the largest count does not overflow the limit", kMax, 0, "", 250, 0, "250"},
        {"filter by fiscal number", 100, 0, "10117", 1, 0, "117"},
        {"filter matching nothing", 100, 0, "нет", 0, 0, ""},
    };
    // Rows come newest first. For "last page", from 200 skips receipts 250..51, leaving 50 rows
    // whose first id is "50"; nothing follows, so count returns 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because getTableRows overwrites its count argument.
        int count = c.count;
        const Rows rows = rowsOf(documentsEvent(), count, c.filter, c.from);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(count, c.more);
        // An empty page has no first id, so an empty string is compared instead.
        EXPECT_EQ(rows.isEmpty() ? QString() : ids(rows).first(), c.firstId);
    }

    // The filter "10117" matches receipt 117's fiscal-number cell, leaving exactly one row.
    int count = 1;
    const auto row = rowsOf(documentsEvent(), count, "10117", 0).first();
    // Cells in header order: number, fiscal number, closing time, type, status, sum.
    const std::vector<std::string> cells(row.cells().begin(), row.cells().end());
    EXPECT_EQ(cells, (std::vector<std::string>{"117", "10117", "03-03-2024 10:50", "Продажа", "Закрыт", "91.00"})); // two breads
    // Every call stores its filter under the table's title.
    EXPECT_EQ(bridge.tableSelections.value("Документы").first, "10117");
}

// Asking for 2 of the 5 shifts returns the newest two and sets count to 1, because more shifts
// follow.
TEST_F(TableDialogsTest, ShiftAndReportRows)
{
    int count = 2;
    // An event with this code and only a title is enough to list shifts.
    const Rows shifts = rowsOf(Event(85, {{"message", kDocumentsTitle}}), count, "", 0);
    ASSERT_EQ(shifts.size(), 2);
    EXPECT_EQ(count, 1);
    const std::vector<std::string> cells(shifts.first().cells().begin(), shifts.first().cells().end());
    EXPECT_EQ(shifts.first().id(), "5");
    EXPECT_EQ(cells, (std::vector<std::string>{"5", "05-03-2024 08:00", "05-03-2024 20:00", "Иванова"}));

    // Report dates: all of them, whatever the start and the filter.
    const Event report(201, {{"params", QVariant::fromValue(ReportChoiceParams(tr::Tr(), "Z"))}});
    // Report dates ignore the start of 3 and the filter given here: all 5 come back and count
    // returns 0.
    count = -1;
    const Rows dates = rowsOf(report, count, "что-то", 3);
    ASSERT_EQ(dates.size(), 5);
    EXPECT_EQ(count, 0);
    // A date row's id is its time in milliseconds since the epoch, here the newest shift's closing
    // time.
    EXPECT_EQ(dates.first().id(),
              std::to_string(QDateTime(QDate(2024, 3, 5), QTime(20, 0)).toMSecsSinceEpoch()));
    EXPECT_EQ(dates.first().cells(0), "05-03-2024 20:00");
}

// The store answers to what the table event asks for; the bridge passes
// it on unchanged.
TEST_F(TableDialogsTest, StoreQueriesTakeTheirArgumentsFromTheTableEvent)
{
    // Receipt 250 was returned whole: a return has nothing left to take.
    for (const auto &item : Singleton<DocumentsDao>::getInstance()->getDocument(250)->getGoodsItems())
        item->setQuantBack(item->getQuantity());

    // One store query per case, each checked only by the ids it returns.
    struct Case
    {
        const char *name;
        Event table;
        int count; // rows asked for, -1: all
        QStringList ids;
    };
    // Starts from documentsEvent() and replaces one argument, so each case differs from the
    // default in exactly that argument.
    const auto documents = [](const QString &name, const QVariant &value) {
        return documentsEvent().addArgument(name, value);
    };
    // Builds a shifts table event with the "from" and "serialNumber" arguments the store query
    // receives.
    const auto shifts = [](int from, const QString &serialNumber) {
        return Event(85, {{"message", kDocumentsTitle}, {"from", from}, {"serialNumber", serialNumber}});
    };
    // At 50 receipts a shift, shift 2 holds receipts 51..100, listed newest first.
    QStringList shift2;
    for (int id = 100; id > 50; --id)
        shift2.append(QString::number(id));
    // "what a return can take from" starts at 249 because receipt 250 was fully returned above.
    // The first register number matches every shift and the other matches none.
    const Case cases[] = {
        {"one shift", documents("shiftId", 2), -1, shift2},
        {"returns only", documents("types", QVariant::fromValue(QList<EDocumentType>{DOCUMENT_BACK_BY_SALE})), -1, {}},
        {"what a return can take from", documents("choiceType", DocumentsDao::kChoiceForReturn), 2, {"249", "248"}},
        {"every shift", shifts(0, ""), -1, {"5", "4", "3", "2", "1"}},
        {"shifts numbered from 4", shifts(4, ""), -1, {"5", "4"}},
        {"shifts of this register", shifts(0, "0491000001"), -1, {"5", "4", "3", "2", "1"}},
        {"shifts of another register", shifts(0, "0491000002"), -1, {}},
    };
    // A count of -1 asks for every matching row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int count = c.count;
        EXPECT_EQ(ids(rowsOf(c.table, count, "", 0)), c.ids);
    }
}

// Here count returns the number of selected rows left after the page, not a 0/1 flag. For "a
// page", the selection 0,1,3,4 read from position 1 for 2 rows gives "1","3", and one row ("4")
// remains.
TEST_F(TableDialogsTest, ChoiceListRows)
{
    const int kMax = std::numeric_limits<int>::max();
    struct Case
    {
        const char *name;
        QString filter;
        int count, from;
        QStringList ids;
        int more;
    } cases[] = {
        {"empty filter keeps rows that have the column", "", -1, 0, {"0", "1", "3", "4"}, 0},
        {"case ignored, Cyrillic too; row 4 always listed", "ябл", -1, 0, {"0", "3", "4"}, 0},
        {"a page", "", 2, 1, {"1", "3"}, 1},
        {"start past the selected rows", "", 10, 9, {}, 0},
        {"start below 0 reads from the first", "", 1, -3, {"0"}, 3},
        {"count and start near the largest int", "", kMax, kMax - 1, {}, 0},
    };
    // Each case builds a new list, so nothing carries over between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int count = c.count;
        EXPECT_EQ(ids(rowsOf(choiceListEvent(fruitList()), count, c.filter, c.from)), c.ids);
        EXPECT_EQ(count, c.more);
    }
}

// This event code is not one that getTableRows serves. It returns no rows, sets count to 0 and
// logs the event, but it still stores the filter under the title.
TEST_F(TableDialogsTest, AnotherTableKindGivesNoRows)
{
    int count = 100;
    EXPECT_TRUE(rowsOf(Event(77, {{"message", kDocumentsTitle}}), count, "x", 0).isEmpty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(sandbox.log.contains("Некорректный вызов getTableRows, событие: "));
    EXPECT_EQ(bridge.tableSelections.value("Документы").first, "x");
}

TEST_F(TableDialogsTest, PageRequestWithNoTableOpen)
{
    // An entry under the empty title, where a page request with no open table might write. The
    // test checks that it survives unchanged.
    bridge.tableSelections.insert("", {"kept", 3});
    mirel::EvUpdateTable update;
    update.set_from(0);
    update.set_filter("new");
    // bridge.tableEvent is still empty here, so no table is open when this page request arrives.
    bridge.deliver(update);
    const auto page = lastRequest<mirel::UpdateTableRequest>("updateTable");
    // The bridge answers with an empty "updateTable" page and makes no other call.
    ASSERT_EQ(sandbox.methods(), std::vector<std::string>{"updateTable"});
    EXPECT_EQ(page.rows_size(), 0);
    EXPECT_FALSE(page.more());
    EXPECT_EQ(bridge.tableSelections.value(""), qMakePair(QString("kept"), 3));
    EXPECT_FALSE(sandbox.log.contains("Некорректный вызов getTableRows"));
}

// Each case opens the documents table afresh. Id 7 is not on the first page (receipts 250..151)
// and "abc" is not a number, so both are answered -1, just as a reply with result false is.
TEST_F(TableDialogsTest, DocumentChoiceRequestAndAnswers)
{
    const ReplyCase cases[] = {
        {"a row that was sent", true, "249", 249},
        {"a row that was not sent", true, "7", -1},
        {"not a row at all", true, "abc", -1},
        {"no choice", false, "249", -1},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        replyTable(c.result, c.id, 12);
        bridge.handleEvent(documentsEvent());
        EXPECT_EQ(lastAnswer(), c.answer);
        // The reply's row number (12) is kept only when a sent row was chosen; otherwise the
        // remembered row drops to 0.
        EXPECT_EQ(bridge.tableSelections.value("Документы").second, c.answer == -1 ? 0 : 12);
        // Once the dialog ends, no table counts as open and tableEvent is cleared to code 0.
        EXPECT_EQ(bridge.openTables, 0);
        EXPECT_EQ(bridge.tableEvent.getEventCode(), 0);
    }

    const auto request = lastRequest<mirel::TableRequest>("table");
    EXPECT_EQ(request.title(), "Документы");
    EXPECT_EQ(request.callid(), 5);
    EXPECT_TRUE(request.showheaders());
    EXPECT_TRUE(request.showfilter());
    // The first page holds 100 of the 250 receipts, so more is set.
    EXPECT_EQ(request.rows_size(), 100);
    EXPECT_TRUE(request.more());
    ASSERT_EQ(request.headers_size(), 6);
    EXPECT_EQ(request.headers(3).name(), "Тип документа");
    EXPECT_EQ(request.headers(3).width(), -1);
    EXPECT_EQ(request.headers(5).align(), mirel::TableRequest::HeaderInfo::RIGHT);
}

TEST_F(TableDialogsTest, EveryTableCarriesItsColumnsAndCallId)
{
    const Event report(201, {{"dialogId", 8}, {"params", QVariant::fromValue(ReportChoiceParams(tr::Tr("undefined", "Отчёт"), "Z"))}});
    struct Case
    {
        const char *name;
        Event event;
        // The width and alignment values are compared exactly as the request carries them.
        std::vector<std::string> headers; // name|width|alignment
        int callId;
    } cases[] = {
        {"shifts", Event(85, {{"dialogId", 3}, {"message", QVariant::fromValue(tr::TrList{tr::Tr("undefined", "Смены")})}}),
         {"Номер|-2|CENTER", "Открыта|-2|CENTER", "Закрыта|-2|CENTER", "Кассир|-1|CENTER"}, 3},
        {"documents", documentsEvent(),
         {"Номер|-2|CENTER", "Номер из ФР|-2|CENTER", "Время закрытия|-2|CENTER", "Тип документа|-1|CENTER",
          "Статус|-2|CENTER", "Сумма|-2|RIGHT"}, 5},
        {"choice list", choiceListEvent(fruitList()), {"|-2|LEFT", "|-1|LEFT"}, 6},
        {"report dates", report, {"Дата|-1|LEFT"}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A reply without a choice ends each dialog at once, so the next case starts with no table
        // open.
        replyTable(false, "");
        bridge.handleEvent(c.event);
        const auto request = lastRequest<mirel::TableRequest>("table");
        std::vector<std::string> headers;
        for (const auto &header : request.headers()) {
            headers.push_back(header.name() + "|" + std::to_string(header.width()) + "|"
                              + mirel::TableRequest::HeaderInfo::Alignment_Name(header.align()));
        }
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(request.callid(), c.callId);
    }
}

// The remembered entry is kept only when a row is chosen, and then with the reply's row number.
// Ending without a choice clears both the filter and the row, for the shifts table as well as the
// documents table.
TEST_F(TableDialogsTest, DialogEndedWithoutAChoiceForgetsItsRowAndFilter)
{
    const Event shifts(85, {{"dialogId", 3},
                            {"message", QVariant::fromValue(tr::TrList{tr::Tr("undefined", "Документы")})},
                            {"useLast", true}});
    struct Case
    {
        const char *name;
        Event event;
        bool chosen;
        QPair<QString, int> kept; // filter and row number afterwards
    } cases[] = {
        {"documents, a row chosen", documentsEvent(true), true, {"1011", 4}},
        {"documents, no choice", documentsEvent(true), false, {"", 0}},
        {"shifts, no choice", shifts, false, {"", 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, because the previous case changed it.
        bridge.tableSelections.insert("Документы", {"1011", 7});
        replyTable(c.chosen, "117", 4); // receipt 117 is on the filtered page
        bridge.handleEvent(c.event);
        auto request = lastRequest<mirel::TableRequest>("table");
        // useLast is set, so the remembered filter and row go out with the first request.
        EXPECT_EQ(request.filter(), "1011");
        EXPECT_EQ(request.select(), 7);
        EXPECT_EQ(bridge.tableSelections.value("Документы"), c.kept);

        // Opened again: what was kept goes out.
        replyTable(false, "");
        bridge.handleEvent(c.event);
        request = lastRequest<mirel::TableRequest>("table");
        EXPECT_EQ(request.filter(), c.kept.first.toStdString());
        EXPECT_EQ(request.select(), c.kept.second);
    }
}

// The first request grows past 100 rows to reach a remembered row, up to the store's 250. A row
// number of INT_MAX must neither overflow nor ask for more rows than exist.
TEST_F(TableDialogsTest, RememberedRowAndFilter)
{
    struct Case
    {
        const char *name;
        int remembered;
        int rowsAsked; // rows sent, the store holding 250
    } cases[] = {
        {"row 48 fits the first page", 48, 100},
        {"row 49 asks for more", 49, 150},
        {"row 120", 120, 221},
        {"a huge row number from the front-end", std::numeric_limits<int>::max(), 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row is remembered here; the filter stays empty.
        bridge.tableSelections.insert("Документы", {"", c.remembered});
        replyTable(false, "");
        bridge.handleEvent(documentsEvent(true));
        const auto request = lastRequest<mirel::TableRequest>("table");
        EXPECT_EQ(request.select(), c.remembered);
        EXPECT_EQ(request.rows_size(), c.rowsAsked);
    }
    // Remembered filter goes out with the table.
    bridge.tableSelections.insert("Документы", {"1011", 0});
    bridge.handleEvent(documentsEvent(true));
    EXPECT_EQ(lastRequest<mirel::TableRequest>("table").filter(), "1011");
    EXPECT_EQ(lastRequest<mirel::TableRequest>("table").rows_size(), 10); // fiscal numbers 10110..10119
}

TEST_F(TableDialogsTest, ChoiceListAndReportAnswers)
{
    // A list without rows is answered without asking.
    ChoiceListParams empty;
    // An empty list is answered -1 without any front-end call.
    bridge.handleEvent(choiceListEvent(empty));
    EXPECT_TRUE(sandbox.methods().empty());
    EXPECT_EQ(lastAnswer(), -1);

    // Id "3" is a row position: the row at position 3 was sent, so the answer is 3.
    replyTable(true, "3");
    bridge.handleEvent(choiceListEvent(fruitList()));
    auto request = lastRequest<mirel::TableRequest>("table");
    EXPECT_EQ(request.title(), "Фрукты");
    EXPECT_FALSE(request.showheaders());
    EXPECT_TRUE(request.showfilter());
    ASSERT_EQ(request.headers_size(), 2);
    EXPECT_EQ(request.headers(0).width(), -2);
    EXPECT_EQ(request.headers(1).width(), -1);
    // Four rows: the row at position 2 has no filter-column cell.
    EXPECT_EQ(request.rows_size(), 4);
    EXPECT_EQ(lastAnswer(), 3);
    replyTable(true, "2"); // row 2 lacks the filter column: never sent
    bridge.handleEvent(choiceListEvent(fruitList()));
    EXPECT_EQ(lastAnswer(), -1);

    const Event report(201, {{"dialogId", 8}, {"params", QVariant::fromValue(ReportChoiceParams(tr::Tr("undefined", "Дата"), "Z"))}});
    const QDateTime newest(QDate(2024, 3, 5), QTime(20, 0));
    // A report date is chosen by its millisecond id, and the answer is the matching QDateTime.
    replyTable(true, std::to_string(newest.toMSecsSinceEpoch()));
    bridge.handleEvent(report);
    EXPECT_EQ(lastAnswer().toDateTime(), newest);
    request = lastRequest<mirel::TableRequest>("table");
    ASSERT_EQ(request.headers_size(), 1);
    EXPECT_EQ(request.headers(0).name(), "Дата");
    EXPECT_FALSE(request.showfilter());
    // A non-number, an empty id, or a number too large for the id type all give an invalid answer
    // value.
    for (const char *id : {"abc", "", "99999999999999999999999"}) {
        SCOPED_TRACE(id);
        replyTable(true, id);
        bridge.handleEvent(report);
        EXPECT_FALSE(lastAnswer().isValid());
    }
}

// While a table waits, the front-end pages it; an inner table opened
// meanwhile hands the page requests back to the outer one when it ends.
TEST_F(TableDialogsTest, PagingInsideTheDialogAndNestedTables)
{
    // Needed here because the handler pushes an event on the event stream, which the bridge must
    // be listening to.
    ASSERT_TRUE(sandbox.start());
    // Counts table calls across server threads; every call after the first is the inner table and
    // is refused at once.
    std::atomic<int> tables{0};
    std::mutex mutex;
    std::condition_variable innerEnded;
    bool innerDone = false; // guarded by mutex
    int codeAfterInner = -1;
    testsupport::TestFrontEnd &frontEnd = sandbox.frontEnd;
    frontEnd.setHandler("table", [&](const auto &, auto *reply, auto *) {
        auto *table = static_cast<mirel::TableReply *>(reply);
        if (++tables > 1) { // the inner one
            table->set_result(false);
            return grpc::Status::OK;
        }
        // Queued onto the bridge's thread while the outer handleEvent is still waiting for this
        // reply. It can only run if the bridge keeps its event loop turning during the call.
        QMetaObject::invokeMethod(
            &bridge,
            [&] {
                ChoiceListParams params = fruitList();
                bridge.handleEvent(choiceListEvent(params));
                // Taken after the inner table ends; the outer documents table (code 86) must be
                // back in tableEvent for the paging below.
                codeAfterInner = bridge.tableEvent.getEventCode();
                const std::lock_guard<std::mutex> lock(mutex);
                innerDone = true;
                innerEnded.notify_all();
            },
            Qt::QueuedConnection);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers a notify that comes before the wait and spurious wakeups. The
            // wait is bounded, so a bridge that never runs the inner table makes the test fail
            // instead of hanging.
            innerEnded.wait_for(lock, testsupport::scaled(std::chrono::seconds(10)), [&] { return innerDone; });
        }
        mirel::EvUpdateTable update;
        update.set_from(200);
        // A page request from row 200, which the bridge must serve from the outer table with
        // receipts 50..1.
        frontEnd.pushEvent(update);
        // Replies only after the bridge has answered the page, so the id chosen below was sent
        // before the choice arrived.
        frontEnd.waitCalls("updateTable", 1, 10000);
        table->set_result(true);
        table->set_id("3"); // sent on the second page: receipts 50 to 1
        return grpc::Status::OK;
    });
    bridge.handleEvent(documentsEvent());

    EXPECT_EQ(codeAfterInner, 86);
    const auto page = lastRequest<mirel::UpdateTableRequest>("updateTable");
    EXPECT_EQ(page.rows_size(), 50);
    EXPECT_FALSE(page.more());
    EXPECT_EQ(page.rows(0).id(), "50");
    EXPECT_EQ(lastAnswer(), 3);
}

TEST_F(TableDialogsTest, PriceChoiceTakesOnlyAPriceItSent)
{
    // Two index prices, codes 1 and 2; only these two codes are valid answers.
    auto goods = QSharedPointer<Tmc>::create();
    goods->setName("Яблоки");
    goods->setIndexPrices({{1, 89.90, "Обычная"}, {2, 79.90, "По карте"}});
    const Event prices(112, {{"dialogId", 12}, {"tmc", QVariant::fromValue(goods)}});
    // The price table leaves the open table as it was.
    bridge.tableEvent = documentsEvent();
    // Pretends a table is already open, to check that the price table leaves the count and
    // tableEvent untouched.
    bridge.openTables = 1;

    const ReplyCase cases[] = {
        {"a price offered", true, "2", 2},
        {"a code not offered", true, "3", -1},
        {"not a number", true, "2x", -1},
        {"no choice", false, "1", -1},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        replyTable(c.result, c.id);
        bridge.handleEvent(prices);
        EXPECT_EQ(lastAnswer(), c.answer);
    }
    const auto request = lastRequest<mirel::TableRequest>("table");
    EXPECT_EQ(request.callid(), 12);
    EXPECT_EQ(request.rows_size(), 2);
    EXPECT_EQ(bridge.tableEvent.getEventCode(), 86);
    EXPECT_EQ(bridge.openTables, 1);
    // Set back by hand, since the price dialog does not change it.
    bridge.openTables = 0;
}

TEST_F(TableDialogsTest, DocumentView)
{
    // Turns on the thousands separator, so sums read "12 345.60".
    Singleton<Config>::getInstance()->setValue("GUI:priceThousandSeparate", true);
    auto document = QSharedPointer<SaleDocument>::create();
    document->setNumber(17);
    // Contains HTML-special characters, to check that the view escapes them.
    document->setCashierName("Иванова & <Ко>");
    auto item = QSharedPointer<TGoodsItem>::create();
    // Also holds %1 and %2, which must reach the text unchanged rather than be filled in as
    // arguments.
    item->setName("Сыр <b>\"%2\"</b> & %1");
    item->setQuantity(0.25);
    item->setTmcUnit(TmcUnit("кг", true));
    item->setSumb(12345.6);
    auto piece = QSharedPointer<TGoodsItem>::create();
    piece->setName("Хлеб");
    piece->setQuantity(3);
    piece->setSumb(136.5);
    document->setGoodsItems({item, piece});
    document->setTotal(12482.1);
    auto cash = QSharedPointer<MoneyItem>::create();
    cash->setOpName("Оплата");
    cash->setValName("Наличные");
    cash->setAmount(12482.1);
    document->setMoneyItems({cash});

    mirel::TextReply reply;
    reply.set_result(true);
    // A reply with result true makes the core's answer true.
    sandbox.frontEnd.setReply("text", reply);
    bridge.handleEvent(Event(87, {{"dialogId", 9}, {"document", QVariant::fromValue(document.staticCast<AbstractDocument>())}}));
    const auto request = lastRequest<mirel::TextRequest>("text");
    EXPECT_EQ(request.title(), "Просмотр документа");
    EXPECT_EQ(request.callid(), 9);
    EXPECT_TRUE(request.showok());
    EXPECT_TRUE(request.showcancel());
    EXPECT_EQ(lastAnswer(), true);
    const QString text = QString::fromStdString(request.text());
    // The header lines escape "&", "<" and ">" in the cashier's name.
    EXPECT_TRUE(text.startsWith("<b><font size=\"+1\">Продажа № 17<br>Кассир: Иванова &amp; &lt;Ко&gt;<br>"));
    EXPECT_TRUE(text.contains("<td>Сыр &lt;b&gt;&quot;%2&quot;&lt;/b&gt; &amp; %1</td>"
                              "<td style=\"text-align:center\">0.250</td><td style=\"text-align:center\">12 345.60</td>"));
    // The second goods line has number 2 and a whole quantity of 3, printed without decimals.
    EXPECT_TRUE(text.contains("<td style=\"text-align:center\">2</td><td>Хлеб</td><td style=\"text-align:center\">3</td>"));
    EXPECT_TRUE(text.contains("<td style=\"text-align:left\">Оплата</td><td style=\"text-align:center\">Наличные</td>"
                              "<td style=\"text-align:right\">12 482.10</td></tr>"
                              "</table><br><div align=right><b>Сумма чека: 12 482.10</b></div>"));
    // This section appears only when the document has refused payments.
    EXPECT_FALSE(text.contains("Оплаты с отказом:"));

    // Refused payments get their section; a declined view answers false.
    auto refused = QSharedPointer<FailedMoneyItem>::create();
    refused->setOpName("Оплата");
    refused->setValName("Карта");
    refused->setSumB(10);
    document->setFailedMoneyItems({refused});
    reply.set_result(false);
    sandbox.frontEnd.setReply("text", reply);
    bridge.handleEvent(Event(87, {{"dialogId", 9}, {"document", QVariant::fromValue(document.staticCast<AbstractDocument>())}}));
    EXPECT_TRUE(QString::fromStdString(lastRequest<mirel::TextRequest>("text").text()).contains("Оплаты с отказом:"));
    EXPECT_EQ(lastAnswer(), false);

    // No document: nothing is shown, the core hears no.
    sandbox.frontEnd.clearCalls();
    // An event with no document makes no call, and the core hears false.
    bridge.handleEvent(Event(87, {{"dialogId", 10}}));
    EXPECT_TRUE(sandbox.methods().empty());
    EXPECT_EQ(lastAnswer(), false);
}

TEST_F(TableDialogsTest, DocumentViewWithoutPaymentsKeepsThePaymentsHeading)
{
    auto document = QSharedPointer<SaleDocument>::create();
    document->setNumber(3);
    auto bread = QSharedPointer<TGoodsItem>::create();
    bread->setName("Хлеб");
    bread->setQuantity(1);
    bread->setSumb(45.5);
    document->setGoodsItems({bread});
    document->setTotal(45.5);

    // No text reply is set, so the call gets an empty reply; only the request's text is checked
    // here.
    bridge.handleEvent(Event(87, {{"dialogId", 9}, {"document", QVariant::fromValue(document.staticCast<AbstractDocument>())}}));
    const QString text = QString::fromStdString(lastRequest<mirel::TextRequest>("text").text());
    // The goods table, then the payments heading with its empty table, then
    // the total.
    EXPECT_TRUE(text.endsWith(
        "<td style=\"text-align:center\">45.50</td></tr>"
        "</table><br><br><b><font size=\"+1\">Оплаты:</font></b><br><table width=100% style=\"margin:15\">"
        "<tr style=\"white-space:nowrap\"><td><b>Тип операции</b></td><th>Тип оплаты</th>"
        "<td style=\"text-align:right\"><b>Сумма оплаты</b></td></tr>"
        "</table><br><div align=right><b>Сумма чека: 45.50</b></div>"))
        << text.toStdString();
}

} // namespace
