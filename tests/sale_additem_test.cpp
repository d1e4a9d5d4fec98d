// Adding items (EvAddItem): the POS action of each item type, the outcome
// taken from the core's events and exceptions, the selected position, the
// quantity that came with the item, and one answer after the receipt.
#include "sale_fixture.h"

#include <basicexception.h>
#include <dialog.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <services.h>

#include <QMetaType>

namespace {

using saletest::SaleTest;
using saletest::addPosition;
using saletest::goods;
using saletest::raise;

// The add actions of EvAddItem: goods, bag, card, coupon.
const int kAddTypes[] = {163, 30, 16, 37};

// Hands a bag's action to the test instead of running it.
class RecordingPositionLogic : public PositionLogic
{
public:
    // The list belongs to the fixture, which outlives every logic the factory makes during a test.
    explicit RecordingPositionLogic(QList<std::pair<control::Action, bool>> *bags) : m_bags(bags) {}
    // Records the action and the silent flag instead of adding a bag, so a bag never reaches the
    // queue behaviour that fills runs.
    bool addBag(const control::Action &action, bool silent) override
    {
        m_bags->append({action, silent});
        return false; // not looked at
    }

private:
    QList<std::pair<control::Action, bool>> *m_bags; // not owned
};

// The argument map of an error event: the text as a tr::Tr with id cashError, and the audience
// flag. With the English cashError text installed, a customer-facing error answers "Till error",
// while an attendant one keeps the Russian.
QVariantMap errorText(const QString &text, bool forCustomer)
{
    return {{"text", QVariant::fromValue(tr::Tr("cashError", text))}, {"forCustomer", forCustomer}};
}

// The fixture sends every add action through run() and every bag through RecordingPositionLogic,
// so tests inspect what would have run instead of running it.
class SaleAddItemTest : public SaleTest
{
protected:
    void SetUp() override
    {
        // The lambda captures this, so bags must outlive each created logic.
        // UnexpectedFailureIsStillAnsweredOnce sets this creator to nullptr to make the bag path
        // fail.
        MockFactory<PositionLogic>::creator = [this] {
            return QSharedPointer<PositionLogic>(new RecordingPositionLogic(&bags));
        };
        // Each add type in kAddTypes is scripted into run(), so whichever one the item type picks
        // lands in runs.
        for (int type : kAddTypes)
            script(type, [this](const control::Action &a) { return run(a); });
    }

    // Records the action, then defers to the test's behaviour. With none set, the action succeeds.
    bool run(const control::Action &action)
    {
        runs.append(action);
        return behaviour ? behaviour(action) : true;
    }

    QList<control::Action> runs;
    QList<std::pair<control::Action, bool>> bags;
    // Set per test or per case. Assigning nullptr goes back to plain success.
    std::function<bool(const control::Action &)> behaviour;
};

TEST_F(SaleAddItemTest, ItemTypeChoosesTheActionAndItsArguments)
{
    // config is written into Config before the event. arguments is the exact map the chosen action
    // must receive.
    struct Case
    {
        const char *name;
        mirel::EvAddItem::ItemType type;
        QVariantMap config;
        int action;
        QVariantMap arguments;
    } cases[] = {
        {"goods", mirel::EvAddItem::UNDEFINED, {}, 163,
         {{"data", "4601"}, {"rawdata", "]C14601"}, {"source", 2}, {"inputtype", 1}}},
        {"card", mirel::EvAddItem::CARD, {}, 16, {{"source", 2}, {"cardNumber", "4601"}, {"cardNumberType", 0}}},
        {"card with a card mode", mirel::EvAddItem::CARD, {{"Card:cardMode", 2}}, 16,
         {{"source", 2}, {"cardNumber", "4601"}, {"cardNumberType", 0}, {"cardMode", 2}}},
        // -1 is "no card mode", whether set or by default.
        {"card mode -1", mirel::EvAddItem::CARD, {{"Card:cardMode", -1}}, 16,
         {{"source", 2}, {"cardNumber", "4601"}, {"cardNumberType", 0}}},
        {"card by phone", mirel::EvAddItem::CARDBYPHONE, {}, 16,
         {{"source", 2}, {"phoneNumber", "4601"}, {"cardNumberType", 1}}},
        {"card by phone, found as a card number", mirel::EvAddItem::CARDBYPHONE,
         {{"Card:findCardByPhoneNumber", false}, {"Card:cardMode", 0}}, 16,
         {{"source", 2}, {"cardNumber", "4601"}, {"cardNumberType", 0}, {"cardMode", 0}}},
        {"card by payment code", mirel::EvAddItem::CARDBYPAYMENTCODE, {{"Card:cardMode", 3}}, 16,
         {{"source", 2}, {"paymentCode", "4601"}, {"cardNumberType", 6}, {"cardMode", 3}}},
    };
    // The phone case with Card:findCardByPhoneNumber false sends the phone as cardNumber with
    // number type 0, as an ordinary card would.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        // Config is a shared singleton, so it is emptied each case; otherwise Card:cardMode 2 from
        // one case would reach the next.
        Config *config = Singleton<Config>::getInstance();
        config->clearValues();
        for (auto it = c.config.cbegin(); it != c.config.cend(); ++it)
            config->setValue(it.key(), it.value());

        // Every case sends the same scanner event. Goods keep data, rawdata, source and inputtype,
        // while the card types drop rawdata and inputtype and rename data by number kind.
        mirel::EvAddItem event = item("4601", c.type);
        event.set_source(mirel::SCANNER);
        event.set_rawdata("]C14601");
        event.set_inputtype(mirel::TEXT);
        // Zero means no quantity, so no quantity argument or modifier is expected.
        event.set_quantity(0);
        EXPECT_EQ(addItem(event).result(), mirel::OK);

        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].getActionType(), c.action);
        // Maps compare exactly, so a stray cardMode -1 in the "card mode -1" case would fail here.
        EXPECT_EQ(runs[0].getArguments(), c.arguments);
    }
}

