// The receipt checks before payment: the price choice of goods sold at
// several prices and the verification of loyalty cards. Owns no member
// state.
#include "dravomirel.h"
#include "moneyformat.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <cardaddlogic.h>
#include <contextmanager.h>
#include <dialog.h>
#include <loyaltysystemlayer.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <savetofilelogic.h>
#include <session.h>
#include <singleton.h>

#include <algorithm>

namespace {

// The action selectPrice runs once a price is chosen. It carries the arguments "position" and
// "index".
const int kChoosePrice = 175;

// The front-end did not answer a call of the checks (it is away): the
// checks end, since asking again would only fail again.
struct ChecksEnded
{
};

// The check loops read this again on every pass, since the actions they run may replace or change
// the session's document. It is null when the session holds none.
QSharedPointer<AbstractDocument> currentDocument()
{
    return Singleton<Session>::getInstance()->getDocument();
}

void addHeader(mirel::TableRequest &request, const char *name, int width, mirel::TableRequest::HeaderInfo::Alignment align)
{
    mirel::TableRequest::HeaderInfo *header = request.add_headers();
    header->set_name(name);
    header->set_width(width);
    header->set_align(align);
}

// A reply counts as a choice only when its id is one of the rows this request sent. An empty or
// foreign id is treated like a cancel.
bool isSentRow(const mirel::TableRequest &request, const std::string &id)
{
    return std::any_of(request.rows().cbegin(), request.rows().cend(),
                       [&id](const mirel::TableRequest::Row &row) { return row.id() == id; });
}

} // namespace

// Runs selectPrice, then verifyCards, then updateCheck inside one sale event. The completion
// callback ignores its flag and calls checkItemsComplete in every case.
void DravoMirel::evCheckItems(const mirel::Event &)
{
    const auto logFailure = [this](const std::exception &failure) {
        logger->error(QStringLiteral("Ошибка проверки чека: %1").arg(exceptionText(failure, false)));
    };
    // The front-end waits for the end of the checks whatever happened.
    runSaleEvent(
        [&] {
            // One try covers both checks, so a failure in the price choice skips the card
            // verification. A cancel, a silent front-end and any other failure are only logged
            // here, never passed on.
            try {
                selectPrice();
                verifyCards();
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Проверки чека отменены"));
            } catch (const ChecksEnded &) {
                logger->warn(QStringLiteral("Проверки чека прерваны: фронтенд не ответил"));
            } catch (const std::exception &failure) {
                logFailure(failure);
            }
            // This has its own try so the receipt is sent even after a failed or cancelled check.
            // A failure of the send itself is only logged.
            try {
                updateCheck();
            } catch (const std::exception &failure) {
                logFailure(failure);
            }
        },
        false, [this](bool) { api->checkItemsComplete(); });
}

