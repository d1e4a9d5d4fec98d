// Editing the receipt end to end: bridge-launcher as a process of its own
// with the stand-in's simulated checkout, driven by the test front-end.
#include "launcherprocess.h"
#include "testfrontend.h"

#include <saledocument.h>
#include <uncloseddocumentlogic.h>

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <csignal>

namespace {

using testsupport::TestFrontEnd;

// Builds a position directly from its arguments. Item and card share code, name and unit, and the
// sum is price times quantity: 45.5 × 2 = 91 for the bread.
QSharedPointer<TGoodsItem> position(const QString &code, const QString &name, const TmcUnit &unit, double price,
                                    double quantity)
{
    QSharedPointer<Tmc> goods(new Tmc);
    goods->setCode(code);
    goods->setName(name);
    goods->setTmcUnit(unit);
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setTmc(goods);
    item->setName(name);
    item->setBcode(code);
    item->setTmcUnit(unit);
    item->setPrice(price);
    item->setQuantity(quantity);
    item->setSumb(price * quantity);
    return item;
}

// The shop of these tests: bakery goods in a pick-list group, cheese sold at
// three prices, a card that fails verification.
const char kShop[] = R"ini(
[Tavro.goods.2001]
name = Батон нарезной
price = 45.50
pickListGroup = bakery

[Tavro.goods.2002]
name = Багет
price = 39.90
pickListGroup = bakery

[Tavro.goods.3001]
name = Сыр Российский
price = 899
indexPrices = 1:899.00:Розничная, 2:799.00:По карте, 3:749.00:Оптовая

[Tavro.goods.4001]
name = Яблоки
price = 120
unit = кг

[Tavro.picklist.bakery]
name = Выпечка

[Tavro.picklist.cakes]
name = Торты
parent = bakery

[Tavro.cards.7770003]
name = Гость
verifyError = Карта не прошла проверку
)ini";

class SaleEditProcessTest : public ::testing::Test
{
protected:
    // Declared before launcher, which is constructed with a reference to it. Members are built in
    // declaration order, so swapping the two would hand launcher an unbuilt object.
    TestFrontEnd frontEnd;
    testsupport::LauncherProcess launcher{frontEnd};

    // Further host configuration of a test.
    virtual QByteArray settings() const { return QByteArray(); }

    // A receipt left open by an earlier run: bread (2 pieces), apples
    // (1.5 kg), cheese whose price is still to be chosen; cards "Анна" and
    // "Гость" (not verified yet), coupons, two discount campaigns.
    void SetUp() override
    {
        SaleDocument document;
        document.setStatus(EDocument::OPEN);
        document.addGoodsItem(position("2001", "Батон нарезной", TmcUnit("шт", false), 45.5, 2));
        document.addGoodsItem(position("4001", "Яблоки", TmcUnit("кг", true), 120, 1.5));
        document.addGoodsItem(position("3001", "Сыр Российский", TmcUnit("шт", false), 899, 1));
        // Marks the cheese, position 3, as needing its price chosen, which later brings up its
        // price table during the receipt checks.
        document.getPosition(3)->setSelectPriceNeed(true);
        QList<QSharedPointer<DocumentCardRecord>> cards;
        for (const char *name : {"Анна", "Гость"}) {
            cards.append(QSharedPointer<DocumentCardRecord>::create());
            cards.last()->setName(QString::fromUtf8(name));
        }
        // Only the last card, Гость, is unverified, with the same message the shop file gives card
        // 7770003.
        cards.last()->setVerified(false);
        cards.last()->setVerifyError(QStringLiteral("Карта не прошла проверку"));
        document.setCardRecords(cards);
        document.setVerifyCardsNeed(true);
        QVector<QSharedPointer<Coupon>> coupons;
        for (const char *number : {"SALE10", "SALE20"}) {
            coupons.append(QSharedPointer<Coupon>::create());
            coupons.last()->setNumber(QString::fromUtf8(number));
        }
        document.setCoupons(coupons);
        document.setSelectedCampaigns({SelectedCampaign(10, "Скидка 10"), SelectedCampaign(20, "Скидка 20")});
        bool saved = false;
        // Saved under the host root before the process starts, so the launched process begins with
        // this receipt open.
        launcher.withHostRoot([&] { saved = UnclosedDocumentLogic::save(document); });
        ASSERT_TRUE(saved);
        // settings() is called here, after construction, so a subclass's override takes effect;
        // its text is appended after the shop sections.
        ASSERT_TRUE(launcher.writeHostFile("/bellmora/cash/conf/pintel.ini.d/shop.ini", QByteArray(kShop) + settings()));

        // Startup order: launch the process, wait for one front-end stream, send EvInit, and let
        // tests begin only after initComplete.
        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
        ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
        frontEnd.pushEvent(mirel::EvInit());
        ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    }

