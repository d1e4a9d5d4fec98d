// The receipt checks (EvCheckItems): the price choice of goods sold at
// several prices and the verification of loyalty cards, and how the checks
// end.
#include "saleedit_fixture.h"

#include <basicexception.h>
#include <cardaddlogic.h>
#include <contextmanager.h>
#include <loyaltysystemlayer.h>
#include <uncloseddocumentlogic.h>
#include <mockfactory.h>
#include <savetofilelogic.h>

#include "dialogs.pb.h"

#include <QTimer>

#include <mutex>

namespace {

using saleedittest::SaleEditTest;

// Position 3 is given three prices and a need to choose one, so each check run offers a price
// table unless a test clears that need.
class CheckItemsTest : public SaleEditTest
{
protected:
    void SetUp() override
    {
        SaleEditTest::SetUp();
        QSharedPointer<Tmc> goods = document->getPosition(3)->getTmc();
        // The name is longer than 40 characters. The table text is expected to be cut to its first
        // 40: "Молоко фермерское 3,2% в стеклянной буты".
        goods->setName(QStringLiteral("Молоко фермерское 3,2% в стеклянной бутылке 1 л"));
        // Index 15 at 1234.5 exercises the thousand separator switched on below, so it is expected
        // to show as 1 234.50.
        goods->setIndexPrices({{1, 89.9, QStringLiteral("Розничная")},
                               {2, 79.9, QStringLiteral("По карте")},
                               {15, 1234.5, QStringLiteral("Оптовая")}});
        document->getPosition(3)->setSelectPriceNeed(true);
        Singleton<Config>::getInstance()->setValue("GUI:priceThousandSeparate", true);
    }


    // Clears earlier calls and action history so that methods() and actionCount() cover this run
    // only. Then it expects the checks to end with exactly one checkItemsComplete, sent last.
    void check()
    {
        frontEnd.clearCalls();
        queue()->clearHistory();
        bridge->deliver(mirel::EvCheckItems());
        EXPECT_EQ(frontEnd.calls("checkItemsComplete").size(), 1u);
        EXPECT_EQ(methods().back(), "checkItemsComplete");
    }

    // The front-end's answers to the price table, oldest first; when they
    // run out, the table is answered with the first row.
    void answerTables(std::vector<std::pair<bool, std::string>> answers)
    {
        // The queue and the mutex are shared pointers captured by value, so they live as long as
        // the handler, well after answerTables returns.
        auto queued = std::make_shared<std::vector<std::pair<bool, std::string>>>(std::move(answers));
        auto mutex = std::make_shared<std::mutex>();
        frontEnd.setHandler("table", [queued, mutex](const auto &, auto *reply, auto *) {
            // Serialises the handler's calls on the queue they all pop from.
            std::lock_guard<std::mutex> lock(*mutex);
            auto *table = static_cast<mirel::TableReply *>(reply);
            // Once the scripted answers run out, every table is answered with row 1.
            if (queued->empty()) {
                table->set_result(true);
                table->set_id("1");
            } else {
                table->set_result(queued->front().first);
                table->set_id(queued->front().second);
                queued->erase(queued->begin());
            }
            return grpc::Status::OK;
        });
    }
};

TEST_F(CheckItemsTest, NothingToCheckOnlyCompletes)
{
    // With no price to choose and no card check, the run only sends the receipt and completes.
    document->getPosition(3)->setSelectPriceNeed(false);
    check();
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "checkItemsComplete"}));
}

