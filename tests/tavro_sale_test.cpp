// The simulated checkout's sale: what the add, bag, card and coupon actions
// put on the receipt and which events they raise, for each kind of input.
#include "tavro_sale_fixture.h"

#include <contextmanager.h>

#include <basicdialog.h>
#include <basicexception.h>
#include <bruttologic.h>
#include <config.h>
#include <couponlogic.h>
#include <dialog.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <saledocument.h>
#include <savetofilelogic.h>
#include <services.h>
#include <uncloseddocumentlogic.h>

#include <ostream>
#include <utility>

namespace {

using salefixture::SaleCoreTest;

// --- add by input (action 163) ---

struct AddCase
{
    // Printed by operator<< and used by the instantiation below as the test's name, so each name
    // must be unique and contain only letters, digits and underscores.
    const char *name;
    QString input;
    // Passed as the action's "source": 2 for the scanner, 1 for the keyboard. Goods 1004 shows the
    // difference: only a typed code asks for a quantity.
    int source;
    // Set with mode QUANT_ENTERED before the action, the way a quantity typed ahead of the goods
    // would be.
    QVariant entered;     // quantity in the modifiers before the action (mode 2); invalid: none
    // Installed as the reaction to event 29. An invalid value installs no reaction, so the prompt
    // goes unanswered and the add is refused with event 24.
    QVariant answer;      // quantity the listener sets on event 29; invalid: none
    // Used only when answer is valid. QUANT_SCALE stands for the scale's weight and QUANT_ENTERED
    // for a typed quantity.
    EQuantMode answerMode;
    // Compared with the whole recorded list, so an extra or reordered event fails the case.
    QList<int> codes;     // the events raised, in order
    // Also decides whether the action must return true and whether the receipt must end up open.
    double quantity;      // of the added position; 0: nothing is added
    // Compared with the position's getBquantMode(); not checked when nothing is added.
    int quantMode;
    // Checked both as the position's sum and as the receipt's total, since the receipt holds only
    // this position.
    double sum;

    // Makes gtest print the case's name instead of a dump of its bytes when a case fails.
    friend std::ostream &operator<<(std::ostream &out, const AddCase &c) { return out << c.name; }
};

const AddCase kAddCases[] = {
    {"KnownBarcode", "4600000000011", 2, {}, {}, QUANT_NONE, {18}, 1, QUANT_DEFAULT, 45.50},
    {"SecondBarcodeOfTheCard", "4600000000028", 2, {}, {}, QUANT_NONE, {18}, 1, QUANT_DEFAULT, 45.50},
    {"GoodsCodeTyped", "1001", 1, {}, {}, QUANT_NONE, {18}, 1, QUANT_DEFAULT, 45.50},
    {"UnknownBarcode", "4600000009999", 2, {}, {}, QUANT_NONE, {19}, 0, 0, 0},
    {"EnteredQuantity", "4600000000011", 2, 2, {}, QUANT_NONE, {18}, 2, QUANT_ENTERED, 91.00},
    {"EnteredUpperLimit", "4600000000011", 2, 100, {}, QUANT_NONE, {18}, 100, QUANT_ENTERED, 4550.00},
    {"EnteredZero", "4600000000011", 2, 0, {}, QUANT_NONE, {24}, 0, 0, 0},
    {"EnteredNegative", "4600000000011", 2, -1, {}, QUANT_NONE, {24}, 0, 0, 0},
    {"EnteredAboveLimit", "4600000000011", 2, 101, {}, QUANT_NONE, {24}, 0, 0, 0},
    {"EnteredBelowLimit", "4600000000011", 2, 0.0005, {}, QUANT_NONE, {24}, 0, 0, 0},
    {"AskQuantityAnswered", "4600000000035", 2, {}, 3.0, QUANT_ENTERED, {29, 18}, 3, QUANT_ENTERED, 36.90},
    {"AskQuantityUnanswered", "4600000000035", 2, {}, {}, QUANT_NONE, {29, 24}, 0, 0, 0},
    // a quantity entered before the goods stands (the listener leaves it)
    {"AskQuantityEnteredBefore", "4600000000035", 2, 4, {}, QUANT_NONE, {29, 18}, 4, QUANT_ENTERED, 49.20},
    {"AskQuantityAnsweredZero", "4600000000035", 2, {}, 0.0, QUANT_ENTERED, {29, 24}, 0, 0, 0},
    {"WeighedFromScale", "2000000000428", 2, {}, 0.5, QUANT_SCALE, {29, 18}, 0.5, QUANT_SCALE, 44.95},
    {"WeighedZeroWeight", "2000000000428", 2, {}, 0.0, QUANT_SCALE, {29, 24}, 0, 0, 0},
    {"WeighedUnanswered", "2000000000428", 2, {}, {}, QUANT_NONE, {29, 24}, 0, 0, 0},
    // prefix 21, goods 00042, 1234 g; 89.90 x 1.234 = 110.9366
    {"WeightBarcode", "2100042012345", 2, {}, {}, QUANT_NONE, {29, 18}, 1.234, QUANT_BARCODE, 110.94},
    {"WeightBarcodeSecondPrefix", "2200042005009", 2, {}, {}, QUANT_NONE, {29, 18}, 0.5, QUANT_BARCODE, 44.95},
    {"WeightBarcodeOfNoWeight", "2100042000000", 2, {}, {}, QUANT_NONE, {29, 24}, 0, 0, 0},
    {"WeightBarcodeOfUnknownGoods", "2199999012344", 2, {}, {}, QUANT_NONE, {19}, 0, 0, 0},
    {"TypedCodeAsksQuantity", "4600000000059", 1, {}, {}, QUANT_NONE, {200}, 0, 0, 0},
    {"ScannedCodeDoesNotAsk", "4600000000059", 2, {}, {}, QUANT_NONE, {18}, 1, QUANT_DEFAULT, 20.00},
    {"TypedCodeWithQuantitySet", "4600000000059", 1, 2, {}, QUANT_NONE, {18}, 2, QUANT_ENTERED, 40.00},
};

// Each AddCase runs in a fresh fixture, so every case starts from an empty session with only its
// own events recorded.
class AddByInputTest : public SaleCoreTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddByInputTest, RaisesItsEventsAndAddsWhatItShould)
{
    const AddCase &c = GetParam();
    // A quantity entered before the goods. For goods 1002, which asks for its quantity, the
    // listener leaves it as it is, so the ask is answered by this quantity.
    if (c.entered.isValid())
        modifiers()->setQuantity(c.entered, QUANT_ENTERED);
    if (c.answer.isValid())
        answerQuantity(c.answer, c.answerMode);