TEST_F(SaleAddItemTest, BagGoesThroughThePositionLogic)
{
    // A keyboard bag with quantity 2 is expected as action 30 with source 1 and quantity 2, handed
    // over not silent.
    mirel::EvAddItem event = item("bag-1", mirel::EvAddItem::BAG);
    event.set_source(mirel::KEYBOARD);
    event.set_quantity(2);
    EXPECT_EQ(addItem(event).result(), mirel::OK);

    EXPECT_TRUE(runs.isEmpty());
    ASSERT_EQ(bags.size(), 1);
    EXPECT_EQ(bags[0].first.getActionType(), 30);
    EXPECT_EQ(bags[0].first.getArguments(), (QVariantMap{{"data", "bag-1"}, {"source", 1}, {"quantity", 2}}));
    EXPECT_FALSE(bags[0].second);
    // A bag's quantity is an argument, not a modifier of the next goods.
    EXPECT_FALSE(modifiers()->isSetQuantity());
}

// The coupon's only argument is data, which holds a whole dialog result carrying code, source and
// raw data rather than a plain string.
TEST_F(SaleAddItemTest, CouponCarriesADialogResult)
{
    mirel::EvAddItem event = item("CPN-77", mirel::EvAddItem::COUPON);
    event.set_source(mirel::MSR);
    event.set_rawdata("%CPN-77?");
    EXPECT_EQ(addItem(event).result(), mirel::OK);

    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].getActionType(), 37);
    EXPECT_EQ(runs[0].getArguments().keys(), QStringList{"data"});
    const QVariant data = runs[0].getArgument("data");
    // The variant holds the registered metatype itself, so value<> below gets the struct, not a
    // conversion.
    EXPECT_EQ(QMetaType::type("core::BasicDialog::Result"), data.userType());
    const auto coupon = data.value<core::BasicDialog::Result>();
    EXPECT_EQ(coupon.getData(), QVariant("CPN-77"));
    EXPECT_EQ(coupon.getType(), 4);
    EXPECT_EQ(coupon.getSource(), EInput::MSR);
    EXPECT_EQ(coupon.getRawData(), "%CPN-77?");
    EXPECT_TRUE(coupon.isDispatchEvent());
}

// The item type is set through reflection to 9, outside the enum's values. The add answers OK with
// no error, runs no action and no bag, and still mirrors once.
TEST_F(SaleAddItemTest, UnknownItemTypeRunsNothingAndAnswersOk)
{
    mirel::EvAddItem event = item("x");
    event.GetReflection()->SetEnumValue(&event, event.GetDescriptor()->FindFieldByName("itemType"), 9);
    const mirel::AddItemResultRequest answer = addItem(event);
    EXPECT_EQ(answer.result(), mirel::OK);
    EXPECT_EQ(answer.error(), "");
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(bags.isEmpty());
    EXPECT_EQ(bridge.updates, 1);
}

