// Changing a position's quantity and removing items of the receipt
// (positions, payments, cards, coupons, discounts), with the one-answer
// rule that the sale events share. Owns no member state.
#include "dravomirel.h"
#include "wirevalues.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <couponlogic.h>
#include <documentlogic.h>
#include <manualdiscountlogic.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>
#include <stornopaymentlogic.h>

namespace {

const int kChangeQuantity = 5;
const int kRemove = 125;
const EContext::Code kSecondPaymentContext = EContext::Code(8);

QString notFoundText()
{
    return QStringLiteral("Позиция не найдена в документе");
}

// The place of the item `id` of `type` in its list of the document (for a
// position its number when the document holds it; for the bonus payment,
// which the mirror lists after the payment records, their count); -1 when
// it matches nothing. A discount matches by its campaign's id.
int findItem(const QSharedPointer<AbstractDocument> &document, int type, int id)
{
    if (!document)
        return -1;
    const auto inRange = [id](int size) { return id >= 0 && id < size ? id : -1; };
    switch (type) {
    case mirel::Check::POSITION:
        return document->getPositionIndex(id) < 0 ? -1 : id;
    case mirel::Check::PAYMENT: {
        const int records = document->getMoneyItems().size();
        if (id == records && wire::isAboveZero(document->getBonusSum()))
            return id;
        return inRange(records);
    }
    case mirel::Check::CARD:
        return inRange(document->getCardRecords().size());
    case mirel::Check::COUPON:
        return inRange(document->getCoupons().size());
    case mirel::Check::DISCOUNT: {
        const auto sale = document.dynamicCast<SaleDocument>();
        if (!sale)
            return -1;
        // The last campaign of that id, as the core reads the last "index"
        // appended under one name.
        const QList<SelectedCampaign> campaigns = sale->getSelectedCampaigns();
        for (int i = campaigns.size() - 1; i >= 0; --i) {
            if (campaigns.at(i).getId() == id)
                return i;
        }
        return -1;
    }
    default:
        return -1;
    }
}

// The payment record at `place`; null for the bonus payment after them.
QSharedPointer<MoneyItem> paymentAt(const QSharedPointer<AbstractDocument> &document, int place)
{
    const QList<QSharedPointer<MoneyItem>> records = document->getMoneyItems();
    return place < records.size() ? records.at(place) : QSharedPointer<MoneyItem>();
}

// Where the payment `record` (null: the bonus payment) is now; -1 when the
// core no longer holds it.
int findPayment(const QSharedPointer<AbstractDocument> &document, const QSharedPointer<MoneyItem> &record)
{
    if (!document)
        return -1;
    const QList<QSharedPointer<MoneyItem>> records = document->getMoneyItems();
    if (record)
        return records.indexOf(record);
    return wire::isAboveZero(document->getBonusSum()) ? records.size() : -1;
}

// The answers of the editing events: their texts are for the customer.
template <typename Request>
Request customerResult(mirel::Result result, const QString &error)
{
    Request request;
    request.set_result(result);
    request.set_error(error.toStdString());
    request.set_forcustomer(true);
    return request;
}

bool isRemovable(int type)
{
    return type >= mirel::Check::POSITION && type <= mirel::Check::DISCOUNT;
}

// Hands the remove action for the item `id` of `type`, found at `place`,
// to the item's owner; a payment goes by its place, which leaving the
// payment state may have moved.
void removeAt(int type, int id, int place)
{
    control::Action action(kRemove);
    if (type == mirel::Check::POSITION)
        action.appendArgument(id, QStringLiteral("position"));
    else
        action.appendArgument(type == mirel::Check::PAYMENT ? place : id, QStringLiteral("index"));

    switch (type) {
    case mirel::Check::POSITION:
        MockFactory<DocumentLogic>::creator()->storno(action);
        break;
    case mirel::Check::PAYMENT:
        MockFactory<StornoPaymentLogic>::creator()->stornoPayment(action, true, false, false);
        break;
    case mirel::Check::CARD:
        MockFactory<DocumentLogic>::creator()->removeCard(action);
        break;
    case mirel::Check::COUPON:
        MockFactory<CouponLogic>::creator()->removeCoupon(action);
        break;
    case mirel::Check::DISCOUNT:
        action.appendArgument(place, QStringLiteral("index"));
        MockFactory<ManualDiscountLogic>::creator()->removeManualDiscount(action);
        break;
    }
}

} // namespace

QString DravoMirel::exceptionText(const std::exception &failure, bool customer)
{
    if (const auto *core = dynamic_cast<const BasicException *>(&failure))
        return customer ? core->tr().ui() : core->tr().ru();
    return QString::fromUtf8(failure.what());
}

void DravoMirel::answerOnce(const QString &cancelled, const QString &failed, const SaleAnswer &send,
                            const std::function<void(const SaleAnswer &answer)> &work)
{
    mirel::Result result = mirel::ERROR;
    QString error;
    const SaleAnswer answer = [&result, &error](mirel::Result given, const QString &text) {
        result = given;
        error = text;
    };
    runSaleEvent(
        [&] {
            try {
                work(answer);
            } catch (const InactivityTimeout &) {
                logger->info(cancelled);
                answer(mirel::CANCELED, QString());
            } catch (const std::exception &failure) {
                logger->error(failed.arg(exceptionText(failure, false)));
                answer(mirel::ERROR, exceptionText(failure, true));
            }
        },
        false, [&](bool leftUnanswered) { send(leftUnanswered ? mirel::ERROR : result, error); });
}

