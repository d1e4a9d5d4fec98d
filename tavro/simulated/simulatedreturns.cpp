#include "simulatedreturns.h"

#include "actionqueuecontroller.h"
#include "backbysaledocument.h"
#include "backbysalelogic.h"
#include "contextmanager.h"
#include "dialog.h"
#include "discountcodes.h"
#include "documentsdao.h"
#include "mockfactory.h"
#include "session.h"
#include "singleton.h"
#include "valutcollection.h"

#include <cmath>

namespace {

const EContext::Code kReturning = EContext::Code(BackBySaleLogic::kReturnContext);

enum ActionType : int {
    RETURN_BY_SALE = 7,
    RETURN_QUANTITY = 95,
    RESET_SELECTION = 124,
    CLEAR_POSITION = 125,
    SELECT_ALL = 151,
    ADD_BY_INPUT = 163,
};

bool inReturnContext()
{
    return Singleton<ContextManager>::getInstance()->currentContext() == kReturning;
}

QSharedPointer<BackBySaleDocument> currentReturn()
{
    return Singleton<Session>::getInstance()->getDocument().dynamicCast<BackBySaleDocument>();
}

bool fail(const QString &id, const QString &text)
{
    MockFactory<Dialog>::creator()->showError(tr::Tr(id, text), true);
    return false;
}

double chosen(const TGoodsItem &item)
{
    return item.getQuantBack().toDouble();
}

InputTextParams entry(const QString &titleId, const QString &title, const QString &text)
{
    InputTextParams params;
    params.title = tr::Tr(titleId, title);
    params.text = tr::Tr(QStringLiteral("undefined"), text);
    params.flags[InputTextParams::NotEmpty] = false;
    params.flags[InputTextParams::ForCustomer] = true;
    return params;
}

// The sale receipt to return from: by the number entered, or from the table
// of closed sale receipts when the entry is left empty.
QSharedPointer<AbstractDocument> chooseSale()
{
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    DocumentsDao *store = Singleton<DocumentsDao>::getInstance();
    const core::BasicDialog::Result entered = dialog->inputText(
        entry(QStringLiteral("backBySaleTitle"), QStringLiteral("Возврат по чеку продажи"),
              QStringLiteral("Введите номер чека продажи или оставьте поле пустым, чтобы выбрать чек из списка")));
    if (entered.canceled())
        return {};
    const QString number = entered.getData().toString().trimmed();
    if (!number.isEmpty()) {
        bool numeric = false;
        const QSharedPointer<AbstractDocument> sale = store->findDocument(DOCUMENT_SALE, number.toInt(&numeric));
        if (!numeric || !sale || sale->isOpen()) {
            fail(QStringLiteral("backBySaleNotFound"), QStringLiteral("Чек продажи %1 не найден").arg(number));
            return {};
        }
        return sale;
    }
    const core::BasicDialog::Result row = dialog->exec(
        86, {{QStringLiteral("message"), QVariant::fromValue(tr::TrList{tr::Tr(
                                             QStringLiteral("backBySaleChoice"), QStringLiteral("Выберите чек продажи"))})},
             {QStringLiteral("useLast"), false},
             {QStringLiteral("shiftId"), 0},
             {QStringLiteral("types"), QVariant::fromValue(QList<EDocumentType>{DOCUMENT_SALE})},
             {QStringLiteral("statuses"), QVariant::fromValue(QList<EDocument::Status>{EDocument::CLOSED})},
             {QStringLiteral("discardedStatuses"), QVariant::fromValue(QList<EDocument::Status>())},
             {QStringLiteral("choiceType"), 1}});
    if (row.canceled())
        return {};
    return store->getDocument(row.getData().toInt());
}

QSharedPointer<TGoodsItem> positionOf(const control::Action &action)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    return back ? back->getPosition(action.getArgument(QStringLiteral("position")).toInt()) : nullptr;
}

bool selectAll(const control::Action &)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems())
        item->setQuantBack(item->getQuantity());
    return true;
}

bool resetSelection(const control::Action &)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems())
        item->setQuantBack(0.0);
    return true;
}

bool addByInput(const control::Action &action)
{
    const QString code = action.getArgument(QStringLiteral("data")).toString().trimmed();
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems()) {
        const QSharedPointer<Tmc> tmc = item->getTmc();
        const bool same = item->getBcode() == code
            || (tmc && (tmc->getCode() == code || tmc->getBarcode() == code || tmc->getBarcodes().contains(code)));
        if (!same || chosen(*item) >= item->getQuantity())
            continue;
        item->setQuantBack(item->getTmcUnit().isFractional() ? item->getQuantity()
                                                             : std::min(item->getQuantity(), chosen(*item) + 1));
        return true;
    }
    return fail(QStringLiteral("backBySaleGoodsNotFound"),
                QStringLiteral("Товара %1 нет в чеке продажи или он уже выбран целиком").arg(code));
}

