// Removing items of the receipt (EvRemoveItem): every kind by its owner,
// ids that match nothing, the payment state and the core's failures.
#include "saleedit_fixture.h"

#include <basicexception.h>
#include <contextmanager.h>
#include <dialog.h>
#include <mockfactory.h>

namespace {

using saleedittest::SaleEditTest;

// Checks EvRemoveItem. The bridge picks the owner of the item from its type (position, payment,
// card, coupon or discount) and queues core action 125, with removedItem naming that owner and
// either a position number or a list index. remove() delivers one event and returns the single
// removeItemResult, and removals() filters the queue history down to action 125. Successful
// removals mirror the receipt with updateCheck before the answer, while rejected types and ids
// answer alone and log one line. When context 8 is on the stack, BACK_TO_FORMING runs first, and
// its outcome decides whether the removal is still sent.
class RemoveItemTest : public SaleEditTest
{
protected:
    // Only the front-end calls are cleared here, not the queue history. Tests that count removals
    // clear the history themselves beforehand.
    mirel::RemoveItemResultRequest remove(int type, int id)
    {
        mirel::EvRemoveItem event;
        // The int is cast without a range check, so a row can send 9, which lies outside the
        // enumeration.
        event.set_type(mirel::Check::ItemType(type));
        event.set_id(id);
        frontEnd.clearCalls();
        bridge->deliver(event);
        EXPECT_EQ(frontEnd.calls("removeItemResult").size(), 1u);
        return last<mirel::RemoveItemResultRequest>("removeItemResult");
    }