// A body packed from another message does not unpack as EvAddItem. The handler still runs the
// goods action with empty data and answers once.
TEST_F(SaleAddItemTest, BodyOfAnotherTypeAddsAnEmptyCode)
{
    mirel::Event event;
    event.mutable_body()->PackFrom(mirel::EvSubtotal());
    bridge.evAddItem(event);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].getActionType(), 163);
    EXPECT_EQ(runs[0].getArgument("data"), QVariant(QString()));
    EXPECT_EQ(sandbox.frontEnd.calls("addItemResult").size(), 1u);
}

TEST_F(SaleAddItemTest, CoreEventsDecideTheAnswer)
{
    tr::Tr::addTranslation("en", "cashError", "Till error");
    tr::Tr::addTranslation("en", "cardGone", "Card not found");
    tr::Tr::setUiLanguage("en");
    // events are raised inside an action that then fails. notices counts what the front-end was
    // shown during the add.
    struct Case
    {
        const char *name;
        std::function<void()> events;
        mirel::Result result;
        std::string error;
        bool forCustomer;
        int notices; // shown on the front-end while adding
    } cases[] = {
        {"no event: OK even when the action failed", [] {}, mirel::OK, "", false, 0},
        {"goods not found, then cancelled", [] { raise(19); raise(205); }, mirel::CANCELED, "addItemProductNotFound", true, 0},
        {"card blocked after an error for the customer",
         [] { raise(24, errorText("Ошибка кассы", true)); raise(52); },
         mirel::ERROR, "Карта заблокирована", true, 0},
        {"card not found without a text", [] { raise(51); }, mirel::ERROR, "addItemCardNotFound", true, 0},
        {"card not found with a text",
         [] { raise(51, {{"text", QVariant::fromValue(tr::Tr("cardGone", "Карта не найдена"))}}); },
         mirel::ERROR, "Card not found", true, 0},
        {"error for the attendant is in Russian", [] { raise(66, errorText("Ошибка кассы", false)); },
         mirel::ERROR, "Ошибка кассы", false, 0},
        {"error for the customer is in the interface language", [] { raise(66, errorText("Ошибка кассы", true)); },
         mirel::ERROR, "Till error", true, 0},
        {"error for the customer by its code", [] { raise(121, errorText("Ошибка кассы", false)); },
         mirel::ERROR, "Till error", true, 0},
        {"47 after an error shows it and clears it", [] { raise(24, errorText("Ошибка кассы", false)); raise(47); },
         mirel::OK, "", false, 1},
        {"47 while OK shows nothing", [] { raise(47); }, mirel::OK, "", false, 0},
        {"an error after 47 stands", [] { raise(47); raise(19); }, mirel::ERROR, "addItemProductNotFound", true, 0},
        // 45 is not the handler's: the bridge's own routing mirrors the receipt.
        {"code outside the table", [] { raise(45); }, mirel::OK, "", false, 0},
        // 49 and 195 follow their flag, unlike 50 and 53 below.
        {"49 for the attendant", [] { raise(49, errorText("Ошибка кассы", false)); }, mirel::ERROR, "Ошибка кассы",
         false, 0},
        {"195 for the attendant", [] { raise(195, errorText("Ошибка кассы", false)); }, mirel::ERROR, "Ошибка кассы",
         false, 0},
        // 50 and 53 are for the customer whatever their own flag says.
        {"50 is for the customer", [] { raise(50, errorText("Ошибка кассы", false)); }, mirel::ERROR, "Till error", true,
         0},
        {"53 is for the customer", [] { raise(53, errorText("Ошибка кассы", false)); }, mirel::ERROR, "Till error", true,
         0},
    };
    // Front-end calls are cleared so notices() counts only this case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        // Captures the case by reference; the loop variable lives until addItem returns.
        behaviour = [&c](const control::Action &) {
            c.events();
            return false;
        };
        // Raising 19 then 205 answers CANCELED yet keeps the error id raised by 19. Raising 24
        // then 52 answers with 52's text, so the later event's text replaces the earlier one.
        const mirel::AddItemResultRequest answer = addItem(item("4601"));
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.forcustomer(), c.forCustomer);
        EXPECT_EQ(notices().size(), size_t(c.notices));
        // The handler installed for the add is gone after the answer in every case.
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    }
}