    // A single action 163 built as the bridge builds it. The whole outcome is read afterwards from
    // the listener, the modifiers and the session's document.
    const bool ok = add(c.input, c.source);

    // Events from this add only, because the fixture registers the listener fresh in SetUp.
    EXPECT_EQ(listener.codes(), c.codes);
    // The action's result is true exactly when a position was put on the receipt, whether the
    // refusal came from an unknown code, a bad quantity or an unanswered prompt.
    EXPECT_EQ(ok, c.quantity > 0);
    // Whatever the outcome, the entered or answered quantity must not carry over to the next
    // goods.
    EXPECT_FALSE(modifiers()->isSetQuantity());
    const auto positions = document()->getGoodsItems();
    // A refused add must neither leave a position nor open the receipt, even though the goods may
    // have been found.
    if (c.quantity == 0) {
        EXPECT_TRUE(positions.isEmpty());
        EXPECT_FALSE(document()->isOpen());
    } else {
        // ASSERT stops the case here, so at(0) below is never reached on an empty list.
        ASSERT_EQ(positions.size(), 1);
        EXPECT_TRUE(document()->isOpen());
        EXPECT_DOUBLE_EQ(positions.at(0)->getQuantity(), c.quantity);
        EXPECT_EQ(positions.at(0)->getBquantMode(), c.quantMode);
        EXPECT_DOUBLE_EQ(positions.at(0)->getSumb(), c.sum);
        // One position, so the receipt's total equals its sum. For the weight barcode it is
        // 110.94, the rounded 110.9366.
        EXPECT_DOUBLE_EQ(document()->getTotal(), c.sum);
        // The position carried by the last event 18 is the same shared object that is on the
        // receipt, not a copy.
        EXPECT_EQ(listener.last(18).value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>(),
                  positions.at(0));
    }
    // Every refusal in the table is addressed to the customer and carries a non-empty Russian
    // text.
    if (c.codes.contains(24)) {
        const Event error = listener.last(24);
        EXPECT_TRUE(error.value(QStringLiteral("forCustomer")).toBool());
        EXPECT_FALSE(error.value(QStringLiteral("text")).value<tr::Tr>().ru().isEmpty());
    }
}

// The name generator turns each case's name into the test's suffix, for instance
// Inputs/AddByInputTest.RaisesItsEventsAndAddsWhatItShould/KnownBarcode.
INSTANTIATE_TEST_SUITE_P(Inputs, AddByInputTest, ::testing::ValuesIn(kAddCases),
                         [](const ::testing::TestParamInfo<AddCase> &info) { return std::string(info.param.name); });

// Goes through the weight barcode, so the position must carry the apple's card: name, price, unit
// and code 42.
TEST_F(SaleCoreTest, PositionCarriesTheGoodsCard)
{
    ASSERT_TRUE(add(QStringLiteral("2100042012345")));

    const QSharedPointer<TGoodsItem> item = document()->getGoodsItems().value(0);
    // Checks both the item and its card together, so the dereferences below cannot act on null.
    ASSERT_TRUE(item && item->getTmc());
    EXPECT_EQ(item->getName(), QStringLiteral("Яблоки"));
    EXPECT_EQ(item->getBcode(), QStringLiteral("2000000000428")); // the goods' barcode, not the weight barcode
    EXPECT_DOUBLE_EQ(item->getPrice(), 89.90);
    EXPECT_EQ(item->getTmcUnit().getName(), QStringLiteral("кг"));
    // The kilogram unit is fractional, which is what lets a quantity such as 1.234 stand on the
    // position.
    EXPECT_TRUE(item->getTmcUnit().isFractional());
    EXPECT_EQ(item->getTmc()->getCode(), QStringLiteral("42"));
    // The card of weighed goods 42 reports quantity option 64 set. The next test checks option 32
    // on the card of goods 1002, which asks for its quantity.
    EXPECT_TRUE(item->getTmc()->isSetQuantityOption(64));
}

// Two unknown inputs, one scanned and one typed. Both raise event 19, and the event's "bycode"
// tells them apart.
TEST_F(SaleCoreTest, UnknownGoodsEventNamesTheCodeAndHowItCame)
{
    // The results are ignored: only the events matter here.
    add(QStringLiteral("4600000009999"), 2);
    add(QStringLiteral("777"), 1);

    ASSERT_EQ(listener.codes(), (QList<int>{19, 19}));
    const Event scanned = listener.events.at(0);
    EXPECT_EQ(scanned.value(QStringLiteral("barcode")).toString(), QStringLiteral("4600000009999"));
    EXPECT_FALSE(scanned.value(QStringLiteral("bycode")).toBool());
    const tr::Tr text = scanned.value(QStringLiteral("text")).value<tr::Tr>();
    EXPECT_EQ(text.id(), QStringLiteral("tmcInfoBarcodeNotFound"));
    // The Russian text embeds the scanned barcode in quotes.
    EXPECT_EQ(text.ru(), QStringLiteral("Товар со штрих-кодом '4600000009999' не найден"));
    EXPECT_TRUE(listener.events.at(1).value(QStringLiteral("bycode")).toBool());
}