    // The remove actions that reached the core, with their arguments.
    QList<QVariantMap> removals() const
    {
        QList<QVariantMap> found;
        for (const control::Action &action : queue()->history()) {
            // Only action type 125 counts as a removal. Other history entries, such as
            // BACK_TO_FORMING, are skipped.
            if (action.getActionType() == 125)
                found.append(action.getArguments());
        }
        return found;
    }
};

// Each row starts from a fresh receipt and lists what must remain of each kind afterwards.
// Positions are matched by their number. Payments, cards and coupons are matched by list index.
// Discounts are matched by campaign id, which is then turned into that campaign's index.
TEST_F(RemoveItemTest, EveryKindByValidOutOfRangeAndUnknownIds)
{
    const std::string notFound = "Позиция не найдена в документе";
    struct Case
    {
        const char *name;
        int type;
        int id;
        mirel::Result result;
        std::string error;
        const char *owner;   // the owner that got the remove action; nullptr: none
        const char *argument; // "position" or "index"
        QVariant value;       // of that argument
        QList<int> positions;
        QStringList payments, cards, coupons;
        QList<int> campaigns;
    } cases[] = {
        {"position", mirel::Check::POSITION, 2, mirel::OK, "", "position", "position", 2,
         {1, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"unknown position", mirel::Check::POSITION, 7, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        // Numbers start at 1; 0 is a list place, not a position's number.
        {"position 0", mirel::Check::POSITION, 0, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"payment", mirel::Check::PAYMENT, 1, mirel::OK, "", "payment", "index", 1,
         {1, 2, 3}, {"Наличные"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"payment out of range", mirel::Check::PAYMENT, 2, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"negative payment", mirel::Check::PAYMENT, -1, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"card", mirel::Check::CARD, 0, mirel::OK, "", "card", "index", 0,
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"card out of range", mirel::Check::CARD, 2, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"coupon", mirel::Check::COUPON, 1, mirel::OK, "", "coupon", "index", 1,
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1"}, {10, 20, 30}},
        {"coupon out of range", mirel::Check::COUPON, 5, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        // The third campaign is removed by its place in the list, 2.
        {"discount", mirel::Check::DISCOUNT, 30, mirel::OK, "", "discount", "index", 2,
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20}},
        // 2 is no campaign's id but a valid place: nothing may go.
        {"discount of an unknown campaign", mirel::Check::DISCOUNT, 2, mirel::ERROR, notFound, nullptr, nullptr, {},
         {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"undefined", mirel::Check::UNDEFINED, 1, mirel::ERROR, "Позиция данного типа не поддерживается", nullptr,
         nullptr, {}, {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
        {"outside the enumeration", 9, 1, mirel::ERROR, "Позиция данного типа не поддерживается", nullptr,
         nullptr, {}, {1, 2, 3}, {"Наличные", "Карта"}, {"Карта А", "Карта Б"}, {"C-1", "C-2"}, {10, 20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() is called by hand, so every row starts from three positions, two payments, two
        // cards, two coupons and campaigns 10, 20 and 30, rather than from the previous row's
        // leftovers.
        SetUp();
        queue()->clearHistory();
        sandbox.log.clear();

        const mirel::RemoveItemResultRequest result = remove(c.type, c.id);
        EXPECT_EQ(result.result(), c.result);
        EXPECT_EQ(result.error(), c.error);
        // Every answer, failure or not, is flagged for the customer.
        EXPECT_TRUE(result.forcustomer());
        EXPECT_EQ(positionIds(), c.positions);
        EXPECT_EQ(paymentNames(), c.payments);
        EXPECT_EQ(cardNames(), c.cards);
        EXPECT_EQ(couponNumbers(), c.coupons);
        EXPECT_EQ(campaignIds(), c.campaigns);

        const QList<QVariantMap> actions = removals();
        // On success, exactly one removal reached the core, addressed to the expected owner with
        // the expected argument.
        if (c.owner) {
            ASSERT_EQ(actions.size(), 1);
            EXPECT_EQ(actions[0].value("removedItem").toString(), c.owner);
            EXPECT_EQ(actions[0].value(c.argument), c.value);
            // The mirror before the answer, and the receipt it sent.
            EXPECT_EQ(methods().back(), "removeItemResult");
            ASSERT_EQ(frontEnd.calls("updateCheck").size(), 1u);
            EXPECT_EQ(lastCheck().positions_size(), c.positions.size());
            EXPECT_EQ(lastCheck().discounts_size(), c.campaigns.size());
        } else {
            EXPECT_TRUE(actions.isEmpty());
            EXPECT_EQ(methods(), std::vector<std::string>{"removeItemResult"});
            // A rejected row logs its error once with the prefix, and sends nothing to the core
            // and no mirror.
            EXPECT_EQ(sandbox.log.count(QStringLiteral("Ошибка сторнирования: ") + QString::fromStdString(c.error),
                                        "dravo-mirel"),
                      1);
        }
    }
}

// A plain AbstractDocument of type 25 yields no campaign for id 10, so the answer is not-found and
// no removal is queued.
TEST_F(RemoveItemTest, DiscountOnADocumentThatIsNotASaleMatchesNothing)
{
    QSharedPointer<AbstractDocument> back(new AbstractDocument(25));
    back->setStatus(EDocument::OPEN);
    setDocument(back);
    const mirel::RemoveItemResultRequest result = remove(mirel::Check::DISCOUNT, 10);
    EXPECT_EQ(result.result(), mirel::ERROR);
    EXPECT_EQ(result.error(), "Позиция не найдена в документе");
    EXPECT_TRUE(removals().isEmpty());
}

TEST_F(RemoveItemTest, DiscountOfACampaignAppliedTwiceTakesTheLastOne)
{
    // Campaign 10 sits at places 0 and 2. The removal goes out with index 2, so the second 'Скидка
    // 10' goes and the first one stays.
    document->setSelectedCampaigns({SelectedCampaign(10, QStringLiteral("Скидка 10")),
                                    SelectedCampaign(20, QStringLiteral("Скидка 20")),
                                    SelectedCampaign(10, QStringLiteral("Скидка 10, ещё раз"))});
    queue()->clearHistory();
    EXPECT_EQ(remove(mirel::Check::DISCOUNT, 10).result(), mirel::OK);
    const QList<QVariantMap> actions = removals();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].value("index"), QVariant(2));
    QStringList left;
    for (const SelectedCampaign &campaign : document->getSelectedCampaigns())
        left.append(campaign.getName());
    EXPECT_EQ(left, (QStringList{"Скидка 10", "Скидка 20"}));
}

// With context 8 on top, leaving it comes before the removal. If leaving fails, nothing is removed
// and the answer is CANCELED. If it succeeds, history holds the leave followed by the removal, and
// context 8 is no longer active.
TEST_F(RemoveItemTest, LeavesThePaymentStateFirst)
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    contexts->setContextStack({EContext::FORMING, EContext::Code(8)});

    // A false result from BACK_TO_FORMING is the core refusing to leave.
    queue()->setBehaviour(control::BACK_TO_FORMING, [](const control::Action &) { return false; });
    mirel::RemoveItemResultRequest result = remove(mirel::Check::POSITION, 1);
    EXPECT_EQ(result.result(), mirel::CANCELED);
    EXPECT_EQ(result.error(), "");
    EXPECT_TRUE(removals().isEmpty());
    EXPECT_EQ(positionIds(), (QList<int>{1, 2, 3}));

    queue()->resetBehaviours();
    queue()->clearHistory();
    result = remove(mirel::Check::POSITION, 1);
    EXPECT_EQ(result.result(), mirel::OK);
    EXPECT_EQ(positionIds(), (QList<int>{2, 3}));
    // Two entries: BACK_TO_FORMING first, then the one removal.
    ASSERT_EQ(queue()->history().size(), 2);
    EXPECT_EQ(queue()->history()[0].getActionType(), control::BACK_TO_FORMING);
    EXPECT_FALSE(contexts->isActive(EContext::Code(8)));
}

// The bonus sum adds a payment row after the two money records. Id 2, one past the last record,
// addresses it and is passed on unchanged as the index. The fixture's core clears the bonus and
// leaves both records.
TEST_F(RemoveItemTest, BonusPaymentAfterTheRecordsGoesToTheCore)
{
    // The mirror lists it after the two payment records, with id 2.
    document->setBonusSum(50);
    const mirel::RemoveItemResultRequest result = remove(mirel::Check::PAYMENT, 2);
    EXPECT_EQ(result.result(), mirel::OK);
    EXPECT_EQ(result.error(), "");
    const QList<QVariantMap> actions = removals();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].value("removedItem").toString(), "payment");
    EXPECT_EQ(actions[0].value("index"), 2);
    // The core gave the bonus back; the records stay.
    EXPECT_DOUBLE_EQ(document->getBonusSum(), 0);
    EXPECT_EQ(paymentNames(), (QStringList{"Наличные", "Карта"}));
    EXPECT_EQ(lastCheck().payments_size(), 2);
}

// After a failed close the core is in context 8; leaving it (action 149)
// may change the receipt. Whatever is refused without a change comes
// first; once it has run, the answer says what the core holds and the
// receipt is mirrored before it.
TEST_F(RemoveItemTest, AfterAFailedCloseTheAnswerAndTheReceiptFollowTheCore)
{
    // Builds a BACK_TO_FORMING behaviour that changes the receipt the way leaving the close may:
    // it drops the first money record (all false) or every record (all true), clears the bonus and
    // switches to FORMING. Starting from Наличные and Карта, all false leaves Карта alone at index
    // 0.
    const auto givesBack = [this](bool all) {
        return [this, all] {
            QList<QSharedPointer<MoneyItem>> kept = document->getMoneyItems();
            // Every row starts from the fixture's two records, so there is always a first one to
            // drop.
            kept.removeFirst();
            document->setMoneyItems(all ? QList<QSharedPointer<MoneyItem>>() : kept);
            document->setBonusSum(0);
            Singleton<ContextManager>::getInstance()->changeContext(EContext::FORMING, false);
            return true;
        };
    };
    const std::string notFound = "Позиция не найдена в документе";
    struct Case
    {
        const char *name;
        std::function<void(SaleDocument &)> prepare;
        int type;
        int id;
        std::function<bool()> leave; // the core's action 149; empty: the stand-in's
        mirel::Result result;
        std::string error;
        int leaves; // runs of action 149
        QStringList payments;
        QVariant index; // of the payment removal passed on; invalid: none
    } cases[] = {
        {"every payment given back on leaving", nullptr, mirel::Check::PAYMENT, 1, givesBack(true), mirel::OK, "", 1,
         {}, {}},
        // "Карта" is the first record then.
        {"the payment moved on leaving", nullptr, mirel::Check::PAYMENT, 1, givesBack(false), mirel::OK, "", 1, {}, 0},
        {"back to payment with the payments kept", nullptr, mirel::Check::PAYMENT, 0, nullptr, mirel::OK, "", 1,
         {"Карта"}, 0},
        {"the bonus given back on leaving", [](SaleDocument &d) { d.setBonusSum(50); }, mirel::Check::PAYMENT, 2,
         givesBack(true), mirel::OK, "", 1, {}, {}},
        {"a card payment refused after leaving",
         [](SaleDocument &d) { d.getMoneyItems().at(1)->setValutOperation(10); }, mirel::Check::PAYMENT, 1, nullptr,
         mirel::ERROR, "Проведена оплата картой: чек нельзя изменить", 1, {"Наличные", "Карта"}, 1},
        {"the core refuses to leave", nullptr, mirel::Check::PAYMENT, 1, [] { return false; }, mirel::CANCELED, "", 1,
         {"Наличные", "Карта"}, {}},
        {"an unknown type", nullptr, 9, 1, givesBack(true), mirel::ERROR, "Позиция данного типа не поддерживается", 0,
         {"Наличные", "Карта"}, {}},
        {"an id that matches nothing", nullptr, mirel::Check::PAYMENT, 5, givesBack(true), mirel::ERROR, notFound, 0,
         {"Наличные", "Карта"}, {}},
        {"the bonus payment when there is none", nullptr, mirel::Check::PAYMENT, 2, givesBack(true), mirel::ERROR,
         notFound, 0, {"Наличные", "Карта"}, {}},
    };
    // Per row: a fresh fixture, an optional leaving behaviour, an optional change to the document,
    // then the stack FORMING with context 8 on top, which forces a leave before any removal.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        queue()->resetBehaviours();
        if (c.leave)
            queue()->setBehaviour(control::BACK_TO_FORMING, [&c](const control::Action &) { return c.leave(); });
        if (c.prepare)
            c.prepare(*document);
        Singleton<ContextManager>::getInstance()->setContextStack({EContext::FORMING, EContext::Code(8)});
        queue()->clearHistory();

        const mirel::RemoveItemResultRequest result = remove(c.type, c.id);
        EXPECT_EQ(result.result(), c.result);
        EXPECT_EQ(result.error(), c.error);
        // Unknown types and ids are refused before leaving, so they show 0 runs. Every other row
        // leaves exactly once.
        EXPECT_EQ(actionCount(control::BACK_TO_FORMING), c.leaves);
        EXPECT_EQ(paymentNames(), c.payments);
        const QList<QVariantMap> actions = removals();
        // A valid index means exactly one removal carrying it. An invalid one means the removal
        // was dropped, because the item was gone after leaving or because leaving was refused.
        if (c.index.isValid()) {
            ASSERT_EQ(actions.size(), 1);
            EXPECT_EQ(actions[0].value("index"), c.index);
        } else {
            EXPECT_TRUE(actions.isEmpty());
        }
        // Mirrored whenever the core left the close, before the answer.
        const bool left = c.leaves == 1 && c.result != mirel::CANCELED;
        EXPECT_EQ(frontEnd.calls("updateCheck").size(), left ? 1u : 0u);
        EXPECT_EQ(methods().back(), "removeItemResult");
        if (left) {
            EXPECT_EQ(lastCheck().payments_size(), c.payments.size());
        }
    }
    // The last row's leaving behaviour captures an element of cases, which ends with this test, so
    // it is removed here.
    queue()->resetBehaviours();
}

// Each outcome of action 125 gets exactly one removeItemResult. The three thrown kinds answer
// without updateCheck and log one line. A false return is still answered OK.
TEST_F(RemoveItemTest, FailuresOfTheCoreGetOneAnswerWithoutAMirror)
{
    struct Case
    {
        const char *name;
        std::function<bool()> behaviour;
        mirel::Result result;
        std::string error;
        const char *logLine;
    } cases[] = {
        {"a dialog cancelled by the front-end", [] { throw InactivityTimeout(QString("Вызов отменен")); return true; },
         mirel::CANCELED, "", "Сторнирование позиции отменено"},
        {"a failure of the core", [] { throw DocumentException(tr::Tr("undefined", "Нельзя сторнировать оплату"), true); return true; },
         mirel::ERROR, "Нельзя сторнировать оплату", "Ошибка сторнирования: Нельзя сторнировать оплату"},
        // Not one of the core's kinds: still answered.
        {"a driver's failure", [] { throw DriverException("Принтер не отвечает"); return true; },
         mirel::ERROR, "Принтер не отвечает", "Ошибка сторнирования: Принтер не отвечает"},
        // The owner's result is not looked at.
        {"an unsuccessful removal", [] { return false; }, mirel::OK, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.log.clear();
        // Installed afresh per row, replacing the previous row's behaviour for action 125.
        queue()->setBehaviour(control::EActionType(125), [&c](const control::Action &) { return c.behaviour(); });
        // Payment 0 exists in the fixture, so every row reaches the core's action.
        const mirel::RemoveItemResultRequest result = remove(mirel::Check::PAYMENT, 0);
        EXPECT_EQ(result.result(), c.result);
        EXPECT_EQ(result.error(), c.error);
        // The OK row writes no log line and may mirror, so its call list is not pinned.
        if (c.logLine) {
            EXPECT_EQ(methods(), std::vector<std::string>{"removeItemResult"});
            EXPECT_EQ(sandbox.log.count(c.logLine, "dravo-mirel"), 1);
        }
    }
}

} // namespace