TEST_F(CheckItemsTest, PriceTableAndTheChosenPrice)
{
    // With MAIN_MENU on top, the test can check afterwards that the menu context is active again.
    Singleton<ContextManager>::getInstance()->setContextStack({EContext::STARTUP, EContext::MAIN_MENU});
    answerTables({{true, "15"}});
    check();
    // One table, answered with id 15, and no edit of the receipt.
    EXPECT_EQ(methods(), (std::vector<std::string>{"table", "updateCheck", "checkItemsComplete"}));

    const auto table = last<mirel::TableRequest>("table");
    const auto expected = receipttest::fromText<mirel::TableRequest>(R"pb(
        title: "Выберите цену товара"
        text: "Молоко фермерское 3,2% в стеклянной буты"
        showHeaders: true
        okButton: "Выбрать"
        cancelButton: "Редакт. чек"
        headers { name: "Индекс" width: -2 align: CENTER }
        headers { name: "Наименование" width: -1 align: CENTER }
        headers { name: "Цена" width: -2 align: RIGHT }
        rows { id: "1" cells: "1" cells: "Розничная" cells: "89.90" }
        rows { id: "2" cells: "2" cells: "По карте" cells: "79.90" }
        rows { id: "15" cells: "15" cells: "Оптовая" cells: "1 234.50" }
    )pb");
    EXPECT_TRUE(receipttest::sameMessage(expected, table));

    // The choice reaches the core as exactly one action 175, carrying position 3 and the index as
    // a string.
    ASSERT_EQ(actionCount(175), 1);
    for (const control::Action &action : queue()->history()) {
        if (action.getActionType() == 175) {
            EXPECT_EQ(action.getArgument("position").value<QSharedPointer<TGoodsItem>>(), document->getPosition(3));
            EXPECT_EQ(action.getArgument("index"), QVariant(QStringLiteral("15")));
            EXPECT_STREQ(action.getArgument("position").typeName(), "QSharedPointer<TGoodsItem>");
        }
    }
    EXPECT_EQ(QMetaType::type("TGoodsItemPtr"), qMetaTypeId<QSharedPointer<TGoodsItem>>());
    // 1234.5 is sent as 123450 hundredths, and a single loyalty recalculation follows the choice.
    EXPECT_EQ(lastCheck().positions(2).price(), 123450);
    // checkitems is false in the last receipt sent, so no further checks are pending.
    EXPECT_FALSE(lastCheck().checkitems());
    EXPECT_EQ(Singleton<LoyaltySystemLayer>::getInstance()->recalculations(), 1);
    // The menu context is left while the price is chosen and taken again.
    EXPECT_TRUE(Singleton<ContextManager>::getInstance()->isActive(EContext::MAIN_MENU));
}

TEST_F(CheckItemsTest, EditingTheReceiptAndAnswersThatAreNoChoice)
{
    // "Редакт. чек", then an id that was never offered, then a choice.
    answerTables({{false, ""}, {true, "7"}, {true, "2"}});
    // Trace: false means Редакт. чек, so editCheck is called and the table is offered again. Id 7
    // matches no offered row, which also leads to editCheck and a new table. Id 2 is then taken,
    // at 79.9.
    check();
    EXPECT_EQ(methods(), (std::vector<std::string>{"table", "editCheck", "table", "editCheck", "table", "updateCheck",
                                                   "checkItemsComplete"}));
    EXPECT_EQ(actionCount(175), 1);
    EXPECT_DOUBLE_EQ(document->getPosition(3)->getPrice(), 79.9);
}