TEST_F(SaleCoreTest, QuantityEventHoldsTheItemBeforeItIsOnTheReceipt)
{
    // Filled from inside the event 29 reaction. positionsMeanwhile starts at -1 so that a reaction
    // which never ran cannot pass as 0.
    QSharedPointer<TGoodsItem> asked;
    int positionsMeanwhile = -1;
    listener.on.insert(29, [&](const Event &event) {
        asked = event.value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>();
        // Counted while the prompt is still open. Zero shows the item is not yet on the receipt
        // when event 29 is raised.
        positionsMeanwhile = document()->getGoodsItems().size();
        // Answers the prompt with 6, so the same item must come out of the add with quantity 6.
        modifiers()->setQuantity(6.0, QUANT_ENTERED);
    });

    ASSERT_TRUE(add(QStringLiteral("4600000000035")));

    ASSERT_TRUE(asked && asked->getTmc());
    EXPECT_EQ(positionsMeanwhile, 0);
    EXPECT_EQ(asked->getName(), QStringLiteral("Яйца"));
    EXPECT_EQ(asked->getBcode(), QStringLiteral("4600000000035"));
    EXPECT_TRUE(asked->getTmc()->isSetQuantityOption(32));
    // The item shown during the prompt is the very object that ends up on the receipt.
    EXPECT_EQ(document()->getGoodsItems().value(0), asked);
    EXPECT_DOUBLE_EQ(asked->getQuantity(), 6);
}

// Typed goods 1004 raise event 200 instead of adding. The reaction sets the quantity 4 and runs
// the add again from inside the listener, so that nested add raises 18 before the outer add
// returns.
TEST_F(SaleCoreTest, ManualQuantityIsAskedOnceAndTheRerunAdds)
{
    // As the bridge does: set the quantity, then run the add again itself.
    listener.on.insert(200, [](const Event &event) {
        modifiers()->setQuantity(4.0, QUANT_ENTERED);
        // Re-runs the add with the barcode and source the event carries, which is why 354 and 355
        // check those two values.
        add(event.value(QStringLiteral("barcode")).toString(), event.value(QStringLiteral("source")).toInt());
    });

    const bool ok = add(QStringLiteral("4600000000059"), 1);

    // The outer add returns false even though the nested add put the position on the receipt.
    EXPECT_FALSE(ok); // the typed add itself ends without a position
    EXPECT_EQ(listener.codes(), (QList<int>{200, 18}));
    EXPECT_EQ(listener.events.at(0).value(QStringLiteral("barcode")).toString(), QStringLiteral("4600000000059"));
    EXPECT_EQ(listener.events.at(0).value(QStringLiteral("source")).toInt(), 1);
    ASSERT_EQ(document()->getGoodsItems().size(), 1);
    EXPECT_DOUBLE_EQ(document()->getGoodsItems().at(0)->getQuantity(), 4);
    // Cleared after the nested add used it, and the outer add leaves nothing set either.
    EXPECT_FALSE(modifiers()->isSetQuantity());
}

// Three adds number 1, 2 and 3. Dropping number 3 and adding again gives 4, not 3, so numbering
// does not follow the list's size or its last element.
TEST_F(SaleCoreTest, PositionNumbersAreNeverReused)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    auto positions = document()->getGoodsItems();
    positions.removeLast();
    // Replaces the receipt's list directly, bypassing any action, to simulate a removed position.
    document()->setGoodsItems(positions);

    ASSERT_TRUE(add(QStringLiteral("4600000000011")));

    QList<int> numbers;
    for (const auto &item : document()->getGoodsItems())
        numbers.append(item->getPosnum());
    EXPECT_EQ(numbers, (QList<int>{1, 2, 4}));
}

// A receipt started by newDocument() before the first add must be reused rather than replaced. The
// total 45.50 + 36.90 covers bread plus 3 × 12.30 eggs.
TEST_F(SaleCoreTest, ReceiptIsOpenedWhenNeededAndTotalled)
{
    // The receipt that whoever adds has just started is the one used.
    Singleton<DocumentFacade>::getInstance()->newDocument();
    const QSharedPointer<AbstractDocument> started = document();

    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    // Entered ahead of goods 1002, which asks for its quantity, so the listener has nothing to
    // answer.
    modifiers()->setQuantity(3, QUANT_ENTERED);
    ASSERT_TRUE(add(QStringLiteral("4600000000035")));

    EXPECT_EQ(document(), started);
    EXPECT_EQ(document()->getStatus(), EDocument::OPEN);
    EXPECT_DOUBLE_EQ(document()->getTotal(), 45.50 + 36.90);

    // A finished receipt is never added to: a new one is started.
    document()->setStatus(EDocument::CLOSED);
    // With the status set to CLOSED, the add starts a new SaleDocument holding only this bread, so
    // the total is 45.50 again.
    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    EXPECT_NE(document(), started);
    EXPECT_TRUE(qSharedPointerDynamicCast<SaleDocument>(document()));
    EXPECT_EQ(document()->getGoodsItems().size(), 1);
    EXPECT_DOUBLE_EQ(document()->getTotal(), 45.50);
}

TEST_F(SaleCoreTest, ReceiptIsFormedInTheFormingContextUntilCancelled)
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // Starts from the main menu so that the stack before the first add is a known base to compare
    // with.
    contexts->changeContext(EContext::MAIN_MENU, true);
    const QList<EContext::Code> before = contexts->contextStack();

    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    // The first add pushes FORMING exactly once on top of the stack.
    EXPECT_EQ(contexts->contextStack(), before + QList<EContext::Code>{EContext::FORMING});
    ASSERT_TRUE(add(QStringLiteral("4600000000011"))); // still the same receipt: entered once
    // A second add on an open receipt does not push FORMING again.
    EXPECT_EQ(contexts->contextStack(), before + QList<EContext::Code>{EContext::FORMING});

    // Action 126 moves to PAYMENT and action 149 returns to FORMING. Action 124 with notAskConfirm
    // then cancels the receipt and pops back to the starting stack.
    ASSERT_TRUE(queue()->exec(control::Action(126)));
    EXPECT_EQ(contexts->currentContext(), EContext::PAYMENT);
    ASSERT_TRUE(queue()->exec(control::Action(149)));
    EXPECT_EQ(contexts->currentContext(), EContext::FORMING);
    ASSERT_TRUE(queue()->exec(control::Action(124, {{QStringLiteral("notAskConfirm"), true}})));
    EXPECT_FALSE(document()->isOpen());
    EXPECT_EQ(contexts->contextStack(), before);
}

