// The table dialogs (shift, document, price, choice-list and report-date
// choices) and the paged rows behind them, with the front-end's page requests. Owns
// tableEvent, tableSelections, openTables and tableRowIds.
//
// Values from the front-end are kept in range: a page start below 0 reads
// from the first row, counts and limits are worked out in 64 bits, and a
// reply counts as a choice only when its row id was sent for the table.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <choicelistparams.h>
#include <documentsdao.h>
#include <reportchoiceparams.h>
#include <singleton.h>
#include <tmc.h>

#include "moneyformat.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

using Row = mirel::TableRequest::Row;
using Align = mirel::TableRequest::HeaderInfo;

// All rows: one below the largest 32-bit value, so that the store's limit
// (one row of look-ahead more) still fits.
const qint64 kAllRows = std::numeric_limits<qint32>::max() - 1;
// Rows of a page, and of the first page unless a remembered row lies
// further on.
const int kPageRows = 100;
// When the remembered row is at 49 or beyond, storedTableChoice asks for that row's place plus 101
// rows in the first request. Below 49, the first page of 100 already holds it.
const int kReselectFrom = 49;
const int kReselectMargin = 101;

// getTableRows chooses its source by these event codes. Any other code of the open table gives no
// rows.
const int kShifts = 85;
const int kDocuments = 86;
const int kChoiceList = 134;
const int kReportDates = 201;

// Row ids and numeric cells are sent as decimal text.
QString number(qint64 value)
{
    return QString::number(value);
}

// An invalid time gives an empty cell instead of a formatted text.
QString dateText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("dd-MM-yyyy hh:mm")) : QString();
}

// The id is the value the dialog answers with, and the cells are shown in the order given.
Row row(const QString &id, const QStringList &cells)
{
    Row row;
    row.set_id(id.toStdString());
    for (const QString &cell : cells)
        row.add_cells(cell.toStdString());
    return row;
}

// The reply's id as a decimal integer: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0; cut to 32 bits.
qint32 leadingInteger(const std::string &id)
{
    // Only replies whose id was sent reach this, and those ids were written by number(). For
    // example "42" gives 42.
    return qint32(std::strtoll(id.c_str(), nullptr, 10));
}

} // namespace

// Adds one header per column in the order given. It runs before any rows are added.
void DravoMirel::addColumns(mirel::TableRequest &request, const QVector<Column> &columns)
{
    for (const Column &column : columns) {
        mirel::TableRequest::HeaderInfo *header = request.add_headers();
        header->set_name(column.name);
        header->set_width(column.width);
        header->set_align(column.align);
    }
}

// Makes event the table that page requests read and starts its set of sent ids empty. The returned
// Finally, when it runs, restores the table open before, so a table opened from inside another
// hands paging back to it.
Finally DravoMirel::openTable(const Event &event)
{
    const Event outerEvent = tableEvent;
    const QSet<QString> outerRows = tableRowIds;
    tableEvent = event;
    tableRowIds.clear();
    ++openTables;
    return Finally([this, outerEvent, outerRows] {
        // With no table left open a page request gets an empty page.
        --openTables;
        // For example, with two nested tables, closing the inner one leaves openTables at 1 and
        // restores the outer event and ids. Closing the outer one then clears both.
        tableEvent = openTables > 0 ? outerEvent : Event();
        tableRowIds = openTables > 0 ? outerRows : QSet<QString>();
    });
}

// Fills the first page from row 0 and records each id as sent. count comes back non-zero when rows
// lie beyond, so a count of 100 with 130 matching rows sends 100 and sets more. A count of -1
// sends all rows and leaves more false.
void DravoMirel::addTableRows(mirel::TableRequest &request, int count, const QString &filter)
{
    for (const Row &row : getTableRows(count, filter, 0)) {
        tableRowIds.insert(QString::fromStdString(row.id()));
        *request.add_rows() = row;
    }
    request.set_more(count != 0);
}