TEST_F(CheckItemsTest, TheChecksEndAndCompleteOnce)
{
    // Every way of failing must still end the run with updateCheck and a single
    // checkItemsComplete.
    struct Case
    {
        const char *name;
        std::function<void()> script;
        std::vector<std::string> methods;
    } cases[] = {
        {"the table fails", [this] { frontEnd.setStatus("table", grpc::Status(grpc::StatusCode::UNAVAILABLE, "away")); },
         {"table", "updateCheck", "checkItemsComplete"}},
        {"the receipt edit fails", [this] {
             answerTables({{false, ""}});
             frontEnd.setStatus("editCheck", grpc::Status(grpc::StatusCode::UNAVAILABLE, "away"));
         }, {"table", "editCheck", "updateCheck", "checkItemsComplete"}},
        {"the receipt edit is cancelled", [this] {
             answerTables({{false, ""}});
             frontEnd.setStatus("editCheck", grpc::Status(grpc::StatusCode::CANCELLED, "gone"));
         }, {"table", "editCheck", "updateCheck", "checkItemsComplete"}},
        {"the price action fails without the core clearing the need", [this] {
             // Action 175 returns false and the need stays, so the table is offered again after
             // each choice. The third answer opens editCheck, and its failure ends the run.
             answerTables({{true, "1"}, {true, "1"}, {false, ""}});
             queue()->setBehaviour(control::EActionType(175), [](const control::Action &) { return false; });
             frontEnd.setStatus("editCheck", grpc::Status(grpc::StatusCode::UNAVAILABLE, "away"));
         }, {"table", "table", "table", "editCheck", "updateCheck", "checkItemsComplete"}},
        {"the recalculation throws", [this] {
             answerTables({{true, "1"}});
             // A throwing recalculation ends the checks after one table, with no retry.
             queue()->setBehaviour(control::EActionType(175), [](const control::Action &) -> bool {
                 throw std::runtime_error("сбой пересчёта");
             });
         }, {"table", "updateCheck", "checkItemsComplete"}},
        // A position that needs a price but has no goods card to list them.
        {"a pending choice that no position can take", [this] { document->getPosition(3)->setTmc({}); },
         {"updateCheck", "checkItemsComplete"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share the fixture, so SetUp rebuilds position 3's prices and need. Behaviours and
        // statuses left by the previous case are then reset before the new script runs.
        SetUp();
        queue()->resetBehaviours();
        frontEnd.setStatus("table", grpc::Status::OK);
        frontEnd.setStatus("editCheck", grpc::Status::OK);
        c.script();
        check();
        EXPECT_EQ(methods(), c.methods);
    }
}

// What the checkout stores of the receipt: each save with the price that
// the chosen position held then.
class RecordingSave : public SaveToFileLogic
{
public:
    // One record per save: the price position 3 held and whether MAIN_MENU was active at that
    // moment.
    struct Save
    {
        QSharedPointer<AbstractDocument> document;
        QString note;
        double price;
        bool menuActive;
    };

    // With failing set, the save throws before recording anything.
    void save(const QSharedPointer<AbstractDocument> &document, const QString &note) override
    {
        if (failing)
            throw std::runtime_error("диск переполнен");
        saves.push_back({document, note, document->getPosition(3)->getPrice(),
                         Singleton<ContextManager>::getInstance()->isActive(EContext::MAIN_MENU)});
    }

    // Static because the MockFactory creator makes new instances; the tests read the records here
    // and reset them themselves.
    static inline std::vector<Save> saves;
    static inline bool failing = false;
};

TEST_F(CheckItemsTest, TheChosenPriceIsSavedWithTheReceipt)
{
    RecordingSave::saves.clear();
    RecordingSave::failing = false;
    // Every SaveToFileLogic created during the run is a RecordingSave.
    MockFactory<SaveToFileLogic>::creator = [] { return QSharedPointer<SaveToFileLogic>(new RecordingSave); };
    Singleton<ContextManager>::getInstance()->setContextStack({EContext::STARTUP, EContext::MAIN_MENU});
    answerTables({{true, "15"}});
    check();
    ASSERT_EQ(RecordingSave::saves.size(), 1u);
    const RecordingSave::Save &save = RecordingSave::saves.front();
    EXPECT_EQ(save.document, document.staticCast<AbstractDocument>());
    EXPECT_TRUE(save.note.isEmpty());
    // A saved price of 1234.5 places the save after the choice. The menu being inactive places it
    // before the menu context is taken back.
    EXPECT_DOUBLE_EQ(save.price, 1234.5) << "saved after the price was chosen";
    EXPECT_FALSE(save.menuActive);
}

// The price action runs outside the menu context, and the menu comes back
// on top however the choice ends.
TEST_F(CheckItemsTest, TheMenuIsLeftWhileThePriceIsChosenAndComesBack)
{
    // In every case the action sees the menu context left exactly once. Afterwards the menu is
    // both active and current, even when the action or the save throws.
    struct Case
    {
        const char *name;
        bool actionThrows;
        bool saveThrows;
    } cases[] = {
        {"chosen", false, false},
        {"the price action throws", true, false},
        {"the save throws", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        RecordingSave::saves.clear();
        RecordingSave::failing = c.saveThrows;
        MockFactory<SaveToFileLogic>::creator = [] { return QSharedPointer<SaveToFileLogic>(new RecordingSave); };
        ContextManager *contexts = Singleton<ContextManager>::getInstance();
        contexts->setContextStack({EContext::STARTUP, EContext::MAIN_MENU});
        answerTables({{true, "2"}});
        std::vector<bool> menuDuringChoice;
        // The lambda captures this iteration's locals by reference. resetBehaviours at the end of
        // the iteration drops it before those locals go out of scope.
        queue()->setBehaviour(control::EActionType(175), [&](const control::Action &) -> bool {
            menuDuringChoice.push_back(contexts->isActive(EContext::MAIN_MENU));
            if (c.actionThrows)
                throw std::runtime_error("сбой выбора цены");
            // On success the need is cleared, so the table is not offered again.
            document->getPosition(3)->setSelectPriceNeed(false);
            return true;
        });
        check();
        EXPECT_EQ(menuDuringChoice, std::vector<bool>{false});
        EXPECT_TRUE(contexts->isActive(EContext::MAIN_MENU));
        EXPECT_EQ(contexts->currentContext(), EContext::MAIN_MENU);
        queue()->resetBehaviours();
    }
    // failing is static, so it is reset here and later tests save normally.
    RecordingSave::failing = false;
}

// Card A verifies; card B fails the first time.
class FlakyCards : public CardAddLogic
{
public:
    // Records each call as name, mode, source and amount before deciding. Post-decrement trace
    // with failures set to 1: the first call for Карта Б sees 1 > 0, leaves 0 and throws. The next
    // call sees 0 > 0, which is false, so the card is verified.
    void verifyCard(const QSharedPointer<DocumentCardRecord> &card, int mode, int source, double amount) override
    {
        verified.append(QStringLiteral("%1 %2 %3 %4").arg(card->getName()).arg(mode).arg(source).arg(amount));
        if (card->getName() == QStringLiteral("Карта Б") && failures-- > 0)
            throw DocumentException(tr::Tr("undefined", "Карта не найдена в системе лояльности"), true);
        card->setVerified(true);
    }
    // Static so that tests can read and reset the records whichever instance the factory created.
    static inline QStringList verified;
    static inline int failures = 1;
};

TEST_F(CheckItemsTest, AFailingCardIsShownAndAllCardsAreVerifiedAgain)
{
    // Only the card check runs here: the price need is cleared and every card is marked
    // unverified.
    document->getPosition(3)->setSelectPriceNeed(false);
    for (const auto &card : document->getCardRecords())
        card->setVerified(false);
    document->setVerifyCardsNeed(true);
    FlakyCards::verified.clear();
    FlakyCards::failures = 1;
    // The need goes once card B has passed.
    MockFactory<CardAddLogic>::creator = [doc = document.data()] {
        struct Clearing : FlakyCards
        {
            SaleDocument *document = nullptr; // not owned
            void verifyCard(const QSharedPointer<DocumentCardRecord> &card, int mode, int source, double amount) override
            {
                FlakyCards::verifyCard(card, mode, source, amount);
                if (card->getName() == QStringLiteral("Карта Б"))
                    document->setVerifyCardsNeed(false);
            }
        };
        auto logic = QSharedPointer<Clearing>::create();
        logic->document = doc;
        return logic.staticCast<CardAddLogic>();
    };

    // Trace: А passes and Б throws, so its text is shown in a message and editCheck follows. Then
    // every card is verified again, Б passes and clears the need, and the run completes.
    check();
    EXPECT_EQ(methods(), (std::vector<std::string>{"message", "editCheck", "updateCheck", "checkItemsComplete"}));
    EXPECT_EQ(FlakyCards::verified,
              (QStringList{"Карта А 0 1 0", "Карта Б 0 1 0", "Карта А 0 1 0", "Карта Б 0 1 0"}));
    const auto message = last<mirel::MessageRequest>("message");
    EXPECT_EQ(message.text(), "Карта не найдена в системе лояльности");
    EXPECT_FALSE(message.forcustomer());
    // The failure is logged once, on the failing pass only.
    EXPECT_EQ(sandbox.log.count("Ошибка при верификации карты: Карта не найдена в системе лояльности", "dravo-mirel"),
              1);
}

// Both cards pass but FlakyCards never clears the need. The run is still expected to end after one
// pass of two verifications, with no message and no edit.
TEST_F(CheckItemsTest, CardsThatPassWhileTheNeedStaysEndTheChecks)
{
    document->getPosition(3)->setSelectPriceNeed(false);
    document->setVerifyCardsNeed(true);
    FlakyCards::verified.clear();
    FlakyCards::failures = 0;
    MockFactory<CardAddLogic>::creator = [] { return QSharedPointer<CardAddLogic>(new FlakyCards); };
    check();
    EXPECT_EQ(FlakyCards::verified.size(), 2);
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "checkItemsComplete"}));
}