    void TearDown() override
    {
        // The shutdown event goes out before waiting, so the process has a reason to exit.
        frontEnd.pushEvent(mirel::EvShutdown());
        EXPECT_TRUE(launcher.waitExit());
    }

    template <typename Request>
    Request last(const std::string &method) const
    {
        const auto calls = frontEnd.calls(method);
        return calls.empty() ? Request() : calls.back().template as<Request>();
    }

    std::vector<int> positionIds() const
    {
        std::vector<int> ids;
        // Ids come from the latest updateCheck, so they show the receipt as last sent to the
        // front-end.
        const mirel::Check check = last<mirel::Check>("updateCheck");
        for (const auto &item : check.positions())
            ids.push_back(item.id());
        return ids;
    }

    // Quantity 0 makes the bridge prompt with getItemQuantity, as the test below shows; a non-zero
    // value is applied directly.
    void changeQuantity(int id, int quantity)
    {
        mirel::EvChangeQuantity change;
        change.set_id(id);
        change.set_quantity(quantity);
        frontEnd.pushEvent(change);
    }

    void removeItem(mirel::Check::ItemType type, int id)
    {
        mirel::EvRemoveItem remove;
        remove.set_type(type);
        remove.set_id(id);
        frontEnd.pushEvent(remove);
    }
};

TEST_F(SaleEditProcessTest, ChangeQuantitiesAndRemovePositions)
{
    // 1. Directly: bread becomes 3 pieces.
    changeQuantity(1, 3);
    // waitCalls counts every call of a method so far, so each later wait asks for one more.
    ASSERT_TRUE(frontEnd.waitCalls("changeQuantityResult", 1, 20000));
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").result(), mirel::OK);
    EXPECT_EQ(last<mirel::Check>("updateCheck").positions(0).quantity(), 3);
    // 3 × 45.50 = 136.50, sent as 13650 hundredths.
    EXPECT_EQ(last<mirel::Check>("updateCheck").positions(0).sum(), 13650);

    // 2. By the prompt: apples, shown at 1500 g, become 750 g.
    mirel::GetItemQuantityReply reply;
    reply.set_result(true);
    reply.set_quantity(750);
    frontEnd.setReply("getItemQuantity", reply);
    // 1.5 kg is offered as 1500, and the reply of 750 comes back as weight 750.
    changeQuantity(2, 0);
    ASSERT_TRUE(frontEnd.waitCalls("changeQuantityResult", 2, 20000));
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").result(), mirel::OK);
    EXPECT_EQ(last<mirel::GetItemQuantityRequest>("getItemQuantity").quantity(), 1500);
    EXPECT_EQ(last<mirel::Check>("updateCheck").positions(1).weight(), 750);

    // 3. An unknown id: ERROR and no prompt.
    changeQuantity(9, 0);
    ASSERT_TRUE(frontEnd.waitCalls("changeQuantityResult", 3, 20000));
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").error(),
              "Позиция не найдена в документе");
    // Still one prompt: the unknown id is refused before any prompt.
    EXPECT_EQ(frontEnd.calls("getItemQuantity").size(), 1u);

    // 4. Zero from the prompt goes to the core, which refuses it.
    reply.set_quantity(0);
    frontEnd.setReply("getItemQuantity", reply);
    changeQuantity(3, 0);
    ASSERT_TRUE(frontEnd.waitCalls("changeQuantityResult", 4, 20000));
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").error(),
              "Недопустимое значение количества");

    // 5. Removing the apples leaves the other ids as they were; a payment
    // that is not there removes nothing.
    removeItem(mirel::Check::POSITION, 2);
    ASSERT_TRUE(frontEnd.waitCalls("removeItemResult", 1, 20000));
    EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").result(), mirel::OK);
    EXPECT_EQ(positionIds(), (std::vector<int>{1, 3}));
    // This receipt has no payments, so payment 0 does not exist.
    removeItem(mirel::Check::PAYMENT, 0);
    ASSERT_TRUE(frontEnd.waitCalls("removeItemResult", 2, 20000));
    EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").error(), "Позиция не найдена в документе");
    EXPECT_EQ(positionIds(), (std::vector<int>{1, 3}));
}