// --- the modifiers and the receipt on every way out ---

TEST_F(SaleCoreTest, ModifiersAreClearedHoweverTheActionEnds)
{
    // Builds a callable that runs one action through the queue. type and arguments are captured by
    // value, so each case keeps its own copy.
    const auto action = [](int type, const QVariantMap &arguments) {
        return [=] { return queue()->exec(control::Action(type, arguments)); };
    };
    const struct
    {
        const char *name;
        std::function<bool()> run;
    } cases[] = {
        {"Added", [] { return add(QStringLiteral("4600000000011")); }},
        {"UnknownGoods", [] { return add(QStringLiteral("0")); }},
        {"QuantityRefused", [] { return add(QStringLiteral("2100042000000")); }},
        {"ManualQuantityAsked", [] { return add(QStringLiteral("4600000000059"), 1); }},
        {"Bag", action(30, {{QStringLiteral("data"), QStringLiteral("2900000000009")}, {QStringLiteral("quantity"), 2}})},
        {"UnknownCard", action(16, {{QStringLiteral("cardNumber"), QStringLiteral("1")}, {QStringLiteral("cardNumberType"), 0}})},
        {"KnownCard", action(16, {{QStringLiteral("cardNumber"), QStringLiteral("7770001")}, {QStringLiteral("cardNumberType"), 0}})},
        {"UnknownCoupon", action(37, {{QStringLiteral("data"), QStringLiteral("NONE")}})},
    };
    // The cases share one session without a reset between them. Only the modifiers are checked
    // after each case, so earlier positions on the receipt do not matter.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both a quantity and a marking code are set before every case, so each way out must clear
        // both.
        modifiers()->setQuantity(2.5, QUANT_BARCODE);
        modifiers()->setMarkingCode(QStringLiteral("010460000000001121abc"));
        // The result is ignored: success and refusal alike must leave the modifiers empty.
        c.run();
        EXPECT_FALSE(modifiers()->isSetQuantity());
        EXPECT_FALSE(modifiers()->isSetMarkedGoodsDataMatrix());
    }
}

TEST_F(SaleCoreTest, ListenerThrowingBeforeTheAddLeavesNothingBehind)
{
    // Sets a quantity and then throws from the prompt, before the item is on the receipt.
    listener.on.insert(29, [](const Event &) {
        modifiers()->setQuantity(3.0, QUANT_ENTERED);
        throw CanceledByUser(tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем")));
    });

    // The exception propagates out of queue()->exec, and the quantity set inside the reaction must
    // still be cleared.
    EXPECT_THROW(add(QStringLiteral("4600000000035")), CanceledByUser);

    EXPECT_FALSE(modifiers()->isSetQuantity());
    EXPECT_TRUE(document()->getGoodsItems().isEmpty());
    // The receipt was not opened by an add that never got past its prompt.
    EXPECT_FALSE(document()->isOpen());
}

// A listener that fails on the added position (the customer cancelled the
// discount scan) takes it off again: the receipt is as before the add.
TEST_F(SaleCoreTest, ListenerThrowingAfterTheAddTakesThePositionBack)
{
    // The bread takes number 1. The cancelled bun then takes number 2, so the bun added at 482
    // must get 3.
    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    const double total = document()->getTotal();
    // Throws on event 18, after the position is added, so the add has to take it back off.
    listener.on.insert(18, [](const Event &) { throw InactivityTimeout(QStringLiteral("Вызов отменен")); });
    // Entered before the bun, so the bun is added without the prompt for typed goods.
    modifiers()->setQuantity(2, QUANT_ENTERED);

    EXPECT_THROW(add(QStringLiteral("4600000000059")), InactivityTimeout);

    EXPECT_FALSE(modifiers()->isSetQuantity());
    ASSERT_EQ(document()->getGoodsItems().size(), 1);
    EXPECT_EQ(document()->getGoodsItems().at(0)->getName(), QStringLiteral("Хлеб"));
    EXPECT_DOUBLE_EQ(document()->getTotal(), total);
    // The current position goes back to the bread, the last one still on the receipt.
    EXPECT_EQ(document()->getCurrentPosition(), document()->getGoodsItems().at(0));
    listener.on.clear();
    ASSERT_TRUE(add(QStringLiteral("4600000000059")));
    EXPECT_EQ(document()->getGoodsItems().at(1)->getPosnum(), 3) << "numbers are never reused";
}

// The same cancelled add from each state the checkout may be in before it.
// Where the add itself opened the receipt, it leaves none open: not as the
// current document, not in the forming context, and not on disk for a
// restart to take up again as an empty receipt.
struct CancelledAddCase
{
    const char *name;
    // newDocument() is called before any add, so the session already holds a blank, unopened
    // receipt.
    bool blankStarted; // a blank receipt is started first, as the bridge does before it adds
    // Bread is added this many times before the cancelled add. More than 0 means a receipt is
    // already open and stays open afterwards.
    int positions;     // added before the cancelled add; 0: no receipt is open

    friend std::ostream &operator<<(std::ostream &out, const CancelledAddCase &c) { return out << c.name; }
};

// Covers no receipt, a blank receipt and an open receipt.
const CancelledAddCase kCancelledAddCases[] = {
    // the session's document is not a receipt: the add starts a new one
    {"NoReceipt", false, 0},
    {"BlankReceiptStarted", true, 0},
    {"ReceiptOpen", false, 1},
};

class CancelledAddTest : public SaleCoreTest, public ::testing::WithParamInterface<CancelledAddCase>
{
};

TEST_P(CancelledAddTest, LeavesTheReceiptAndTheFormingContextAsBefore)
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // Starts from the main menu so the forming context's push and pop can be compared against a
    // known stack.
    contexts->changeContext(EContext::MAIN_MENU, true);
    if (GetParam().blankStarted)
        Singleton<DocumentFacade>::getInstance()->newDocument();
    const int positions = GetParam().positions;
    for (int i = 0; i < positions; ++i)
        ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    const bool open = positions > 0;
    // Kept so that 532 can check that the cancelled add leaves this same document as the session's
    // document.
    const QSharedPointer<AbstractDocument> receipt = document();
    ASSERT_EQ(receipt->isOpen(), open);
    const QList<EContext::Code> stack = contexts->contextStack();
    // The listener has the receipt kept on disk as it sees it, with the new
    // position, before the customer cancels.
    listener.on.insert(18, [](const Event &) {
        // Saves the document, with the new position on it, to disk before the throw. The cancelled
        // add must then undo what was stored, not only what is in memory.
        MockFactory<SaveToFileLogic>::creator()->save(document(), QString());
        throw InactivityTimeout(QStringLiteral("Вызов отменен"));
    });

    EXPECT_THROW(add(QStringLiteral("4600000000059")), InactivityTimeout);

    // Compared by raw pointer: the session's document must be the one from before, not a
    // replacement.
    EXPECT_EQ(document().data(), receipt.data());
    EXPECT_EQ(document()->isOpen(), open);
    EXPECT_EQ(document()->getGoodsItems().size(), positions);
    EXPECT_EQ(contexts->contextStack(), stack);
    // What a restart would take up again.
    const QSharedPointer<AbstractDocument> stored = UnclosedDocumentLogic::load();
    EXPECT_EQ(bool(stored), open);
    if (stored) {
        EXPECT_EQ(stored->getGoodsItems().size(), positions);
    }

    // The next add goes on from there: it opens the receipt (and enters
    // forming) only when none is open.
    listener.on.clear();
    ASSERT_TRUE(add(QStringLiteral("4600000000059")));
    EXPECT_TRUE(document()->isOpen());
    EXPECT_EQ(document()->getGoodsItems().size(), positions + 1);
    // Only the case without an open receipt pushes FORMING, because only there does this add open
    // the receipt.
    EXPECT_EQ(contexts->contextStack(), open ? stack : stack + QList<EContext::Code>{EContext::FORMING});
}

