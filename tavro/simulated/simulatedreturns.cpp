/*
 * Runs the simulated checkout's return by sale receipt. BackBySaleLogic::backBySale picks a closed
 * sale, copies what is still returnable into a new open BackBySaleDocument, makes it the session's
 * document and enters the return context. install wraps the queue's existing behaviours so that,
 * in that context, the selection actions edit each position's quantBack, and otherwise the earlier
 * behaviour runs. Confirming with action 7 trims the return to the chosen positions, recomputes
 * sums, sets the permitted payback per currency and switches to forming. settle then adds the
 * returned quantities to the sale, so later returns start from what is left.
 */
#include "simulatedreturns.h"

#include "actionqueuecontroller.h"
#include "backbysaledocument.h"
#include "backbysalelogic.h"
#include "basicexception.h"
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

// The context every action here compares against through inReturnContext; backBySale switches to
// it once the return document is in the session.
const EContext::Code kReturning = EContext::Code(BackBySaleLogic::kReturnContext);

// Codes the queue dispatches. 124, 125 and 126 mean cancel, remove payment and subtotal elsewhere;
// duringReturn hands them to that earlier behaviour outside the return context.
enum ActionType : int {
    RETURN_BY_SALE = 7,
    RETURN_QUANTITY = 95,
    RESET_SELECTION = 124,
    CLEAR_POSITION = 125,
    SUBTOTAL = 126,
    SELECT_ALL = 151,
    ADD_BY_INPUT = 163,
};

bool inReturnContext()
{
    return Singleton<ContextManager>::getInstance()->currentContext() == kReturning;
}

// Null when the session has no document or it is not a BackBySaleDocument; the actions below then
// return false without changing anything.
QSharedPointer<BackBySaleDocument> currentReturn()
{
    return Singleton<Session>::getInstance()->getDocument().dynamicCast<BackBySaleDocument>();
}

// Always returns false, so callers can end with `return fail(...)`; the second argument of
// showError is passed as true.
bool fail(const QString &id, const QString &text)
{
    MockFactory<Dialog>::creator()->showError(tr::Tr(id, text), true);
    return false;
}

double chosen(const TGoodsItem &item)
{
    return item.getQuantBack().toDouble();
}

// NotEmpty is off so an empty entry is accepted; chooseSale relies on that to open the table of
// sale receipts instead.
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
    // A non-numeric entry still goes to findDocument with whatever toInt gives, but it is rejected
    // through `numeric`; an open sale is rejected the same way.
    if (!number.isEmpty()) {
        bool numeric = false;
        const QSharedPointer<AbstractDocument> sale = store->findDocument(DOCUMENT_SALE, number.toInt(&numeric));
        if (!numeric || !sale || sale->isOpen()) {
            fail(QStringLiteral("backBySaleNotFound"), QStringLiteral("Чек продажи %1 не найден").arg(number));
            return {};
        }
        return sale;
    }
    // Dialog 86 is limited to closed sale receipts; its result data is the id passed to
    // getDocument.
    const core::BasicDialog::Result row = dialog->exec(
        86, {{QStringLiteral("message"), QVariant::fromValue(tr::TrList{tr::Tr(
                                             QStringLiteral("backBySaleChoice"), QStringLiteral("Выберите чек продажи"))})},
             {QStringLiteral("useLast"), false},
             {QStringLiteral("shiftId"), 0},
             {QStringLiteral("types"), QVariant::fromValue(QList<EDocumentType>{DOCUMENT_SALE})},
             {QStringLiteral("statuses"), QVariant::fromValue(QList<EDocument::Status>{EDocument::CLOSED})},
             {QStringLiteral("discardedStatuses"), QVariant::fromValue(QList<EDocument::Status>())},
             {QStringLiteral("choiceType"), DocumentsDao::kChoiceForReturn}});
    if (row.canceled())
        return {};
    // May be null when no document has that id; backBySale then returns false.
    return store->getDocument(row.getData().toInt());
}

QSharedPointer<TGoodsItem> positionOf(const control::Action &action)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    // Null when there is no return or the return has no position with that number.
    return back ? back->getPosition(action.getArgument(QStringLiteral("position")).toInt()) : nullptr;
}

bool selectAll(const control::Action &)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    // In the return, getQuantity is what is still returnable, so this chooses all of it.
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
    // The first matching position with room wins. For two positions of the same goods with
    // quantities 2 and 1, three entries choose 1, then 2 of the first, then 1 of the second.
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems()) {
        const QSharedPointer<Tmc> tmc = item->getTmc();
        const bool same = item->getBcode() == code
            || (tmc && (tmc->getCode() == code || tmc->getBarcode() == code || tmc->getBarcodes().contains(code)));
        if (!same || chosen(*item) >= item->getQuantity())
            continue;
        // A fractional unit jumps to its whole quantity; otherwise one more unit, capped at the
        // quantity.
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
    // A comma counts as the decimal point, so "1,5" reads as 1.5.
    const double quantity =
        entered.getData().toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numeric);
    // Goods in whole units need an integer: 2.5 pieces is rejected, 2.5 kg is not.
    const bool whole = item->getTmcUnit().isFractional() || quantity == std::floor(quantity);
    // The 0.0005 margin lets an entry equal to the quantity pass despite floating-point error;
    // zero is allowed and clears the choice.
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