TEST_F(CheckItemsTest, TheSimulatedLoyaltySystemRefusesACardUntilItIsRemoved)
{
    document->getPosition(3)->setSelectPriceNeed(false);
    // The second card carries a stored error, and the message shown is expected to carry exactly
    // that text.
    document->getCardRecords()[1]->setVerified(false);
    document->getCardRecords()[1]->setVerifyError(QStringLiteral("Карта заблокирована эмитентом"));
    document->setVerifyCardsNeed(true);
    // While the receipt is edited the customer takes the card back.
    frontEnd.hold("editCheck");
    QTimer edit;
    // Polls every 5 ms. Once editCheck is held, it stops polling, removes card id 1 through the
    // bridge and releases the edit.
    QObject::connect(&edit, &QTimer::timeout, &edit, [&] {
        if (frontEnd.heldCount("editCheck") == 0)
            return;
        edit.stop();
        mirel::EvRemoveItem remove;
        remove.set_type(mirel::Check::CARD);
        remove.set_id(1);
        bridge->deliver(remove);
        frontEnd.release("editCheck");
    });
    edit.start(5);
    // Releases the held edit after 20 seconds if polling never saw it, so the test cannot hang.
    QTimer::singleShot(20000, &edit, [this] { frontEnd.release("editCheck"); }); // never hang
    check();
    // The removal sends its own updateCheck and removeItemResult during the edit. The checks then
    // end with the need cleared.
    EXPECT_EQ(methods(), (std::vector<std::string>{"message", "editCheck", "updateCheck", "removeItemResult",
                                                   "updateCheck", "checkItemsComplete"}));
    EXPECT_EQ(cardNames(), QStringList{"Карта А"});
    EXPECT_FALSE(document->isVerifyCardsNeed());
    EXPECT_EQ(last<mirel::MessageRequest>("message").text(), "Карта заблокирована эмитентом");
}

} // namespace