// Keeps the notices that the core is asked to show instead of showing them.
class NoticeRecorder : public Dialog
{
public:
    struct Notice
    {
        tr::Tr text;
        bool customer;
    };
    static inline QList<Notice> notices;
    void showNotice(const tr::Tr &text, bool customer) override { notices.append({text, customer}); }
};

// An error event followed by 47 answers OK and shows the error once as a notice, in the same
// language the answer would have used.
TEST_F(SaleAddItemTest, CodeFortySevenShowsTheErrorAsItWouldHaveBeenAnswered)
{
    tr::Tr::addTranslation("en", "cashError", "Till error");
    tr::Tr::setUiLanguage("en");
    // Every Dialog requested during these adds records notices instead of showing them.
    MockFactory<Dialog>::creator = [] { return QSharedPointer<Dialog>(new NoticeRecorder); };
    struct Case
    {
        const char *name;
        bool forCustomer;
        const char *text;
    } cases[] = {
        {"for the customer, in the interface language", true, "Till error"},
        {"for the attendant, in Russian", false, "Ошибка кассы"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder::notices.clear();
        behaviour = [&c](const control::Action &) {
            raise(66, errorText("Ошибка кассы", c.forCustomer));
            raise(47);
            return false;
        };
        EXPECT_EQ(addItem(item("4601")).result(), mirel::OK);
        ASSERT_EQ(NoticeRecorder::notices.size(), 1);
        const NoticeRecorder::Notice notice = NoticeRecorder::notices.first();
        // Already rendered: no translation may replace it on the way.
        EXPECT_EQ(notice.text.id(), "undefined");
        // The customer case carries "Till error", the attendant case the Russian text, and the
        // flag is passed on unchanged.
        EXPECT_EQ(notice.text.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(notice.customer, c.forCustomer);
    }
}

TEST_F(SaleAddItemTest, EventOutsideTheTableGoesOnToTheBridge)
{
    // Neither 45 nor 77 with a dialogId is taken by the item handler. Each EvResult from
    // make_unique lives only to the end of its statement.
    EXPECT_FALSE(bridge.itemEventHandler(Event(45), *std::make_unique<DravoMirel::EvResult>()));
    EXPECT_FALSE(bridge.itemEventHandler(Event(77, {{"dialogId", 5}}), *std::make_unique<DravoMirel::EvResult>()));
    behaviour = [](const control::Action &) {
        raise(45);
        return true;
    };
    addItem(item("4601"));
    // Once from the core's event 45, once after the action.
    EXPECT_EQ(bridge.updates, 2);
}

TEST_F(SaleAddItemTest, ExceptionsDecideTheAnswer)
{
    tr::Tr::addTranslation("en", "docError", "Document error");
    tr::Tr::setUiLanguage("en");
    // docError has an English text, and every case using this text answers "Document error", even
    // those for the attendant.
    const tr::Tr text("docError", "Ошибка документа");
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        mirel::Result result;
        std::string error;
        bool forCustomer;
        // The first two cases show that a cancelled dialog call answers CANCELED with no error,
        // even after an error event. CanceledByUser, by contrast, answers ERROR.
        bool logged; // "Добавление товара отменено"
    } cases[] = {
        {"cancelled dialog call", [] { throw InactivityTimeout(QStringLiteral("Вызов отменен")); }, mirel::CANCELED, "",
         false, true},
        {"cancelled after an error event",
         [] { raise(24, errorText("Ошибка кассы", true)); throw InactivityTimeout(QStringLiteral("Вызов отменен")); },
         mirel::CANCELED, "", false, true},
        {"document error for the customer", [&] { throw DocumentException(text, true); }, mirel::ERROR,
         "Document error", true, false},
        {"document error for the attendant", [&] { throw DocumentException(text, false); }, mirel::ERROR,
         "Document error", false, false},
        {"goods not found by the core", [] { throw BarcodeNotFoundException(QStringLiteral("4601")); }, mirel::ERROR,
         "4601", false, false},
        {"cancelled by the user", [&] { throw CanceledByUser(text); }, mirel::ERROR, "Document error", false, false},
        // The exception's outcome, not the record's.
        {"other core failure after an error event",
         [&] { raise(24, errorText("Ошибка кассы", true)); throw ActionFail(text, "Добавление"); }, mirel::ERROR,
         "Document error", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so the log check sees only this add.
        sandbox.log.clear();
        // The return is never reached; it fixes the lambda's return type as bool.
        behaviour = [&c](const control::Action &) -> bool {
            c.fail();
            return true;
        };
        // Even when the action throws, the add mirrors the receipt exactly once more.
        const int updates = bridge.updates;
        const mirel::AddItemResultRequest answer = addItem(item("4601"));
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.forcustomer(), c.forCustomer);
        EXPECT_EQ(sandbox.log.contains("Добавление товара отменено", "dravo-mirel"), c.logged);
        EXPECT_EQ(bridge.updates, updates + 1);
        // No handler stays installed after a failed add.
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    }
}

TEST_F(SaleAddItemTest, UnexpectedFailureIsStillAnsweredOnce)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"in the action", [this] {
             behaviour = [](const control::Action &) -> bool { throw DriverException("scanner gone"); };
         }},
        {"in the bag logic", [] { MockFactory<PositionLogic>::creator = nullptr; }},
        {"in the mirror", [this] {
             behaviour = nullptr;
             bridge.duringUpdate = [] { throw DriverException("display gone"); };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        sandbox.frontEnd.clearCalls();
        // Only the bag-logic case sends a bag, since only bags go through the PositionLogic
        // factory that case nulled.
        mirel::EvAddItem event = item("4601", c.name == std::string("in the bag logic") ? mirel::EvAddItem::BAG
                                                                                        : mirel::EvAddItem::UNDEFINED);
        EXPECT_ANY_THROW(send(event));
        const auto answers = sandbox.frontEnd.calls("addItemResult");
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].as<mirel::AddItemResultRequest>().result(), mirel::ERROR);
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    }
}

