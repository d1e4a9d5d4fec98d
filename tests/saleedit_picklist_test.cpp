// Goods pick lists: the front-end's own (EvGetPickList) and the core's
// pick-list dialog (143), over the stand-in's goods dictionary.
#include "saleedit_fixture.h"

#include <basicexception.h>
#include <catalogue.h>
#include <config.h>
#include <dialog.h>
#include <dictionariesdao.h>
#include <mockfactory.h>
#include <picklistparams.h>

#include "dialogs.pb.h"
#include "misc.pb.h"

namespace {

using saleedittest::SaleEditTest;

// The unit's flag is true only for "кг". A catalogue is attached only when one is given, so cards
// made without it belong to no catalogue group.
QSharedPointer<Tmc> card(const QString &code, const QString &name, double price, const QString &unit,
                         const QString &catalogue = QString())
{
    QSharedPointer<Tmc> goods(new Tmc);
    goods->setCode(code);
    goods->setName(name);
    goods->setPrice(price);
    goods->setTmcUnit(TmcUnit(unit, unit == QStringLiteral("кг")));
    if (!catalogue.isEmpty())
        goods->setCatalogs({TmcCatalog(catalogue)});
    return goods;
}

class PickListTest : public SaleEditTest
{
protected:
    // Bakery (with a subgroup of cakes) and fruit; "2003" has no goods card.
    void SetUp() override
    {
        SaleEditTest::SetUp();
        // Cards go into the TmcFactory singleton and groups into the DictionariesDao singleton.
        // Each group entry gives id, name, picture, parent id and goods codes, as the expected
        // lists show; "cakes" has parent "bakery", so it appears inside bakery and not at the top
        // level.
        TmcFactory *factory = Singleton<TmcFactory>::getInstance();
        factory->addTmc(card("2001", "Батон нарезной", 45.5, "шт", "bread"));
        factory->addTmc(card("2002", "Багет", 12.345, "шт", "bread"));
        factory->addTmc(card("2004", "Круассан", 79, "шт", "bread"));
        factory->addTmc(card("3001", "Яблоки Гала", 119.9, "кг", "fruit"));
        DictionariesDao *dao = Singleton<DictionariesDao>::getInstance();
        dao->setGoodsPicture("2001", "YmF0b24=");
        dao->setPickListGroup({"bakery", "Выпечка", "cGljdHVyZQ==", "", {"2001", "2002", "2003", "2004"}});
        dao->setPickListGroup({"cakes", "Торты", "", "bakery", {}});
        dao->setPickListGroup({"fruit", "Фрукты", "", "", {"3001"}});
    }

    mirel::GetPickListResultRequest ask(const char *group, const char *filter = "", std::vector<std::string> codes = {})
    {
        mirel::EvGetPickList event;
        event.set_groupid(group);
        event.set_filter(filter);
        for (const std::string &code : codes)
            event.add_codes(code);
        // Calls are cleared first so the single expected getPickListResult belongs to this event
        // alone.
        frontEnd.clearCalls();
        bridge->deliver(event);
        EXPECT_EQ(methods(), std::vector<std::string>{"getPickListResult"});
        return last<mirel::GetPickListResultRequest>("getPickListResult");
    }