// Only ids sent with this table, in its first request or a later page, count as a choice. A
// made-up id or one from another table counts as no choice.
bool DravoMirel::isChosenRowSent(const mirel::TableReply &reply) const
{
    return reply.result() && tableRowIds.contains(QString::fromStdString(reply.id()));
}

// Shared by the shift and document choices. The filter and chosen row are remembered per title, so
// with "useLast" set the table reopens filtered and selects the row chosen last.
void DravoMirel::storedTableChoice(const Event &event, const QVector<Column> &columns)
{
    const Finally open = openTable(event);
    const QString title = trd(event.value(QStringLiteral("message")), true);

    mirel::TableRequest request;
    request.set_showheaders(true);
    request.set_showfilter(true);
    request.set_title(title.toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    addColumns(request, columns);

    QString filter;
    qint64 count = kPageRows;
    if (event.value(QStringLiteral("useLast")).toBool()) {
        // A title not yet stored gives an empty filter and row 0.
        const QPair<QString, int> last = tableSelections[title];
        filter = last.first;
        request.set_filter(filter.toStdString());
        request.set_select(last.second);
        // For example, remembered row 150 gives a count of 251, so rows 0 to 250 go in the first
        // request and the selected row is among them.
        if (last.second >= kReselectFrom)
            count = std::min(qint64(last.second) + kReselectMargin, kAllRows);
    }
    addTableRows(request, int(count), filter);

    mirel::TableReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->table(request, reply, withdrawal); });

    const bool chosen = isChosenRowSent(reply);
    // A choice keeps the filter that getTableRows stored and updates the row. Anything else
    // forgets both, so the next "useLast" opening starts unfiltered at row 0.
    if (chosen)
        tableSelections[title].second = reply.number();
    else
        tableSelections[title] = {QString(), 0};
    // The answer is the chosen row's id read as an integer, or -1 for no choice.
    postDialogAnswer(158, chosen ? leadingInteger(reply.id()) : -1);
}

void DravoMirel::shiftChoice(const Event &event)
{
    // The row ids here are shift ids, and the cells follow these headers in order.
    storedTableChoice(event, {{"Номер", -2, Align::CENTER},
                              {"Открыта", -2, Align::CENTER},
                              {"Закрыта", -2, Align::CENTER},
                              {"Кассир", -1, Align::CENTER}});
}

void DravoMirel::documentChoice(const Event &event)
{
    // The row ids here are document ids, and the sum column is money-formatted and right-aligned.
    storedTableChoice(event, {{"Номер", -2, Align::CENTER},
                              {"Номер из ФР", -2, Align::CENTER},
                              {"Время закрытия", -2, Align::CENTER},
                              {"Тип документа", -1, Align::CENTER},
                              {"Статус", -2, Align::CENTER},
                              {"Сумма", -2, Align::RIGHT}});
}

void DravoMirel::choiceList(const Event &event)
{
    const Finally open = openTable(event);
    const ChoiceListParams params = event.value(QStringLiteral("params")).value<ChoiceListParams>();

    mirel::TableRequest request;
    request.set_showheaders(false);
    request.set_showfilter(params.filterColumn != -1);
    request.set_title(params.title.ui().toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    // An empty list is answered -1 at once and no dialog is shown. The open table is still closed
    // when open goes out of scope.
    if (params.rows.isEmpty()) {
        postDialogAnswer(158, -1);
        return;
    }
    // The first row sets the column count. The last column gets width -1 and the others -2.
    const int columns = params.rows.first().toList().size();
    for (int i = 0; i < columns; ++i)
        addColumns(request, {{"", i + 1 == columns ? -1 : -2, Align::LEFT}});
    // A count of -1 asks for all rows at once, so more ends false and page requests find nothing
    // left.
    addTableRows(request, -1, QString());

    mirel::TableReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->table(request, reply, withdrawal); });
    postDialogAnswer(158, isChosenRowSent(reply) ? leadingInteger(reply.id()) : -1);
}