TEST_F(SaleAddItemTest, ReceiptThenAnswerWithTheHandlerStillInstalled)
{
    // A second bridge from makeBridge(false), whose hook watches the handler count at the moment
    // of the mirror.
    testsupport::TestBridge &mirrored = sandbox.makeBridge(false);
    const QSharedPointer<Tmc> milk = goods("1001", "Молоко", 89.9);
    behaviour = [&](const control::Action &) {
        addPosition(milk);
        return true;
    };
    int handlersDuringMirror = -1;
    mirrored.duringUpdate = [&] { handlersDuringMirror = mirrored.posEventHandlers.size(); };
    mirrored.deliver(item("4601001"));

    // The receipt goes out before the answer, and no other front-end call is made.
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"updateCheck", "addItemResult"}));
    // One handler is still installed during the mirror and removed after the answer.
    EXPECT_EQ(handlersDuringMirror, 1);
    EXPECT_TRUE(mirrored.posEventHandlers.isEmpty());
    // The receipt sent holds the one position added by the action.
    const auto check = sandbox.frontEnd.calls("updateCheck").back().as<mirel::Check>();
    ASSERT_EQ(check.positions_size(), 1);
    EXPECT_EQ(last<mirel::AddItemResultRequest>("addItemResult").result(), mirel::OK);
}

TEST_F(SaleAddItemTest, ClosedDocumentIsReplacedByANewOne)
{
    // The starting document was never set to OPEN, so the add swaps in a new one. An OPEN document
    // is kept.
    const QSharedPointer<AbstractDocument> closed = document();
    addItem(item("4601"));
    EXPECT_NE(document(), closed);

    const QSharedPointer<AbstractDocument> open = document();
    open->setStatus(EDocument::OPEN);
    addItem(item("4601"));
    EXPECT_EQ(document(), open);
}