TEST_F(SaleEditProcessTest, RemoveACardACouponAndADiscount)
{
    // Cards and coupons are addressed by their index from 0, discounts by campaign id. Card 0 is
    // Анна, coupon 1 is SALE20, and discount 20 is the second campaign, which leaves Гость, SALE10
    // and 10, as checked at the end.
    struct Step
    {
        mirel::Check::ItemType type;
        int id;
        int cards, coupons, discounts; // left on the receipt
    } steps[] = {
        {mirel::Check::CARD, 0, 1, 2, 2},
        {mirel::Check::COUPON, 1, 1, 1, 2},
        {mirel::Check::DISCOUNT, 20, 1, 1, 1},
    };
    int answers = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.type);
        removeItem(step.type, step.id);
        // answers is incremented before the wait, so each step waits for its own reply.
        ASSERT_TRUE(frontEnd.waitCalls("removeItemResult", ++answers, 20000));
        EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").result(), mirel::OK);
        const mirel::Check check = last<mirel::Check>("updateCheck");
        EXPECT_EQ(check.cards_size(), step.cards);
        EXPECT_EQ(check.coupons_size(), step.coupons);
        EXPECT_EQ(check.discounts_size(), step.discounts);
        EXPECT_EQ(check.positions_size(), 3);
    }
    const mirel::Check check = last<mirel::Check>("updateCheck");
    EXPECT_EQ(check.cards(0).name(), "Гость");
    EXPECT_EQ(check.coupons(0).name(), "SALE10");
    EXPECT_EQ(check.discounts(0).id(), 10);
}

// 1. The cheese's three prices come as a table; "Редакт. чек" leads to
// editCheck, then the table again; the price chosen is on the receipt.
// 2. Card "Гость" fails its verification: its message, then editCheck, while
// which the customer takes the card back; the checks complete once.
TEST_F(SaleEditProcessTest, ReceiptChecksChooseThePriceAndShowAFailingCard)
{
    // The counter is shared by the handler's copies and is atomic, since the handler may run on
    // another thread. The first table call answers with no result and no id, the cancel button;
    // the second answers id "2".
    auto tables = std::make_shared<std::atomic<int>>(0);
    frontEnd.setHandler("table", [tables](const auto &, auto *reply, auto *) {
        auto *table = static_cast<mirel::TableReply *>(reply);
        table->set_result(++*tables > 1);
        table->set_id(*tables > 1 ? "2" : "");
        return grpc::Status::OK;
    });
    // Held editCheck calls wait until released, which lets the test act while the front-end is
    // inside editCheck.
    frontEnd.hold("editCheck");
    frontEnd.pushEvent(mirel::EvCheckItems());

    // The first editCheck follows the cancelled price table. Releasing it brings the table again,
    // then the failing card's message and the second editCheck.
    ASSERT_TRUE(frontEnd.waitHeld("editCheck", 1, 20000));
    frontEnd.release("editCheck");
    ASSERT_TRUE(frontEnd.waitCalls("editCheck", 2, 20000));
    ASSERT_TRUE(frontEnd.waitHeld("editCheck", 1, 20000));
    // Card 1, Гость, is removed while editCheck is held, so the checks complete once it is
    // released.
    removeItem(mirel::Check::CARD, 1);
    ASSERT_TRUE(frontEnd.waitCalls("removeItemResult", 1, 20000));
    frontEnd.release("editCheck");
    ASSERT_TRUE(frontEnd.waitCalls("checkItemsComplete", 1, 20000));

    ASSERT_EQ(frontEnd.calls("table").size(), 2u);
    const auto table = frontEnd.calls("table")[0].as<mirel::TableRequest>();
    EXPECT_EQ(table.title(), "Выберите цену товара");
    EXPECT_EQ(table.text(), "Сыр Российский");
    EXPECT_EQ(table.cancelbutton(), "Редакт. чек");
    ASSERT_EQ(table.headers_size(), 3);
    EXPECT_EQ(table.headers(0).name(), "Индекс");
    EXPECT_EQ(table.headers(1).name(), "Наименование");
    EXPECT_EQ(table.headers(2).name(), "Цена");
    ASSERT_EQ(table.rows_size(), 3);
    // Row 2 is the "По карте" price the handler chooses, so the cheese becomes 799.00, sent as
    // 79900.
    EXPECT_EQ(table.rows(1).id(), "2");
    EXPECT_EQ(std::vector<std::string>(table.rows(1).cells().begin(), table.rows(1).cells().end()),
              (std::vector<std::string>{"2", "По карте", "799.00"}));

    EXPECT_EQ(last<mirel::MessageRequest>("message").text(), "Карта не прошла проверку");
    EXPECT_EQ(frontEnd.calls("editCheck").size(), 2u);
    EXPECT_EQ(frontEnd.calls("checkItemsComplete").size(), 1u);
    const mirel::Check check = last<mirel::Check>("updateCheck");
    EXPECT_EQ(check.positions(2).price(), 79900);
    ASSERT_EQ(check.cards_size(), 1);
    EXPECT_EQ(check.cards(0).name(), "Анна");
    // checkitems is false in the last updateCheck, after the checks completed.
    EXPECT_FALSE(check.checkitems());
}