// The earlier returns of `sale` that were closed.
QList<QSharedPointer<BackBySaleDocument>> closedReturnsOf(const AbstractDocument &sale)
{
    QList<QSharedPointer<BackBySaleDocument>> returns;
    // Matches by pointer identity with `sale`, so only returns holding this same sale object
    // count.
    for (const QSharedPointer<AbstractDocument> &stored : Singleton<DocumentsDao>::getInstance()->allDocuments()) {
        const auto back = stored.dynamicCast<BackBySaleDocument>();
        if (back && !back->isOpen() && back->getSaleDocument().data() == &sale)
            returns.append(back);
    }
    return returns;
}

// What the sale kept in each currency (its payments less the change, which
// went in the currency of its last cash payment) less what its closed
// returns paid back in it.
QMap<int, double> leftToPayBack(const AbstractDocument &sale)
{
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    QMap<int, double> left;
    int changeCode = -1;
    for (const QSharedPointer<MoneyItem> &payment : sale.getMoneyItems()) {
        left[payment->getValCode()] += payment->getAmount();
        // changeCode ends as the currency of the last payment whose valut type is 1; payments in
        // currencies the collection no longer has still count in `left`.
        if (valuts->contains(payment->getValCode()) && valuts->getValut(payment->getValCode()).getType() == 1)
            changeCode = payment->getValCode();
    }
    // Example: total 950 paid with 1000 in cash leaves change 50, so the cash currency keeps 950.
    const double change = sale.getPaidSum() - sale.getTotal();
    if (changeCode != -1 && change > 0)
        left[changeCode] -= change;
    for (const QSharedPointer<BackBySaleDocument> &back : closedReturnsOf(sale)) {
        for (const QSharedPointer<MoneyItem> &payment : back->getMoneyItems())
            left[payment->getValCode()] -= payment->getAmount();
    }
    return left;
}

bool confirmSelection(const control::Action &)
{
    const QSharedPointer<BackBySaleDocument> back = currentReturn();
    if (!back)
        return false;
    QVector<QSharedPointer<TGoodsItem>> kept;
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems()) {
        // Positions with nothing chosen are dropped from the return.
        const double quantity = chosen(*item);
        if (quantity <= 0)
            continue;
        // The discount follows the share chosen: a discount of 3.00 on 3 units with 1 chosen
        // becomes 1.00, rounded to cents.
        const double share = quantity / item->getQuantity();
        item->setDiscountAbsolute(std::round(item->getDiscountAbsolute() * share * 100) / 100);
        item->setQuantity(quantity);
        item->setSumb(SimulatedSums::positionSum(item->getPrice(), quantity, item->getDiscountAbsolute()));
        kept.append(item);
    }
    if (kept.isEmpty())
        return fail(QStringLiteral("backBySaleNothing"), QStringLiteral("Не выбраны товары для возврата"));
    // Replaces the positions, so the dropped ones cannot be chosen again in this return.
    back->setGoodsItems(kept);
    SimulatedSums::recalculate(*back);

    // Paid back in the sale's currencies that the checkout still holds,
    // each up to what the sale kept in it and the return's total; the
    // payments themselves keep the whole within the total.
    QMap<int, double> permitted;
    // A return without a sale gets an empty permitted map.
    if (const QSharedPointer<AbstractDocument> sale = back->getSaleDocument()) {
        const QMap<int, double> left = leftToPayBack(*sale);
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            // Each currency is capped at the total on its own. A sale paid 600 cash and 400 card
            // with a return total of 500 permits 500 cash and 400 card. Amounts under 0.005 and
            // currencies the checkout no longer holds are left out.
            const double amount = std::min(it.value(), back->getTotal());
            if (amount >= 0.005 && Singleton<ValutCollection>::getInstance()->contains(it.key()))
                permitted.insert(it.key(), amount);
        }
    }
    back->setPermittedPayment(permitted);
    // Each permitted currency also gets its amount as the return's back sum.
    for (auto it = permitted.cbegin(); it != permitted.cend(); ++it)
        back->setBackSum(it.key(), it.value());

    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    contexts->changeContext(EContext::FORMING, false);
    return true;
}

// In the return context `inReturn`, else what the checkout did before.
ActionBehaviour duringReturn(ActionBehaviour inReturn, ActionBehaviour otherwise)
{
    // The behaviours are moved into the closure. An empty `otherwise`, when nothing was set before
    // install, makes the action succeed doing nothing.
    return [inReturn = std::move(inReturn), otherwise = std::move(otherwise)](const control::Action &action) {
        if (inReturnContext())
            return inReturn(action);
        return otherwise ? otherwise(action) : true;
    };
}

} // namespace

