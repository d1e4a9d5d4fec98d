// The view of a stored or current document: one HTML text shown with the
// text call, answered yes/no. Owns no state.
//
// Every text taken from the document is HTML-escaped, and each fragment's
// placeholders are filled in one pass, so a name holding markup or "%2"
// shows as written.
#include "dravomirel.h"

#include <abstractdocument.h>

#include "moneyformat.h"

namespace {

// The header: %1 is the document type name, %2 its number and %3 the cashier. It opens the goods
// table, which kPaymentsHead closes.
const char kHeader[] =
    "<b><font size=\"+1\">%1 № %2<br>Кассир: %3<br><br>Товарные позиции:</font></b><br>"
    "<table width=100% style=\"margin:15\"><tr style=\"white-space:nowrap\"><th>№</th>"
    "<th width=100%>Наименование</th><th>Кол-во</th><th>Сумма</th></tr>";
const char kGoodsRow[] =
    "<tr><td style=\"text-align:center\">%1</td><td>%2</td><td style=\"text-align:center\">%3</td>"
    "<td style=\"text-align:center\">%4</td></tr>";
// Each head closes the table before it and opens its own, and kFooter closes the last one. The
// tags therefore balance whether or not the refused section is added.
const char kPaymentsHead[] =
    "</table><br><br><b><font size=\"+1\">Оплаты:</font></b><br><table width=100% style=\"margin:15\">"
    "<tr style=\"white-space:nowrap\"><td><b>Тип операции</b></td><th>Тип оплаты</th>"
    "<td style=\"text-align:right\"><b>Сумма оплаты</b></td></tr>";
const char kPaymentRow[] =
    "<tr><td style=\"text-align:left\">%1</td><td style=\"text-align:center\">%2</td>"
    "<td style=\"text-align:right\">%3</td></tr>";
const char kRefusedHead[] =
    "</table><br><br><b><font size=\"+1\">Оплаты с отказом:</font></b><br><table width=100% style=\"margin:15\">"
    "<tr style=\"white-space:nowrap\"><td><b>Тип операции</b></td><th>Тип оплаты</th>"
    "<td style=\"text-align:right\"><b>Сумма оплаты</b></td></tr>";
const char kFooter[] = "</table><br><div align=right><b>Сумма чека: %1</b></div>";

// The fragments hold Cyrillic text and "№", so they are decoded as UTF-8.
QString fragment(const char *text)
{
    return QString::fromUtf8(text);
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

QString quantityText(const TGoodsItem &item)
{
    // Three decimals for a fractional unit, else none: 1.5 kg gives "1.500" and 2 pieces give "2".
    return QString::number(item.getBquant(), 'f', item.getTmcUnit().isFractional() ? 3 : 0);
}

} // namespace

// Builds the whole HTML text, shows it through one text call with OK and Cancel, and then posts
// the reply's result to the core as a yes/no answer (159).
void DravoMirel::documentView(const Event &event)
{
    const QSharedPointer<AbstractDocument> document =
        event.value(QStringLiteral("document")).value<QSharedPointer<AbstractDocument>>();
    // Nothing to show: the core hears "no", as for a view closed unread.
    if (!document) {
        logger->warn(QStringLiteral("Просмотр документа: в событии нет документа"));
        postDialogAnswer(159, false);
        return;
    }

    mirel::TextRequest request;
    request.set_showok(true);
    request.set_showcancel(true);
    // The call id is the core's dialogId, the same id passed to showDialog, so the core's close of
    // that dialog can withdraw this call.
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    request.set_title(QStringLiteral("Просмотр документа").toStdString());

    // QString::arg with several arguments replaces them all in one pass.
    QString text = fragment(kHeader).arg(html(document->getTypeName()), QString::number(document->getNumber()),
                                         html(document->getCashierName()));
    for (int i = 0; i < document->getGoodsCount(); ++i) {
        const QSharedPointer<TGoodsItem> item = document->getGoodsItem(i);
        if (!item)
            continue;
        // Row numbers come from the document index, so a skipped null item leaves a gap: if item 2
        // is null, the rows read 1, 3.
        text += fragment(kGoodsRow).arg(QString::number(i + 1), html(item->getName()), quantityText(*item),
                                        html(formatMoneyItem(item->getSumb())));
    }
    text += fragment(kPaymentsHead);
    for (const QSharedPointer<MoneyItem> &payment : document->getMoneyItems()) {
        text += fragment(kPaymentRow).arg(html(payment->getOpName()), html(payment->getValName()),
                                          html(formatMoneyItem(payment->getAmount())));
    }
    const QList<QSharedPointer<FailedMoneyItem>> refused = document->getFailedMoneyItems();
    // The refused-payments section, with its head, appears only when there is at least one refused
    // payment.
    if (!refused.isEmpty()) {
        text += fragment(kRefusedHead);
        for (const QSharedPointer<FailedMoneyItem> &payment : refused) {
            text += fragment(kPaymentRow).arg(html(payment->getOpName()), html(payment->getValName()),
                                              html(formatMoneyItem(payment->getSumB())));
        }
    }
    text += fragment(kFooter).arg(html(formatMoneyItem(document->getTotal())));
    request.set_text(text.toStdString());

    mirel::TextReply reply;
    // The reply is captured by reference and filled inside showDialog, which may run nested event
    // loops before it returns.
    showDialog(request.callid(), [&](auto *withdrawal) { api->text(request, reply, withdrawal); });
    // Posted after showDialog returns, with whatever result field the reply holds at that point.
    postDialogAnswer(159, reply.result());
}