TEST_F(SaleAddItemTest, SelectionHoldsOnlyWhileTheGoodsAreAdded)
{
    const QSharedPointer<Tmc> milk = goods("1001", "Молоко", 89.9);
    document()->setStatus(EDocument::OPEN);
    for (int i = 0; i < 3; ++i)
        addPosition(milk); // numbers 1, 2, 3 at indexes 0, 1, 2
    document()->selectPosition(Position(Position::Goods, 0));

    // selectedId counts positions from 1, so POSITION 2 selects index 1. Id 9 matches nothing and
    // clears the selection. UNDEFINED and PAYMENT ignore the id.
    struct Case
    {
        const char *name;
        mirel::Check::ItemType selectedType;
        int selectedId;
        Position during;
    } cases[] = {
        {"a known position", mirel::Check::POSITION, 2, Position(Position::Goods, 1)},
        // An unknown position clears an earlier selection.
        {"an unknown position", mirel::Check::POSITION, 9, Position()},
        {"no position", mirel::Check::UNDEFINED, 2, Position()},
        {"a payment is no position", mirel::Check::PAYMENT, 2, Position()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier selection is set before each case to show whether the add overrides or clears
        // it.
        document()->selectPosition(Position(Position::Goods, 0));
        // Starts at (7, 7), so a behaviour that never ran fails against every expected value.
        Position during(7, 7);
        behaviour = [&](const control::Action &) {
            during = document()->getSelectedPosition();
            return true;
        };
        mirel::EvAddItem event = item("4601");
        event.set_selectedtype(c.selectedType);
        event.set_selectedid(c.selectedId);
        addItem(event);
        EXPECT_EQ(during, c.during);
        // After the add nothing stays selected, whatever was selected before or during it.
        EXPECT_EQ(document()->getSelectedPosition(), Position());
    }

    // Also when the action fails.
    document()->selectPosition(Position(Position::Goods, 0));
    // A throwing action must also leave the selection cleared.
    behaviour = [](const control::Action &) -> bool { throw DocumentException(QStringLiteral("нет")); };
    addItem(item("4601"));
    EXPECT_EQ(document()->getSelectedPosition(), Position());
}

TEST_F(SaleAddItemTest, AddedPositionIsSelectedDuringTheAdd)
{
    const QSharedPointer<Tmc> milk = goods("1001", "Молоко", 89.9);
    document()->setStatus(EDocument::OPEN);
    // One position already sits at index 0, so the one added by the action lands at index 1 and is
    // the selection during the add.
    addPosition(milk);
    Position afterAdd;
    behaviour = [&](const control::Action &) {
        addPosition(milk);
        afterAdd = document()->getSelectedPosition();
        return true;
    };
    EXPECT_EQ(addItem(item("4601001")).result(), mirel::OK);
    EXPECT_EQ(afterAdd, Position(Position::Goods, 1));
    EXPECT_EQ(document()->getSelectedPosition(), Position());
}

TEST_F(SaleAddItemTest, PositionAddedEventWithoutAPositionIsSkipped)
{
    // Number 42 is never added to the document, so the event's position is not found there.
    QSharedPointer<TGoodsItem> stranger(new TGoodsItem);
    stranger->setPosnum(42);
    struct Case
    {
        const char *name;
        QVariantMap arguments;
        const char *logLine;
    } cases[] = {
        {"no position", {}, "без позиции"},
        {"a position not in the document", {{"position", QVariant::fromValue(stranger)}}, "позиции 42 нет в документе"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.log.clear();
        behaviour = [&c](const control::Action &) {
            // Event 18 without a position, or with one not in the document, is skipped with a log
            // line naming the reason, and the answer stays OK.
            raise(18, c.arguments);
            return true;
        };
        const mirel::AddItemResultRequest answer = addItem(item("4601"));
        EXPECT_EQ(answer.result(), mirel::OK);
        EXPECT_TRUE(sandbox.log.contains(QString::fromUtf8(c.logLine), "dravo-mirel"));
    }
}

TEST_F(SaleAddItemTest, QuantityOfTheItemIsTheNextGoodsQuantity)
{
    QVariantMap during;
    bool setDuring = true;
    // The behaviour clears the modifiers as the core's add does, so each add's reading reflects
    // only what that add set.
    behaviour = [&](const control::Action &) {
        setDuring = modifiers()->isSetQuantity();
        during = modifiers()->getQuantity();
        modifiers()->clearAll(); // the core's add clears its modifiers
        return true;
    };
    mirel::EvAddItem event = item("4601");
    event.set_quantity(0); // none given
    addItem(event);
    EXPECT_FALSE(setDuring);

    event.set_quantity(3);
    addItem(event);
    EXPECT_TRUE(setDuring);
    // Quantity 3 becomes a modifier with value 3 in the entered mode for the next goods.
    EXPECT_EQ(during.value("value"), QVariant(3));
    EXPECT_EQ(during.value("mode").toInt(), int(QUANT_ENTERED));

    // Not for a card.
    event.set_itemtype(mirel::EvAddItem::CARD);
    // The same event with quantity 3 as a card sets no quantity modifier.
    addItem(event);
    EXPECT_FALSE(setDuring);
}

} // namespace
