// Editing the receipt end to end: bridge-launcher as a process of its own
// with the stand-in's simulated checkout, driven by the test front-end.
#include "launcherprocess.h"
#include "testfrontend.h"

#include <saledocument.h>
#include <uncloseddocumentlogic.h>

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::TestFrontEnd;

QSharedPointer<TGoodsItem> position(const QString &name, const TmcUnit &unit, double price, double quantity)
{
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setName(name);
    item->setBcode(QStringLiteral("4600000000%1").arg(name.size()));
    item->setTmcUnit(unit);
    item->setPrice(price);
    item->setQuantity(quantity);
    item->setSumb(price * quantity);
    return item;
}

class SaleEditProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    testsupport::LauncherProcess launcher{frontEnd};

    // A receipt left open by an earlier run: bread (2 pieces), apples
    // (1.5 kg), milk; and two pick-list groups.
    void SetUp() override
    {
        SaleDocument document;
        document.setStatus(EDocument::OPEN);
        document.addGoodsItem(position(QStringLiteral("Хлеб"), TmcUnit(QStringLiteral("шт"), false), 45.5, 2));
        document.addGoodsItem(position(QStringLiteral("Яблоки"), TmcUnit(QStringLiteral("кг"), true), 120, 1.5));
        document.addGoodsItem(position(QStringLiteral("Молоко"), TmcUnit(QStringLiteral("шт"), false), 89.9, 1));
        bool saved = false;
        launcher.withHostRoot([&] { saved = UnclosedDocumentLogic::save(document); });
        ASSERT_TRUE(saved);
        ASSERT_TRUE(launcher.writeHostFile("/bellmora/cash/conf/pintel.ini.d/picklist.ini",
                                           "[Tavro.picklist.bakery]\nname = Выпечка\n"
                                           "[Tavro.picklist.fruit]\nname = Фрукты\n"));

        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
        ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
        frontEnd.pushEvent(mirel::EvInit());
        ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    }

    void TearDown() override
    {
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
        const mirel::Check check = last<mirel::Check>("updateCheck");
        for (const auto &item : check.positions())
            ids.push_back(item.id());
        return ids;
    }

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
    ASSERT_TRUE(frontEnd.waitCalls("changeQuantityResult", 1, 20000));
    EXPECT_EQ(last<mirel::ChangeQuantityResultRequest>("changeQuantityResult").result(), mirel::OK);
    EXPECT_EQ(last<mirel::Check>("updateCheck").positions(0).quantity(), 3);
    EXPECT_EQ(last<mirel::Check>("updateCheck").positions(0).sum(), 13650);

    // 2. By the prompt: apples, shown at 1500 g, become 750 g.
    mirel::GetItemQuantityReply reply;
    reply.set_result(true);
    reply.set_quantity(750);
    frontEnd.setReply("getItemQuantity", reply);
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
    removeItem(mirel::Check::PAYMENT, 0);
    ASSERT_TRUE(frontEnd.waitCalls("removeItemResult", 2, 20000));
    EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::RemoveItemResultRequest>("removeItemResult").error(), "Позиция не найдена в документе");
    EXPECT_EQ(positionIds(), (std::vector<int>{1, 3}));
}

TEST_F(SaleEditProcessTest, PickListOfTheHostsGroups)
{
    frontEnd.pushEvent(mirel::EvGetPickList());
    ASSERT_TRUE(frontEnd.waitCalls("getPickListResult", 1, 20000));
    const auto list = last<mirel::GetPickListResultRequest>("getPickListResult");
    ASSERT_EQ(list.items_size(), 2);
    EXPECT_EQ(list.items(0).name(), "Выпечка");
    EXPECT_TRUE(list.items(0).isgroup());
    EXPECT_EQ(list.items(1).id(), "fruit");
}

} // namespace