void DravoMirel::reportChoice(const Event &event)
{
    const Finally open = openTable(event);
    const ReportChoiceParams params = event.value(QStringLiteral("params")).value<ReportChoiceParams>();

    mirel::TableRequest request;
    request.set_showheaders(false);
    request.set_title(params.getTitle().ui().toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    addColumns(request, {{"Дата", -1, Align::LEFT}});
    // Every report date is sent in the first request, with more ending false.
    addTableRows(request, -1, QString());

    mirel::TableReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->table(request, reply, withdrawal); });
    // The rows' ids are counts of milliseconds; anything else is no date.
    bool numeric = false;
    // The ids come from the kReportDates branch of getTableRows. An id that is not a whole number
    // gives a null answer.
    const qint64 msecs = QString::fromStdString(reply.id()).toLongLong(&numeric);
    postDialogAnswer(158, isChosenRowSent(reply) && numeric ? QVariant(QDateTime::fromMSecsSinceEpoch(msecs)) : QVariant());
}

// Returns rows from first for the open table's event. The value left in count is non-zero when
// rows lie beyond the page. It also stores filter as the last filter under the open table's title.
QVector<mirel::TableRequest::Row> DravoMirel::getTableRows(int &count, const QString &filter, int first)
{
    QVector<Row> rows;
    // This runs on every page request as well, so the filter that storedTableChoice keeps after a
    // choice is the last one the front-end paged with.
    tableSelections[trd(tableEvent.value(QStringLiteral("message")), true)].first = filter;

    // A negative count means all rows. For example, a count of 100 gives wanted 100 and limit 101;
    // the one extra row only tells whether more remain.
    const qint64 wanted = count < 0 ? kAllRows : std::min(qint64(count), kAllRows);
    // A negative page start from the front-end reads from the first row.
    const int from = std::max(first, 0);
    const int limit = int(wanted + 1);
    // The first `wanted` of `records` become rows; what lies beyond is
    // handed back in `count`.
    const auto take = [&](const auto &records, const auto &toRow) {
        // For example, 101 records with wanted 100 give 100 rows and a count of 1, while 40
        // records give 40 rows and a count of 0.
        const int n = int(std::min(wanted, qint64(records.size())));
        for (int i = 0; i < n; ++i)
            rows.append(toRow(records.at(i)));
        count = records.size() - n;
    };

    switch (tableEvent.getEventCode()) {
    case kDocuments:
        // The store receives limit and from, so it does the paging. The filter and the event's
        // type and status lists narrow the documents.
        take(Singleton<DocumentsDao>::getInstance()->getDocuments(
                 tableEvent.value(QStringLiteral("shiftId")).toInt(), limit, from,
                 tableEvent.value(QStringLiteral("types")).value<QList<EDocumentType>>(),
                 tableEvent.value(QStringLiteral("statuses")).value<QList<EDocument::Status>>(),
                 tableEvent.value(QStringLiteral("discardedStatuses")).value<QList<EDocument::Status>>(), filter,
                 tableEvent.value(QStringLiteral("choiceType")).toInt()),
             [](const DocumentHeader &document) {
                 return row(number(document.getId()),
                            {number(document.getNumber()), number(document.getFrNumber()),
                             dateText(document.getCloseTime()), document.getTypeName(), document.getStatusName(),
                             formatMoneyItem(document.getSum())});
             });
        break;
    case kShifts:
        take(Singleton<DocumentsDao>::getInstance()->getShifts(
                 limit, from, filter, tableEvent.value(QStringLiteral("from")).toInt(),
                 tableEvent.value(QStringLiteral("serialNumber")).toString()),
             [](const ShiftRecord &shift) {
                 return row(number(shift.getId()), {number(shift.getNumber()), dateText(shift.getOpenTime()),
                                                    dateText(shift.getCloseTime()), shift.getCashierName()});
             });
        break;
    case kReportDates: {
        // Report dates are read in full, and take keeps the first wanted of them.
        const ReportChoiceParams params = tableEvent.value(QStringLiteral("params")).value<ReportChoiceParams>();
        take(Singleton<DocumentsDao>::getInstance()->getReportDates(params.getReportName()),
             [](const QDateTime &date) { return row(number(date.toMSecsSinceEpoch()), {dateText(date)}); });
        break;
    }
    case kChoiceList: {
        const ChoiceListParams params = tableEvent.value(QStringLiteral("params")).value<ChoiceListParams>();
        QVector<int> selected;
        for (int i = 0; i < params.rows.size(); ++i) {
            const QVariantList values = params.rows.at(i).toList();
            // The rows listed are all rows when filterColumn is -1, plus the alwaysListed ones,
            // plus those whose filter column contains the filter case-insensitively. An empty
            // filter matches every row that has that column.
            if (params.filterColumn == -1 || params.alwaysListed.contains(i)
                || (params.filterColumn >= 0 && values.size() > params.filterColumn
                    && values.at(params.filterColumn).toString().contains(filter, Qt::CaseInsensitive)))
                selected.append(i);
        }
        // For example, with 250 listed rows, from 100 and wanted 100, the page is rows 100 to 199
        // and count is 50. Each id is the row's place in params.rows, not its place in the listed
        // rows.
        const int end = int(std::min(wanted + from, qint64(selected.size())));
        for (int i = from; i < end; ++i) {
            QStringList cells;
            for (const QVariant &value : params.rows.at(selected.at(i)).toList())
                cells.append(value.toString());
            rows.append(row(number(selected.at(i)), cells));
        }
        count = selected.size() - end;
        break;
    }
    default:
        // Any other event code gives no rows and a count of 0, so more ends false.
        logger->error(QStringLiteral("Некорректный вызов getTableRows, событие: ") + tableEvent.getName());
        count = 0;
        break;
    }
    return rows;
}