namespace {

// A receipt left open with checks pending still has them after a restart:
// the price to choose, the card to verify (and why it fails), the campaigns.
TEST_F(CheckItemsTest, PendingChecksSurviveARestart)
{
    // Position 3's price need comes from SetUp. The card error and the verify need are set here so
    // that every pending check is in the saved receipt.
    document->getCardRecords()[1]->setVerified(false);
    document->getCardRecords()[1]->setVerifyError(QStringLiteral("Карта заблокирована эмитентом"));
    document->setVerifyCardsNeed(true);
    // The receipt is saved and then loaded back as a separate object, as a restart would do.
    ASSERT_TRUE(UnclosedDocumentLogic::save(*document));

    const auto restored = UnclosedDocumentLogic::load().dynamicCast<SaleDocument>();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->getPosition(3)->isSelectPriceNeed());
    EXPECT_FALSE(restored->getPosition(1)->isSelectPriceNeed());
    EXPECT_TRUE(restored->isVerifyCardsNeed());
    ASSERT_EQ(restored->getCardRecords().size(), 2);
    EXPECT_TRUE(restored->getCardRecords()[0]->isVerified());
    EXPECT_FALSE(restored->getCardRecords()[1]->isVerified());
    EXPECT_EQ(restored->getCardRecords()[1]->getVerifyError(), QStringLiteral("Карта заблокирована эмитентом"));
    // The receipt's three selected campaigns come back in order, and the third keeps id 30 and its
    // name.
    ASSERT_EQ(restored->getSelectedCampaigns().size(), 3);
    EXPECT_EQ(restored->getSelectedCampaigns()[2].getId(), 30);
    EXPECT_EQ(restored->getSelectedCampaigns()[2].getName(), QStringLiteral("Скидка 30"));
}

} // namespace