bool BackBySaleLogic::backBySale(const control::Action &)
{
    // A receipt still being sold (or returned) is never put aside for a
    // return: it is closed or cancelled first.
    const QSharedPointer<AbstractDocument> current = Singleton<Session>::getInstance()->getDocument();
    // Checked before any dialog, so nothing is asked while a receipt is open.
    if (current && current->isOpen())
        throw DocumentException(tr::Tr(QStringLiteral("backBySaleCheckOpen"),
                                       QStringLiteral("Открыт чек: закройте или отмените его, прежде чем начать возврат")),
                                true);

    const QSharedPointer<AbstractDocument> sale = chooseSale();
    if (!sale)
        return false;

    // Only what no earlier return took back can go back; the positions
    // keep the sale's numbers.
    QVector<QSharedPointer<TGoodsItem>> returnable;
    for (const QSharedPointer<TGoodsItem> &sold : sale->getGoodsItems()) {
        // Left is what was sold less what earlier closed returns added through settle; under
        // 0.0005 counts as fully returned.
        const double left = sold->getQuantity() - sold->getQuantBack().toDouble();
        if (left < 0.0005)
            continue;
        // The copy keeps the sale's position number, which settle uses to find the sale's position
        // again.
        auto item = QSharedPointer<TGoodsItem>::create(*sold);
        const double discount = sold->getDiscountAbsolute() * left / sold->getQuantity();
        item->setDiscountAbsolute(std::round(discount * 100) / 100);
        item->setQuantity(left);
        item->setSumb(SimulatedSums::positionSum(item->getPrice(), left, item->getDiscountAbsolute()));
        // On the copy, quantBack means the quantity chosen for this return, not what was returned
        // before, so it starts at zero.
        item->setQuantBack(0.0);
        returnable.append(item);
    }
    if (returnable.isEmpty())
        return fail(QStringLiteral("backBySaleReturned"),
                    QStringLiteral("Чек продажи %1 уже возвращен полностью").arg(sale->getNumber()));

    auto back = QSharedPointer<BackBySaleDocument>::create();
    back->setSaleDocument(sale);
    back->setCashierName(Singleton<Session>::getInstance()->getCashierName());
    back->setStatus(EDocument::OPEN);
    back->setGoodsItems(returnable);
    SimulatedSums::recalculate(*back);
    // The document is set before the context change, so actions running in the return context find
    // it through currentReturn.
    Singleton<Session>::getInstance()->setDocument(back);
    Singleton<ContextManager>::getInstance()->changeContext(kReturning, true);
    return true;
}

namespace SimulatedReturns {

void settle(const AbstractDocument &closed)
{
    // Null for any document that is not a return, or a return without a sale; then nothing
    // changes.
    const auto *back = qobject_cast<const BackBySaleDocument *>(&closed);
    const QSharedPointer<AbstractDocument> sale = back ? back->getSaleDocument() : nullptr;
    if (!sale)
        return;
    // Adds each kept position's quantity, which after confirmation is the chosen quantity, to the
    // sale's quantBack. Positions the sale no longer has under that number are skipped.
    for (const QSharedPointer<TGoodsItem> &item : back->getGoodsItems()) {
        if (const QSharedPointer<TGoodsItem> sold = sale->getPosition(item->getPosnum()))
            sold->setQuantBack(sold->getQuantBack().toDouble() + item->getQuantity());
    }
}

void install(ActionQueueController *queue)
{
    // Reads the current behaviour before replacing it, so install must run after the checkout's
    // own behaviours for these codes are set, or outside the return they only return true.
    const auto chain = [queue](int type, ActionBehaviour inReturn) {
        const control::EActionType actionType = control::EActionType(type);
        queue->setBehaviour(actionType, duringReturn(std::move(inReturn), queue->behaviour(actionType)));
    };
    chain(SELECT_ALL, selectAll);
    chain(RESET_SELECTION, resetSelection);
    chain(ADD_BY_INPUT, addByInput);
    chain(RETURN_QUANTITY, returnQuantity);
    chain(CLEAR_POSITION, clearPosition);
    // The return goes to payment only once its choice is confirmed.
    chain(SUBTOTAL, [](const control::Action &) { return false; });
    // Outside the return context action 7 starts a return.
    queue->setBehaviour(control::EActionType(RETURN_BY_SALE),
                        duringReturn(confirmSelection, [](const control::Action &action) {
                            // Outside the return context, action 7 opens a new return through the
                            // factory's BackBySaleLogic.
                            return MockFactory<BackBySaleLogic>::creator()->backBySale(action);
                        }));
}

} // namespace SimulatedReturns