TEST_F(SaleEditProcessTest, PickListWithoutPrices)
{
    // An empty event asks for the top level, where only bakery appears because cakes has a parent.
    // Without the price setting, goods come with price 0 and an empty unit.
    frontEnd.pushEvent(mirel::EvGetPickList());
    mirel::EvGetPickList bakery;
    bakery.set_groupid("bakery");
    frontEnd.pushEvent(bakery);
    ASSERT_TRUE(frontEnd.waitCalls("getPickListResult", 2, 20000));
    const auto top = frontEnd.calls("getPickListResult")[0].as<mirel::GetPickListResultRequest>();
    ASSERT_EQ(top.items_size(), 1);
    EXPECT_EQ(top.items(0).name(), "Выпечка");
    EXPECT_TRUE(top.items(0).isgroup());
    const auto group = last<mirel::GetPickListResultRequest>("getPickListResult");
    ASSERT_EQ(group.items_size(), 3);
    EXPECT_EQ(group.items(0).id(), "cakes");
    EXPECT_EQ(group.items(1).name(), "Батон нарезной");
    EXPECT_EQ(group.items(1).price(), 0);
    EXPECT_EQ(group.items(2).unit(), "");
}

class PricedPickListProcessTest : public SaleEditProcessTest
{
protected:
    // Appended after the shop text; the leading newline keeps the section header on its own line.
    QByteArray settings() const override { return "\n[DravoMirel]\npickListWithPrice = true\n"; }
};

// The front-end's own pick list with prices, then the core's pick list
// (a command of the stand-in) whose choice is added to the receipt.
TEST_F(PricedPickListProcessTest, PickListsWithPricesAndTheCoresDialog)
{
    mirel::EvGetPickList bakery;
    bakery.set_groupid("bakery");
    // The filter "баг" leaves only Багет, whose 39.90 is sent as 3990.
    bakery.set_filter("баг");
    frontEnd.pushEvent(bakery);
    ASSERT_TRUE(frontEnd.waitCalls("getPickListResult", 1, 20000));
    const auto list = last<mirel::GetPickListResultRequest>("getPickListResult");
    ASSERT_EQ(list.items_size(), 1);
    EXPECT_EQ(list.items(0).name(), "Багет");
    EXPECT_EQ(list.items(0).price(), 3990);
    EXPECT_EQ(list.items(0).unit(), "шт");

    mirel::PickListReply picked;
    picked.set_selected("2002");
    // Set before the command so the core's pick-list dialog gets 2002 as the front-end's choice.
    frontEnd.setReply("pickList", picked);
    mirel::EvAction command;
    // The command's arguments name the action and the group to offer.
    for (const auto &[name, value] : {std::pair{"command", "PICK_GOODS"}, std::pair{"group", "bakery"}}) {
        mirel::Arg *arg = command.add_args();
        arg->set_name(name);
        arg->set_value(value);
    }
    frontEnd.pushEvent(command);
    ASSERT_TRUE(frontEnd.waitCalls("actionResult", 1, 20000));
    EXPECT_EQ(last<mirel::ActionResultRequest>("actionResult").result(), mirel::OK);
    const auto dialog = last<mirel::PickListRequest>("pickList");
    // The dialog offers cakes, Батон and Багет; the chosen Багет becomes a fourth position with id
    // 4.
    ASSERT_EQ(dialog.items_size(), 3);
    EXPECT_EQ(dialog.items(2).price(), 3990);
    const mirel::Check check = last<mirel::Check>("updateCheck");
    ASSERT_EQ(check.positions_size(), 4);
    EXPECT_EQ(check.positions(3).name(), "Багет");
    EXPECT_EQ(check.positions(3).id(), 4);
}

} // namespace