INSTANTIATE_TEST_SUITE_P(StartingStates, CancelledAddTest, ::testing::ValuesIn(kCancelledAddCases),
                         [](const ::testing::TestParamInfo<CancelledAddCase> &info) {
                             return std::string(info.param.name);
                         });

// While the listener's dialog on an added position waits, the checkout goes
// on: another add puts goods on the receipt that the first add opened, or
// the receipt is cancelled and another add opens a new one with goods. The
// first add's cancellation takes only its own position off; the receipt with
// the other goods stays open and current, in forming and on disk, and the
// next add goes on it.
struct MeanwhileCase
{
    const char *name;
    // When true, action 124 cancels the first add's receipt from inside its event 18, so the
    // nested add must open a fresh one.
    bool cancelFirst; // the first add's receipt is cancelled before the other add

    friend std::ostream &operator<<(std::ostream &out, const MeanwhileCase &c) { return out << c.name; }
};

const MeanwhileCase kMeanwhileCases[] = {
    {"OtherGoodsOnTheSameReceipt", false},
    {"NewReceiptAfterACancel", true},
};

class CancelledAddMeanwhileTest : public SaleCoreTest, public ::testing::WithParamInterface<MeanwhileCase>
{
};

// The event 18 reaction runs a nested bread add while the bun's own add is still in progress, then
// throws to cancel the bun.
TEST_P(CancelledAddMeanwhileTest, LeavesOpenTheReceiptThatOtherGoodsWentOn)
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    contexts->changeContext(EContext::MAIN_MENU, true);
    const QList<EContext::Code> stack = contexts->contextStack();
    QSharedPointer<AbstractDocument> first;
    bool waiting = true;
    listener.on.insert(18, [&](const Event &) {
        // std::exchange returns true only on the first call. The nested add's own event 18
        // therefore returns at once instead of recursing.
        if (!std::exchange(waiting, false))
            return;
        // The receipt the bun went on, taken before any cancel.
        first = document();
        if (GetParam().cancelFirst) {
            ASSERT_TRUE(queue()->exec(control::Action(124, {{QStringLiteral("notAskConfirm"), true}})));
        }
        // The nested bread add sees the receipt as it is at this point, which is the bun's receipt
        // or, after the cancel, a new one.
        ASSERT_TRUE(add(QStringLiteral("4600000000011")));
        throw InactivityTimeout(QStringLiteral("Вызов отменен"));
    });

    // The bun's add is the outer one, and its cancellation must remove only the bun.
    EXPECT_THROW(add(QStringLiteral("4600000000059")), InactivityTimeout);

    const QSharedPointer<AbstractDocument> receipt = document();
    ASSERT_TRUE(first);
    // The surviving receipt is the first one only when it was not cancelled, and it is a new one
    // otherwise.
    EXPECT_EQ(receipt.data() == first.data(), !GetParam().cancelFirst);
    // A receipt cancelled by action 124 must stay closed after the bun is taken back.
    EXPECT_EQ(first->isOpen(), !GetParam().cancelFirst) << "a cancelled receipt open again";
    EXPECT_TRUE(receipt->isOpen());
    ASSERT_EQ(receipt->getGoodsItems().size(), 1);
    EXPECT_EQ(receipt->getGoodsItems().at(0)->getName(), QStringLiteral("Хлеб"));
    // FORMING is on the stack exactly once on top of the main menu's stack, whichever receipt
    // survived.
    EXPECT_EQ(contexts->contextStack(), stack + QList<EContext::Code>{EContext::FORMING});
    const QSharedPointer<AbstractDocument> stored = UnclosedDocumentLogic::load();
    // The disk copy holds only the bread: the bun saved earlier must not come back on restart.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getGoodsItems().size(), 1);

    listener.on.clear();
    // The next add goes on the surviving receipt, which brings it to two positions.
    ASSERT_TRUE(add(QStringLiteral("4600000000059")));
    EXPECT_EQ(document().data(), receipt.data());
    EXPECT_EQ(receipt->getGoodsItems().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, CancelledAddMeanwhileTest, ::testing::ValuesIn(kMeanwhileCases),
                         [](const ::testing::TestParamInfo<MeanwhileCase> &info) {
                             return std::string(info.param.name);
                         });