    static std::string summary(const mirel::GetPickListResultRequest &list)
    {
        std::string text;
        for (const auto &item : list.items()) {
            // One text per item: group ids in brackets, price in hundredths (45.5 gives 4550), and
            // "b64:" before the image data for BASE64 images. Items without a picture still come
            // as BASE64 with empty data.
            text += (item.isgroup() ? "[" + item.id() + "]" : item.id()) + " " + item.name() + " "
                + std::to_string(item.price()) + " " + item.unit() + " "
                + (item.image().type() == mirel::Image::BASE64 ? "b64:" : "?:") + item.image().data() + "; ";
        }
        return text;
    }
};

TEST_F(PickListTest, PagesThroughGroupsWithAndWithoutPrices)
{
    struct Case
    {
        const char *name;
        bool withPrice;
        const char *group;
        const char *filter;
        std::vector<std::string> codes;
        std::string items;
    } cases[] = {
        {"top level", false, "", "", {}, "[bakery] Выпечка 0  b64:cGljdHVyZQ==; [fruit] Фрукты 0  b64:; "},
        {"a group without prices", false, "bakery", "", {},
         "[cakes] Торты 0  b64:; 2001 Батон нарезной 0  b64:YmF0b24=; 2002 Багет 0  b64:; 2004 Круассан 0  b64:; "},
        // 12.345 is sent as 1235 hundredths.
        {"a group with prices", true, "bakery", "", {},
         "[cakes] Торты 0  b64:; 2001 Батон нарезной 4550 шт b64:YmF0b24=; 2002 Багет 1235 шт b64:; "
         "2004 Круассан 7900 шт b64:; "},
        {"filtered, case ignored", true, "bakery", "БА", {}, "2001 Батон нарезной 4550 шт b64:YmF0b24=; 2002 Багет 1235 шт b64:; "},
        {"an empty group", true, "cakes", "", {}, ""},
        {"an unknown group", true, "no-such", "", {}, ""},
        {"codes in the event's order", true, "", "", {"3001", "9999", "2002"},
         "3001 Яблоки Гала 11990 кг b64:; 2002 Багет 1235 шт b64:; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case; with it off, goods come with price 0 and an empty unit. The filter
        // "БА" keeps Батон and Багет but not Круассан, "2003" is skipped for lacking a card, and
        // code "9999" is dropped while 3001 and 2002 keep the event's order.
        Singleton<Config>::getInstance()->setValue("DravoMirel:pickListWithPrice", c.withPrice);
        EXPECT_EQ(summary(ask(c.group, c.filter, c.codes)), c.items);
    }
}

// The front-end's codes are barcodes or goods codes as the bridge is told:
// the dictionary looks them up as one or the other.
TEST_F(PickListTest, CodesAreBarcodesWhenTheBridgeIsSoConfigured)
{
    // Pears are reachable only by barcode 4600000000035 and apples only by code 3001, so each mode
    // finds exactly one of the two codes sent.
    auto pears = card("3002", "Груши", 150, "кг");
    pears->setBarcodes({"4600000000035"});
    Singleton<TmcFactory>::getInstance()->addTmc(pears);
    struct Case
    {
        const char *name;
        bool barcodes;
        std::string items;
    } cases[] = {
        {"goods codes", false, "3001 Яблоки Гала 0  b64:; "},
        {"barcodes", true, "3002 Груши 0  b64:; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Singleton<Config>::getInstance()->setValue("DravoMirel:pickListCodesIsBarcodes", c.barcodes);
        EXPECT_EQ(summary(ask("", "", {"4600000000035", "3001"})), c.items);
    }
}

TEST_F(PickListTest, CataloguesAsGroupsWhenTheBridgeIsSoConfigured)
{
    // With catalogues as groups, the top level lists each catalogue with its id as its name, and a
    // catalogue lists its goods.
    bridge->catalogPicklist = true;
    EXPECT_EQ(summary(ask("")), "[bread] bread 0  b64:; [fruit] fruit 0  b64:; ");
    EXPECT_EQ(summary(ask("fruit")), "3001 Яблоки Гала 0  b64:; ");
}

// A listed code whose goods card is gone is sent with price 0; the entries
// after it still get theirs.
TEST_F(PickListTest, GoodsWithoutACardAreSentWithoutAPrice)
{
    Singleton<Config>::getInstance()->setValue("DravoMirel:pickListWithPrice", true);
    Singleton<DictionariesDao>::getInstance()->setPickListGroup({"shelf", "Полка", "", "", {"2001", "2004"}});
    TmcFactory *factory = Singleton<TmcFactory>::getInstance();
    // Read before the old factory is deleted, so the replacement can be filled with the same
    // cards.
    const QList<QSharedPointer<Tmc>> all = factory->allTmc();
    // The dictionary lists 2001 while the goods factory no longer knows it.
    struct Forgetful : TmcFactory
    {
        QSharedPointer<Tmc> createTmc(const QString &code, int searchMode, int options) const override
        {
            // The first lookup of "2001" succeeds and every later one throws. So 2001 keeps its
            // picture but comes with price 0 and no unit, while 2004 after it still gets 7900.
            if (code == QStringLiteral("2001") && ++asked > 1)
                throw BarcodeNotFoundException(code);
            return TmcFactory::createTmc(code, searchMode, options);
        }
        mutable int asked = 0;
    };
    auto *forgetful = new Forgetful;
    for (const auto &goods : all)
        forgetful->addTmc(goods);
    // The singleton's instance is swapped by hand: the old one is deleted, and the new one serves
    // every later lookup in this test.
    delete Singleton<TmcFactory>::instance;
    Singleton<TmcFactory>::instance = forgetful;
    EXPECT_EQ(summary(ask("shelf")), "2001 Батон нарезной 0  b64:YmF0b24=; 2004 Круассан 7900 шт b64:; ");
}

// Any other failure of the goods lookup still answers the front-end, with
// an empty list.
TEST_F(PickListTest, AFailingLookupAnswersAnEmptyList)
{
    Singleton<Config>::getInstance()->setValue("DravoMirel:pickListWithPrice", true);
    struct Broken : TmcFactory
    {
        QSharedPointer<Tmc> createTmc(const QString &, int, int) const override
        {
            // Every lookup fails with an error that is not a missing barcode. The bridge still
            // answers, with no items, and logs the error text once.
            throw std::runtime_error("справочник недоступен");
        }
    };
    delete Singleton<TmcFactory>::instance;
    Singleton<TmcFactory>::instance = new Broken;
    EXPECT_EQ(ask("", "", {"2001"}).items_size(), 0);
    EXPECT_EQ(sandbox.log.count("Ошибка получения списка товаров: справочник недоступен", "dravo-mirel"), 1);
}

TEST_F(PickListTest, GroupsComeFromTheHostConfiguration)
{
    sandbox.core.writeHostFile("/bellmora/cash/conf/pintel.ini",
                               "[Tavro.picklist.bakery]\n"
                               "name = Хлеб и выпечка\n"
                               "goods = 2004, 2001\n"
                               "[Tavro.picklist.cakes]\n"
                               "name = Торты\n"
                               "parent = bakery\n");
    // Both singletons are reset so they are rebuilt from the newly written host file. The
    // fixture's groups no longer show, and bakery's goods follow the file's order, 2004 then 2001.
    Singleton<Config>::reset();
    Singleton<DictionariesDao>::reset();
    EXPECT_EQ(summary(ask("")), "[bakery] Хлеб и выпечка 0  b64:; ");
    EXPECT_EQ(summary(ask("bakery")), "[cakes] Торты 0  b64:; 2004 Круассан 0  b64:; 2001 Батон нарезной 0  b64:; ");
}

class PickListDialogTest : public PickListTest
{
protected:
    core::BasicDialog::Result raise(const QVariantMap &arguments, const std::string &selected)
    {
        mirel::PickListReply reply;
        reply.set_selected(selected);
        // The reply is set before exec so the front-end answers with `selected`. Calls are cleared
        // so last() sees only this dialog's request.
        frontEnd.setReply("pickList", reply);
        frontEnd.clearCalls();
        return MockFactory<Dialog>::creator()->exec(143, arguments);
    }
};

TEST_F(PickListDialogTest, ShowsTheCoresListAndAnswersTheChoice)
{
    tr::Tr::addTranslation("en", "pickBread", "Choose bread");
    tr::Tr::setUiLanguage("en");
    Singleton<Config>::getInstance()->setValue("DravoMirel:pickListWithPrice", true);
    PickListParams params;
    params.title = tr::Tr("pickBread", "Выберите хлеб");
    params.groupId = "bakery";
    params.filter = "ба";

    // The title arrives translated to the UI language, forCustomer defaults to true and attention
    // to false. The filter "ба" offers 2001 and 2002, and 2002's price of 12.345 is sent as 1235.
    core::BasicDialog::Result answer = raise({{"params", QVariant::fromValue(params)}}, "2002");
    const auto request = last<mirel::PickListRequest>("pickList");
    EXPECT_EQ(request.title(), "Choose bread");
    EXPECT_TRUE(request.forcustomer());
    EXPECT_FALSE(request.attention());
    EXPECT_GT(request.callid(), 0);
    ASSERT_EQ(request.items_size(), 2);
    EXPECT_EQ(request.items(1).id(), "2002");
    EXPECT_EQ(request.items(1).price(), 1235);
    EXPECT_EQ(request.items(1).unit(), "шт");
    EXPECT_EQ(request.items(1).image().type(), mirel::Image::BASE64);
    // Posted as text.
    EXPECT_EQ(answer.getData(), QVariant(QStringLiteral("2002")));

    // Only what was offered is a choice.
    answer = raise({{"params", QVariant::fromValue(params)}, {"forCustomer", false}, {"attention", true}}, "3001");
    EXPECT_FALSE(last<mirel::PickListRequest>("pickList").forcustomer());
    EXPECT_TRUE(last<mirel::PickListRequest>("pickList").attention());
    // 3001 was not among the offered items, so the result is an empty string.
    EXPECT_EQ(answer.getData(), QVariant(QString()));

    // The catalogues when the params' leading flag is off; no prices then.
    Singleton<Config>::getInstance()->setValue("DravoMirel:pickListWithPrice", false);
    // With ownGroups off, the group id names a catalogue, so "fruit" offers only 3001; with prices
    // off, its price is 0 and its unit empty.
    params.ownGroups = false;
    params.groupId = "fruit";
    params.filter.clear();
    answer = raise({{"params", QVariant::fromValue(params)}}, "3001");
    ASSERT_EQ(last<mirel::PickListRequest>("pickList").items_size(), 1);
    EXPECT_EQ(last<mirel::PickListRequest>("pickList").items(0).price(), 0);
    EXPECT_EQ(last<mirel::PickListRequest>("pickList").items(0).unit(), "");
    EXPECT_EQ(answer.getData(), QVariant(QStringLiteral("3001")));
}

} // namespace