void DravoMirel::selectPrice()
{
    // Each pass handles the first position that still needs a price, then reads the document
    // again. The loop ends once the document no longer asks for a choice.
    for (;;) {
        const QSharedPointer<AbstractDocument> document = currentDocument();
        if (!document || !document->isSelectPriceNeed())
            return;
        QSharedPointer<TGoodsItem> position;
        for (const QSharedPointer<TGoodsItem> &item : document->getGoodsItems()) {
            if (item->isSelectPriceNeed()) {
                position = item;
                break;
            }
        }
        // Without this return, a document that asks for a choice that no position needs would loop
        // without end.
        if (!position || !position->getTmc()) {
            logger->warn(QStringLiteral("Выбор цены ожидается, но ни одна позиция его не требует"));
            return;
        }

        mirel::TableRequest request;
        fillPricesTable(*position->getTmc(), request);
        // This is set after fillPricesTable, so it replaces that function's cancel text. Here
        // cancelling opens the receipt for editing, and the next pass looks again.
        request.set_cancelbutton(QStringLiteral("Редакт. чек").toStdString());
        mirel::TableReply reply;
        // A false return means the front-end gave no answer, so the whole check run stops instead
        // of asking again.
        if (!api->table(request, reply))
            throw ChecksEnded();
        // A cancel, or an id not among the sent rows, leads to editing. For example, a reply id
        // "7" when only rows "1" and "3" were sent goes this way.
        if (!reply.result() || !isSentRow(request, reply.id())) {
            // The customer may change the receipt meanwhile; the next pass
            // sees what is left to choose.
            if (!api->editCheck())
                throw ChecksEnded();
            continue;
        }

        {
            // The price is chosen outside the menu, which comes back on top
            // however the choice, the recalculation or the save ends.
            Finally menu;
            // menu holds a restoring action only when popMenu reports it took the menu off. The
            // menu is therefore pushed back at most once, on leaving this block, even if a step
            // below throws.
            if (popMenu())
                menu = Finally([this] { pushMenu(); });
            // The static makes the registration run once per process, before the pointer is first
            // wrapped in a QVariant below.
            static const int registered = qRegisterMetaType<QSharedPointer<TGoodsItem>>("TGoodsItemPtr");
            Q_UNUSED(registered);
            control::Action choose(kChoosePrice);
            // The position goes as a QVariant holding its shared pointer. The chosen row id, the
            // price code in decimal text, goes as "index".
            choose.appendArgument(QVariant::fromValue(position), QStringLiteral("position"));
            choose.appendArgument(QString::fromStdString(reply.id()), QStringLiteral("index"));
            Singleton<ActionQueueController>::getInstance()->exec(choose);
            // The recalculation and the save run in this order on the document read at the start
            // of the pass. The next pass then rereads the document.
            Singleton<LoyaltySystemLayer>::getInstance()->recalculate(document);
            MockFactory<SaveToFileLogic>::creator()->save(document, QString());
        }
    }
}

void DravoMirel::verifyCards()
{
    // Each pass verifies every card record of the sale. A DocumentException from any card shows
    // the error, lets the customer edit the receipt and starts over on the edited document.
    for (;;) {
        // The cast gives null for a document that is not a SaleDocument, which ends the loop.
        const QSharedPointer<SaleDocument> sale = currentDocument().dynamicCast<SaleDocument>();
        if (!sale || !sale->isVerifyCardsNeed())
            return;
        try {
            for (const QSharedPointer<DocumentCardRecord> &card : sale->getCardRecords())
                MockFactory<CardAddLogic>::creator()->verifyCard(card, 0, 1, 0.0);
        } catch (const DocumentException &failure) {
            logger->error(QStringLiteral("Ошибка при верификации карты: %1").arg(failure.tr().ru()));
            MockFactory<Dialog>::creator()->showError(failure.tr(), false);
            if (!api->editCheck())
                throw ChecksEnded();
            continue;
        }
        // Every card passed; a document that still asks for verification
        // would be asked the same again without end.
        const QSharedPointer<SaleDocument> after = currentDocument().dynamicCast<SaleDocument>();
        if (after && after->isVerifyCardsNeed()) {
            logger->warn(QStringLiteral("Карты проверены, но документ по-прежнему требует их проверки"));
            return;
        }
    }
}

// Shared by selectPrice and priceChoice, this builds one row per index price. The row's id and
// first cell are the price code in decimal, for example code 12 gives id "12", and its last cell
// is the money-formatted price.
void DravoMirel::fillPricesTable(const Tmc &goods, mirel::TableRequest &request)
{
    request.set_title(QStringLiteral("Выберите цену товара").toStdString());
    request.set_text(goods.getTruncatedName().toStdString());
    request.set_showheaders(true);
    request.set_okbutton(QStringLiteral("Выбрать").toStdString());
    request.set_cancelbutton(QStringLiteral("Отмена").toStdString());
    // The index and price columns get width -2 and the name column -1, as the other tables here
    // give their widest text column.
    addHeader(request, "Индекс", -2, mirel::TableRequest::HeaderInfo::CENTER);
    addHeader(request, "Наименование", -1, mirel::TableRequest::HeaderInfo::CENTER);
    addHeader(request, "Цена", -2, mirel::TableRequest::HeaderInfo::RIGHT);
    for (const TmcIndexPrice &price : goods.getIndexPrices()) {
        const std::string code = QString::asprintf("%d", price.getCode()).toStdString();
        mirel::TableRequest::Row *row = request.add_rows();
        row->set_id(code);
        row->add_cells(code);
        row->add_cells(price.getName().toStdString());
        row->add_cells(formatMoneyItem(price.getPrice()).toStdString());
    }
}