void DravoMirel::changeQuantityResult(mirel::Result result, const QString &error)
{
    api->changeQuantityResult(customerResult<mirel::ChangeQuantityResultRequest>(result, error));
}

void DravoMirel::removeItemResult(mirel::Result result, const QString &error)
{
    api->removeItemResult(customerResult<mirel::RemoveItemResultRequest>(result, error));
}

void DravoMirel::evChangeQuantity(const mirel::Event &event)
{
    mirel::EvChangeQuantity change;
    event.body().UnpackTo(&change);

    const auto send = [this](mirel::Result result, const QString &error) { changeQuantityResult(result, error); };
    // What the core reports while action 5 runs; the handler that collects
    // it is installed inside the work and removed once the answer is sent.
    bool succeeded = true;
    QString failureText;
    Finally handler;
    answerOnce(QStringLiteral("Изменение количества отменено"), QStringLiteral("Ошибка изменения количества: %1"),
               send, [&](const SaleAnswer &answer) {
        Session *session = Singleton<Session>::getInstance();
        const QSharedPointer<AbstractDocument> document = session->getDocument();
        const QSharedPointer<TGoodsItem> position = document ? document->getPosition(change.id()) : nullptr;
        if (!position) {
            answer(mirel::ERROR, notFoundText());
            return;
        }

        // The quantity of the event is in whole units whatever the unit.
        double quantity = change.quantity();
        if (change.quantity() == 0) {
            const bool fractional = position->getTmcUnit().isFractional();
            mirel::GetItemQuantityRequest prompt = quantityRequest(
                position->getName(), position->getBcode(), fractional, position->getPrice(), position->getBcode());
            // The current quantity, truncated.
            prompt.set_quantity(static_cast<qint32>(fractional ? position->getQuantity() * 1000
                                                               : position->getQuantity()));
            prompt.set_setquantityone(false);
            mirel::GetItemQuantityReply reply;
            try {
                api->getItemQuantity(prompt, reply);
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Получение количества отменено"));
            }
            if (!reply.result()) {
                answer(mirel::CANCELED, QString());
                return;
            }
            quantity = enteredQuantity(reply.quantity(), fractional);
        }
        session->getModifiersContainer()->setQuantity(quantity, QUANT_ENTERED);

        handler = setEventHandler([&succeeded, &failureText](const Event &core) {
            switch (core.getEventCode()) {
            case 30: {
                succeeded = false;
                const tr::Tr text = core.value(QStringLiteral("errorText")).value<tr::Tr>();
                if (!text.ru().isEmpty())
                    failureText = text.ui();
                return true;
            }
            case 63:
                succeeded = false;
                failureText = core.value(QStringLiteral("text")).value<tr::Tr>().ui();
                return true;
            default:
                return false;
            }
        });
        control::Action action(kChangeQuantity);
        action.appendArgument(change.id(), QStringLiteral("position"));
        Singleton<ActionQueueController>::getInstance()->exec(action);
        if (succeeded) {
            updateCheck();
            answer(mirel::OK, QString());
        } else {
            answer(mirel::ERROR, failureText);
        }
    });
}

void DravoMirel::evRemoveItem(const mirel::Event &event)
{
    mirel::EvRemoveItem remove;
    event.body().UnpackTo(&remove);

    const auto send = [this](mirel::Result result, const QString &error) { removeItemResult(result, error); };
    answerOnce(QStringLiteral("Сторнирование позиции отменено"), QStringLiteral("Ошибка сторнирования: %1"),
               send, [&](const SaleAnswer &answer) {
        const int type = remove.type();
        Session *session = Singleton<Session>::getInstance();
        // Refusals that change nothing come before the payment state is
        // left. An id that matches nothing removes nothing: the core would
        // take it as a place in another list, or the id of a discount as one.
        if (!isRemovable(type)) {
            throw DocumentException(
                tr::Tr(QStringLiteral("undefined"), QStringLiteral("Позиция данного типа не поддерживается")), false);
        }
        int place = findItem(session->getDocument(), type, remove.id());
        if (place < 0)
            throw DocumentException(tr::Tr(QStringLiteral("undefined"), notFoundText()), true);
        const QSharedPointer<MoneyItem> payment =
            type == mirel::Check::PAYMENT ? paymentAt(session->getDocument(), place) : nullptr;

        // Leaving the payment state may change the receipt (the core may give
        // payments back): from then on every answer comes with the receipt.
        bool changed = false;
        try {
            if (Singleton<ContextManager>::getInstance()->isActive(kSecondPaymentContext)) {
                changed = true;
                if (!Singleton<ActionQueueController>::getInstance()->exec(control::Action(control::BACK_TO_FORMING))) {
                    changed = false;
                    answer(mirel::CANCELED, QString());
                    return;
                }
                // An item that the core has taken off meanwhile is off the
                // receipt as asked: nothing is left to pass on.
                const QSharedPointer<AbstractDocument> document = session->getDocument();
                place = type == mirel::Check::PAYMENT ? findPayment(document, payment)
                                                      : findItem(document, type, remove.id());
            }
            if (place >= 0)
                removeAt(type, remove.id(), place);
        } catch (...) {
            if (changed)
                updateCheck();
            throw;
        }
        updateCheck();
        answer(mirel::OK, QString());
    });
}