// --- weighed goods in a tare ---

TEST_F(SaleCoreTest, ChosenTareComesOffTheWeightInsideTheAddOrAfterIt)
{
    // 1 kg of apples at 89.90 in the 0.2 kg tray, the only tare of catalogue 900.
    listener.on.insert(133, [](const Event &) {
        // Answers the tare choice of event 133 with index 0, the 0.2 kg tray (goods 901), which is
        // the only goods in catalogue 900.
        core::BasicDialog::Result tray;
        tray.setData(0);
        Dialog::answer(tray);
    });
    // Runs both orders: tare applied during the weight prompt, and tare applied to the position
    // after the add. Both must give the same net weight and sum.
    for (bool insideTheAdd : {true, false}) {
        SCOPED_TRACE(insideTheAdd ? "inside the add" : "after the add");
        // The same action is applied in both branches, so only the moment of applying it differs.
        control::Action tare;
        tare.insert(QStringLiteral("taracatalog"), 900);
        tare.insert(QStringLiteral("addTaraPosition"), insideTheAdd);
        tare.insert(QStringLiteral("viewForCustomer"), true);
        // As the weight prompt does: the scale's weight applied to the item,
        // then, when so set, the tare for the item being added.
        listener.on.insert(29, [&tare, insideTheAdd](const Event &event) {
            const auto item = event.value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>();
            modifiers()->setQuantity(1.0, QUANT_SCALE);
            // Applies the scale weight to the item right away, so the tare is taken off 1 kg
            // rather than off an empty quantity.
            MockFactory<PositionLogic>::creator()->applyModifiers(item);
            if (insideTheAdd) {
                EXPECT_TRUE(BruttoLogic().processAction(tare, item));
            }
        });

        ASSERT_TRUE(add(QStringLiteral("2000000000428")));
        const QSharedPointer<TGoodsItem> item = document()->getGoodsItems().last();
        if (!insideTheAdd) {
            EXPECT_TRUE(BruttoLogic().processAction(tare, item));
        }

        // 1 kg minus the 0.2 kg tray is 0.8 kg, and 0.8 × 89.90 = 71.92.
        EXPECT_DOUBLE_EQ(item->getQuantity(), 0.8);
        EXPECT_DOUBLE_EQ(item->getSumb(), 71.92);
        EXPECT_FALSE(modifiers()->isSetQuantity()); // nothing is left for the next goods
    }
    // Both loop iterations add to one receipt: 2 × 71.92 = 143.84.
    EXPECT_DOUBLE_EQ(document()->getTotal(), 143.84);
}

// --- marked goods ---

// Marks of goods 50 (by its first and its second barcode) and 51.
const char kPieceMark[] = "0104600000000066215Xk!qz\x1d" "91EE06";
// The same mark as the piece goods' mark except for the barcode it carries, which is goods 50's
// second barcode.
const char kSecondBarcodeMark[] = "0104600000000073215Xk!qz\x1d" "91EE06";
const char kWeighedMark[] = "0104600000000080217Yp#rs\x1d" "91EE06";

class MarkedGoodsTest : public SaleCoreTest
{
protected:
    // Read each time event 81 is raised. Each case sets it before the add, so no answer is left
    // over from an earlier case.
    QVariant scanAnswer; // what every mark scan is answered with