void DravoMirel::evUpdateTable(const mirel::Event &event)
{
    mirel::EvUpdateTable update;
    event.body().UnpackTo(&update);

    // Without an open table this request goes out empty.
    mirel::UpdateTableRequest request;
    // A page request with no table open changes nothing and gets no rows.
    if (openTables > 0) {
        // Each page asks for 100 rows starting from update.from(). Their ids join the sent set, so
        // a choice on a later page counts.
        int count = kPageRows;
        for (const Row &row : getTableRows(count, QString::fromStdString(update.filter()), update.from())) {
            tableRowIds.insert(QString::fromStdString(row.id()));
            *request.add_rows() = row;
        }
        request.set_more(count != 0);
    }
    api->updateTableResult(request);
}

void DravoMirel::priceChoice(const Event &event)
{
    // The price table leaves the open table (if any) as it is: a page
    // request meanwhile still pages that one.
    const QSharedPointer<Tmc> goods = event.value(QStringLiteral("tmc")).value<QSharedPointer<Tmc>>();
    // The price table is not opened through openTable, so ids are checked against this request's
    // own rows. Without goods the answer is -1 and no dialog is shown.
    if (!goods) {
        logger->warn(QStringLiteral("Выбор цены: в событии нет товара"));
        postDialogAnswer(158, -1);
        return;
    }
    mirel::TableRequest request;
    fillPricesTable(*goods, request);
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());

    mirel::TableReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->table(request, reply, withdrawal); });
    const bool sent = std::any_of(request.rows().begin(), request.rows().end(),
                                  [&](const Row &row) { return row.id() == reply.id(); });
    // The ids are decimal codes written by fillPricesTable, so toInt reads the code back.
    postDialogAnswer(158, reply.result() && sent ? QString::fromStdString(reply.id()).toInt() : -1);
}