bool returnQuantity(const control::Action &action)
{
    const QSharedPointer<TGoodsItem> item = positionOf(action);
    if (!item)
        return false;
    const core::BasicDialog::Result entered = MockFactory<Dialog>::creator()->inputText(
        entry(QStringLiteral("backQuantityTitle"), QStringLiteral("Количество для возврата"),
              QStringLiteral("%1: не больше %2").arg(item->getName()).arg(item->getQuantity())));
    if (entered.canceled())
        return false;
    bool numeric = false;
    const double quantity =
        entered.getData().toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numeric);
    const bool whole = item->getTmcUnit().isFractional() || quantity == std::floor(quantity);
    if (!numeric || !std::isfinite(quantity) || quantity < 0 || quantity > item->getQuantity() + 0.0005 || !whole)
        return fail(QStringLiteral("backQuantityWrong"), QStringLiteral("Неверное количество для возврата"));
    item->setQuantBack(std::round(quantity * 1000) / 1000);
    return true;
}

bool clearPosition(const control::Action &action)
{
    const QSharedPointer<TGoodsItem> item = positionOf(action);
    if (!item)
        return false;
    item->setQuantBack(0.0);
    return true;
}

bool confirmSelection(const control::Action &)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    QVector<QSharedPointer<TGoodsItem>> kept;
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems()) {
        const double quantity = chosen(*item);
        if (quantity <= 0)
            continue;
        const double share = quantity / item->getQuantity();
        item->setDiscountAbsolute(std::round(item->getDiscountAbsolute() * share * 100) / 100);
        item->setQuantity(quantity);
        item->setSumb(SimulatedSums::positionSum(item->getPrice(), quantity, item->getDiscountAbsolute()));
        kept.append(item);
    }
    if (kept.isEmpty())
        return fail(QStringLiteral("backBySaleNothing"), QStringLiteral("Не выбраны товары для возврата"));
    back->setGoodsItems(kept);
    SimulatedSums::recalculate(*back);

    // Paid back in the sale's currencies that the checkout still holds,
    // each up to what it paid, the whole no more than the return's total.
    QMap<int, double> permitted;
    double left = back->getTotal();
    if (const QSharedPointer<AbstractDocument> sale = back->getSaleDocument()) {
        for (const QSharedPointer<MoneyItem> &payment : sale->getMoneyItems()) {
            const double amount = std::min(left, payment->getAmount() - permitted.value(payment->getValCode()));
            if (amount <= 0 || !Singleton<ValutCollection>::getInstance()->contains(payment->getValCode()))
                continue;
            permitted[payment->getValCode()] += amount;
            left -= amount;
        }
    }
    back->setPermittedPayment(permitted);
    for (auto it = permitted.cbegin(); it != permitted.cend(); ++it)
        back->setBackSum(it.key(), it.value());

    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    contexts->changeContext(EContext::FORMING, false);
    return true;
}

// In the return context `inReturn`, else what the checkout did before.
ActionBehaviour duringReturn(ActionBehaviour inReturn, ActionBehaviour otherwise)
{
    return [inReturn = std::move(inReturn), otherwise = std::move(otherwise)](const control::Action &action) {
        if (inReturnContext())
            return inReturn(action);
        return otherwise ? otherwise(action) : true;
    };
}

} // namespace

bool BackBySaleLogic::backBySale(const control::Action &)
{
    const QSharedPointer<AbstractDocument> sale = chooseSale();
    if (!sale)
        return false;

    auto back = QSharedPointer<BackBySaleDocument>::create();
    back->setSaleDocument(sale);
    back->setCashierName(Singleton<Session>::getInstance()->getCashierName());
    back->setStatus(EDocument::OPEN);
    for (const QSharedPointer<TGoodsItem> &sold : sale->getGoodsItems()) {
        auto item = QSharedPointer<TGoodsItem>::create(*sold);
        item->setQuantBack(0.0);
        back->addGoodsItem(item);
    }
    SimulatedSums::recalculate(*back);
    // A checkout waiting for its next customer (the forming context of a
    // receipt nobody has started) drops that receipt for the return, and
    // its forming context with it: the return is not formed on top of a
    // receipt that no longer exists.
    Session *session = Singleton<Session>::getInstance();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    const QSharedPointer<AbstractDocument> current = session->getDocument();
    const bool waiting = contexts->currentContext() == EContext::FORMING && !(current && current->isOpen());
    session->setDocument(back);
    contexts->changeContext(kReturning, !waiting);
    return true;
}

namespace SimulatedReturns {

void install(ActionQueueController *queue)
{
    const auto chain = [queue](int type, ActionBehaviour inReturn) {
        const control::EActionType actionType = control::EActionType(type);
        queue->setBehaviour(actionType, duringReturn(std::move(inReturn), queue->behaviour(actionType)));
    };
    chain(SELECT_ALL, selectAll);
    chain(RESET_SELECTION, resetSelection);
    chain(ADD_BY_INPUT, addByInput);
    chain(RETURN_QUANTITY, returnQuantity);
    chain(CLEAR_POSITION, clearPosition);
    // Outside the return context action 7 starts a return.
    queue->setBehaviour(control::EActionType(RETURN_BY_SALE),
                        duringReturn(confirmSelection, [](const control::Action &action) {
                            return MockFactory<BackBySaleLogic>::creator()->backBySale(action);
                        }));
}

} // namespace SimulatedReturns