    void SetUp() override
    {
        SaleCoreTest::SetUp();
        // Answers the mark scan dialog with scanAnswer as both data and raw data, so an empty or
        // invalid answer reaches the scan as it is.
        listener.on.insert(81, [this](const Event &) {
            core::BasicDialog::Result result;
            result.setData(scanAnswer);
            result.setRawData(scanAnswer.toString());
            Dialog::answer(result);
        });
        // The weighed goods' prompt as the bridge makes it: the mark unless
        // one is given (only a code the scan accepted becomes it), then the
        // weight.
        listener.on.insert(29, [](const Event &event) {
            const auto item = event.value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>();
            // Scans only when no mark was set before the add, so a given mark means event 81 is
            // never raised.
            if (!modifiers()->isSetMarkedGoodsDataMatrix()) {
                ScanBarcodeParams params;
                params.mark = true;
                // Read from the config on each prompt, so the value the case sets at 752 applies
                // right away.
                params.continueWithoutMark =
                    Singleton<Config>::getInstance()->getBool(QStringLiteral("MarkedGoods:addWithoutScanMark"));
                // Pads the goods' barcode to 14 digits with leading zeros, for example
                // 4600000000080 becomes 04600000000080.
                params.texts.insert(QStringLiteral("barcode"), item->getBcode().rightJustified(14, QLatin1Char('0')));
                const core::BasicDialog::Result result = MockFactory<Dialog>::creator()->scanBarcode(params);
                // Turns a declined scan into CanceledByUser, which the case loop catches to record
                // the Cancelled outcome.
                if (result.canceled())
                    throw CanceledByUser(tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем")));
                // Only an accepted, non-empty scan becomes the marking code. A refused or empty
                // code leaves none, so the add goes on without a mark.
                if (result.getScanResult() == EScanResult::ACCEPTED && !result.getData().toString().isEmpty())
                    modifiers()->setMarkingCode(result.getRawData());
            }
            // Every weighed goods here is 0.5 kg from the scale, set after any mark.
            modifiers()->setQuantity(0.5, QUANT_SCALE);
        });
    }
};

TEST_F(MarkedGoodsTest, MarkIsCheckedTheSameWayPieceOrWeighed)
{
    // Declined has no case in markText and, like None, maps to an invalid QVariant. The table
    // expects the declined answer to end in CanceledByUser.
    enum Mark { None, Own, Other, Empty, WithoutMark, Declined };
    enum Outcome { Added, Refused, Cancelled };
    struct Case
    {
        const char *name;
        Mark given;  // in the modifiers before the add: no scan then
        Mark answer; // to the scan
        // Written to the config before every case, because the session is not reset between cases.
        bool withoutMarkAllowed; // "MarkedGoods:addWithoutScanMark"
        Outcome outcome;
    } cases[] = {
        {"the goods' mark", None, Own, false, Added},
        {"another goods' mark", None, Other, false, Refused},
        {"an empty answer", None, Empty, false, Refused},
        {"without a mark where that is not allowed", None, WithoutMark, false, Refused},
        {"without a mark where that is allowed", None, WithoutMark, true, Added},
        {"an empty answer where going without is allowed", None, Empty, true, Added},
        // A code the scan refused is no mark: where the goods may go without
        // one, they go without.
        {"another goods' mark where going without is allowed", None, Other, true, Added},
        {"declined", None, Declined, false, Cancelled},
        {"the goods' mark given before", Own, None, false, Added},
        {"another goods' mark given before", Other, None, true, Refused},
    };
    const struct
    {
        const char *name;
        QString barcode;
        QString own, other;
    } kinds[] = {
        {"by the piece", QStringLiteral("4600000000066"), kPieceMark, kWeighedMark},
        {"weighed", QStringLiteral("4600000000080"), kWeighedMark, kPieceMark},
    };
    // All cases run on one receipt, so growth is checked against the count before each add rather
    // than against zero.
    for (const Case &c : cases) {
        for (const auto &kind : kinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            const auto markText = [&kind](Mark mark) -> QVariant {
                switch (mark) {
                case Own: return kind.own;
                case Other: return kind.other;
                case Empty: return QString();
                case WithoutMark: return QStringLiteral("withoutMark");
                default: return QVariant();
                }
            };
            Singleton<Config>::getInstance()->setValue(QStringLiteral("MarkedGoods:addWithoutScanMark"),
                                                       c.withoutMarkAllowed);
            // Cleared so that the counts of events 81 and 24 refer to this add only.
            listener.events.clear();
            if (c.given != None)
                modifiers()->setMarkingCode(markText(c.given).toString());
            scanAnswer = markText(c.answer);
            const int before = document()->getGoodsItems().size();

            bool cancelled = false;
            try {
                add(kind.barcode);
            } catch (const CanceledByUser &) {
                cancelled = true;
            }

            // The scan is raised exactly once when no mark was given and never when one was given.
            EXPECT_EQ(listener.codes().count(81), c.given == None ? 1 : 0);
            EXPECT_EQ(cancelled, c.outcome == Cancelled);
            EXPECT_EQ(document()->getGoodsItems().size(), before + (c.outcome == Added ? 1 : 0));
            // Event 24 is raised only for a refusal, and its text must be the wrong-mark message
            // checked just below.
            EXPECT_EQ(listener.codes().contains(24), c.outcome == Refused);
            if (c.outcome == Refused) {
                const tr::Tr text = listener.last(24).value(QStringLiteral("text")).value<tr::Tr>();
                EXPECT_EQ(text.id(), QStringLiteral("markingCodeNotForGoods"));
                EXPECT_EQ(text.ru(), QStringLiteral("Код маркировки не подходит к товару"));
            }
            // Whatever the outcome, no mark is left for the next goods.
            EXPECT_FALSE(modifiers()->isSetMarkedGoodsDataMatrix());
        }
    }
}

TEST_F(MarkedGoodsTest, MarkScannedAsTheGoodsIsTheirMark)
{
    // The mark stands for the goods' second barcode: nothing is asked.
    ASSERT_TRUE(add(kSecondBarcodeMark));
    EXPECT_EQ(listener.codes(), QList<int>{18});
    // The position takes the barcode found inside the mark, the card's second one.
    EXPECT_EQ(document()->getGoodsItems().value(0)->getBcode(), QStringLiteral("4600000000073"));
}

// --- bag (action 30 through PositionLogic) ---

TEST_F(SaleCoreTest, BagIsAddedWithItsQuantity)
{
    const struct
    {
        const char *name;
        QString data;
        int quantity;
        QList<int> codes;
        double added; // 0: nothing
        double total;
    } cases[] = {
        {"Three", "2900000000009", 3, {18}, 3, 15.00},
        {"NoneGivenIsOne", "2900000000009", 0, {18}, 1, 20.00},
        {"Negative", "2900000000009", -2, {24}, 0, 20.00},
        {"UnknownBag", "2900000000001", 1, {19}, 0, 20.00},
    };
    // The cases share one receipt. The total builds up as 3 × 5 = 15.00 and then 15.00 + 5 =
    // 20.00, and the refused cases leave it at 20.00.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        const int before = document()->getGoodsItems().size();
        // Calls PositionLogic directly instead of going through the action queue.
        MockFactory<PositionLogic>::creator()->addBag(
            control::Action(30, {{QStringLiteral("data"), c.data},
                                 {QStringLiteral("source"), 2},
                                 {QStringLiteral("quantity"), c.quantity}}),
            false);
        EXPECT_EQ(listener.codes(), c.codes);
        const auto positions = document()->getGoodsItems();
        // A position is added only when the case expects a positive quantity.
        EXPECT_EQ(positions.size(), before + (c.added > 0 ? 1 : 0));
        if (c.added > 0) {
            EXPECT_DOUBLE_EQ(positions.last()->getQuantity(), c.added);
            EXPECT_EQ(positions.last()->getName(), QStringLiteral("Пакет"));
        }
        EXPECT_DOUBLE_EQ(document()->getTotal(), c.total);
    }
}

// --- cards (action 16) ---

TEST_F(SaleCoreTest, CardsByNumberPhoneAndPaymentCode)
{
    const struct
    {
        const char *name;
        int numberType;
        const char *key;
        QString value;
        QList<int> codes;
        QString added; // the card record's name; empty: none added
        QVariant balance;
    } cases[] = {
        {"ByNumber", 0, "cardNumber", "7770001", {}, "Анна", 150.5},
        {"ByPhone", 1, "phoneNumber", "79001234567", {}, "Анна", 150.5},
        {"ByPhoneWrittenOtherwise", 1, "phoneNumber", "+7 (900) 123 45 67", {}, "Анна", 150.5},
        {"ByPaymentCode", 6, "paymentCode", "PAY-1", {}, "Анна", 150.5},
        {"DiscountCardHasNoBalance", 0, "cardNumber", "7770003", {}, "Вера", {}},
        {"UnknownNumber", 0, "cardNumber", "1234", {51}, "", {}},
        {"UnknownPhone", 1, "phoneNumber", "79990000000", {51}, "", {}},
        {"UnknownPaymentCode", 6, "paymentCode", "PAY-2", {51}, "", {}},
        {"PhoneIsNotANumber", 0, "cardNumber", "79001234567", {51}, "", {}},
        {"LettersAreNoPhone", 1, "phoneNumber", "abc", {51}, "", {}},
        {"Empty", 0, "cardNumber", "", {51}, "", {}},
        {"BlockedByNumber", 0, "cardNumber", "7770002", {52}, "", {}},
        {"BlockedByPhone", 1, "phoneNumber", "79005550000", {52}, "", {}},
    };
    // Each case starts from a fresh core with the listener registered again, so at most one card
    // record is ever on the receipt.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CoreSandbox::resetCore();
        Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
        listener.events.clear();

        // The key varies with the number type: cardNumber for 0, phoneNumber for 1 and paymentCode
        // for 6.
        const bool ok = queue()->exec(control::Action(16, {{QStringLiteral("source"), 2},
                                                          {QString::fromLatin1(c.key), c.value},
                                                          {QStringLiteral("cardNumberType"), c.numberType}}));

        // A found card raises no event. An unknown or unreadable input raises 51 and a blocked
        // card raises 52, each as the only event.
        EXPECT_EQ(listener.codes(), c.codes);
        EXPECT_EQ(ok, !c.added.isEmpty());
        const auto cards = document()->getCardRecords();
        if (c.added.isEmpty()) {
            EXPECT_TRUE(cards.isEmpty());
            // The refusal's event is the first and only one recorded, and its text must not be
            // empty.
            EXPECT_FALSE(listener.events.value(0).value(QStringLiteral("text")).value<tr::Tr>().ru().isEmpty());
        } else {
            ASSERT_EQ(cards.size(), 1);
            EXPECT_EQ(cards.at(0)->getName(), c.added);
            // Only the bonus card has a balance, so the "Вера" record's balance must be null too.
            EXPECT_EQ(cards.at(0)->getBonusBalance().isNull(), c.balance.isNull());
            EXPECT_DOUBLE_EQ(cards.at(0)->getBonusBalance().toDouble(), c.balance.toDouble());
            // Finding a card opens the receipt even when there are no goods on it.
            EXPECT_TRUE(document()->isOpen());
        }
    }
}

// --- coupons (action 37) ---

TEST_F(SaleCoreTest, CouponIsAppliedOrRefused)
{
    // Wraps the coupon number in a scanner dialog result and passes it as the action's data.
    const auto coupon = [](const QString &number) {
        core::BasicDialog::Result result(number, 4);
        result.setSource(EInput::SCANNER);
        result.setDispatchEvent(true);
        return queue()->exec(control::Action(37, {{QStringLiteral("data"), QVariant::fromValue(result)}}));
    };
    const struct
    {
        const char *name;
        bool withGoods;
        bool allowedInEmpty;
        QString number;
        QList<int> codes;
        bool applied;
    } cases[] = {
        {"Known", true, false, "SALE10", {}, true},
        {"KnownOnEmptyReceiptWhenAllowed", false, true, "SALE10", {}, true},
        {"KnownOnEmptyReceipt", false, false, "SALE10", {24}, false},
        {"Unknown", true, true, "SALE11", {121}, false},
    };
    // Each case resets the core and sets the empty-receipt rule before the optional bread add.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CoreSandbox::resetCore();
        Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
        CouponLogic::setAllowCouponsInEmptyCheck(c.allowedInEmpty);
        if (c.withGoods) {
            ASSERT_TRUE(add(QStringLiteral("4600000000011")));
        }
        // Cleared after the bread add, so only the coupon's events are compared.
        listener.events.clear();

        EXPECT_EQ(coupon(c.number), c.applied);

        // An applied coupon raises no event. An empty receipt where coupons are not allowed raises
        // 24, and an unknown number raises 121.
        EXPECT_EQ(listener.codes(), c.codes);
        const auto coupons = document()->getCoupons();
        ASSERT_EQ(coupons.size(), c.applied ? 1 : 0);
        if (c.applied) {
            EXPECT_EQ(coupons.at(0)->getNumber(), QStringLiteral("SALE10"));
            EXPECT_EQ(coupons.at(0)->getCampaignName(), QStringLiteral("Скидка десять"));
        } else {
            // The refusal's first event is addressed to the customer and carries a non-empty text.
            const Event refused = listener.events.value(0);
            EXPECT_TRUE(refused.value(QStringLiteral("forCustomer")).toBool());
            EXPECT_FALSE(refused.value(QStringLiteral("text")).value<tr::Tr>().ru().isEmpty());
        }
    }
}

} // namespace
