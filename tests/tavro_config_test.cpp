// The host configuration read from INI files under a moved root.
#include <config.h>
#include <dictionariesdao.h>
#include <services.h>
#include <session.h>
#include <singleton.h>

#include "corefixture.h"

#include <gtest/gtest.h>

namespace {

class ConfigTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;

    void SetUp() override
    {
        // The main file sets cashCode=5, and the files in pintel.ini.d override it.
        // LaterFilesOverrideEarlierOnes expects 7 because 10-b.ini sorts after 05-a.ini by name,
        // even though 05-a.ini is written after it. So it is name order that decides, not write
        // order.
        core.writeHostFile("/bellmora/cash/conf/pintel.ini",
                           "[GUI]\npricePrecisionToShow=3\npriceThousandSeparate=true\n"
                           "[DravoMirel]\naddress=127.0.0.1:3200\ncashCode=5\n"
                           "paymentFailCustomerCodes=12, 15,17\n"
                           "[MarkedGoods.tobacco]\nmask=^01\n");
        // This file is written before 05-a.ini, so the order of writing differs from the order of
        // names. Only name order can produce the expected cashCode 7.
        core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/10-b.ini", "[DravoMirel]\ncashCode=7\n");
        core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/05-a.ini",
                           "[DravoMirel]\ncashCode=6\ntitle=Касса самообслуживания\n");
        // This file sits in a subdirectory of pintel.ini.d and is not read by default. Its
        // cashCode=9, its tags and its shoes group appear only after addAdditionalPath to this
        // directory and a reload.
        core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/dravo-mirel/mirel.ini",
                           "[DravoMirel]\ncashCode=9\n[DravoMirel.tags]\n100=alcohol,18+\n200=fresh\n"
                           "[MarkedGoods.shoes]\nmask=^02\n");
        // The .txt suffix keeps this file out, so its cashCode=1 must never be the value read.
        core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/skipped.txt", "[DravoMirel]\ncashCode=1\n");
    }

    // All tests share the one Config singleton. A test that writes host files after its first read
    // must call reload before it sees them.
    Config *config() { return Singleton<Config>::getInstance(); }
};

TEST_F(ConfigTest, TypedReadsWithDefaults)
{
    Config *c = config();
    struct Case
    {
        const char *key;
        // QVariant lets one table hold ints, bools, strings and string lists side by side.
        QVariant expected;
        QVariant got;
    } cases[] = {
        {"GUI:pricePrecisionToShow", 3, c->getInt("GUI:pricePrecisionToShow", 2)},
        {"GUI:priceThousandSeparate", true, c->getBool("GUI:priceThousandSeparate", false)},
        {"missing int", -1, c->getInt("DravoMirel:creditCode", -1)},
        {"missing bool", true, c->getBool("Card:findCardByPhoneNumber", true)},
        {"not a number", 4, c->getInt("DravoMirel:address", 4)},
        {"string", "127.0.0.1:3200", c->getString("DravoMirel:address", "x")},
        {"missing string", "[0-9]*", c->getString("MarkedGoods:notMatchingBarcodesMask", "[0-9]*")},
        {"string list", QStringList{"12", "15", "17"}, c->getStringList("DravoMirel:paymentFailCustomerCodes")},
        {"missing list", QStringList{}, c->getStringList("DravoMirel:nothing")},
    };
    for (const Case &row : cases) {
        // SCOPED_TRACE tags any failure with the row's key, because the loop alone would not say
        // which row failed.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.got, row.expected);
    }
}

// The trace is: pintel.ini gives 5, 05-a.ini gives 6, 10-b.ini gives 7, and skipped.txt is
// ignored. The title comes from 05-a.ini and survives because 10-b.ini does not set it. Files
// therefore override key by key, not as whole groups.
TEST_F(ConfigTest, LaterFilesOverrideEarlierOnes)
{
    // pintel.ini, then pintel.ini.d sorted by name (05-a before 10-b); only *.ini.
    EXPECT_EQ(config()->getInt("DravoMirel:cashCode", -1), 7);
    EXPECT_EQ(config()->getString("DravoMirel:title"), QString::fromUtf8("Касса самообслуживания"));

    // addAdditionalPath is static and changes nothing until reload. Afterwards the 9 from
    // mirel.ini beats the 7, so the extra directory is read after pintel.ini.d.
    Config::addAdditionalPath(QDir("/bellmora/cash/conf/pintel.ini.d/dravo-mirel"));
    config()->reload();
    EXPECT_EQ(config()->getInt("DravoMirel:cashCode", -1), 9);

    // A value set through setValue still wins after reload, over the 9 from the additional path.
    config()->setValue("DravoMirel:cashCode", 11);
    config()->reload();
    EXPECT_EQ(config()->getInt("DravoMirel:cashCode", -1), 11);
}

TEST_F(ConfigTest, ChildKeysAndPatternGroups)
{
    // The tags group and the shoes group live only in mirel.ini, so this test adds the path itself
    // rather than relying on another test.
    Config::addAdditionalPath(QDir("/bellmora/cash/conf/pintel.ini.d/dravo-mirel"));
    config()->reload();
    EXPECT_EQ(config()->getChildKeys("DravoMirel.tags"), (QStringList{"100", "200"}));
    // A value such as "alcohol,18+" under a dotted group reads as a list split on the comma.
    EXPECT_EQ(config()->getStringList("DravoMirel.tags:100"), (QStringList{"alcohol", "18+"}));
    // The wildcard collects groups from two files, tobacco from pintel.ini and shoes from
    // mirel.ini. They come back sorted by name, so shoes comes first.
    EXPECT_EQ(config()->getGroups("MarkedGoods.*"), (QStringList{"MarkedGoods.shoes", "MarkedGoods.tobacco"}));
    EXPECT_EQ(config()->getGroups("Marked"), QStringList{}); // the pattern must match the whole name
    EXPECT_EQ(config()->getString("MarkedGoods.shoes:mask"), "^02");
}

} // namespace

namespace {

TEST_F(ConfigTest, AttendantsAndMenusOfTheSimulatedCheckoutComeFromTheHost)
{
    // Users map a display name to a barcode. The menu items are written out of order as item2,
    // item1 and item10, to check how they are sorted.
    core.writeHostFile("/bellmora/cash/conf/pintel.ini.d/20-checkout.ini",
                       "[Tavro.users]\nКассир=2000000000017\n"
                       "[Tavro.menu.1]\ntitle=Меню кассира\nitem2=Подменю|COMMAND_MENU|id=2\n"
                       "item1=Отчёт без гашения|36\nitem10=Последний|DRAVO_PRINT|template=exit\n");
    // This file is written after SetUp, so reload is required before any reader sees it.
    config()->reload();

    AuthenticationManager users;
    // Login succeeds only for a barcode listed under Tavro.users; any other barcode is refused.
    EXPECT_TRUE(users.login(Credentials("2000000000017")));
    EXPECT_FALSE(users.login(Credentials("2000000000024")));

    EXPECT_EQ(config()->getChildKeys("Tavro.users"), QStringList{QString::fromUtf8("Кассир")});
    // After the login, the session's cashier name is the key of the matching Tavro.users entry.
    EXPECT_EQ(Singleton<Session>::getInstance()->getCashierName(), QString::fromUtf8("Кассир"));

    DictionariesDao dictionaries;
    // getMenu(1) reads [Tavro.menu.1]. Items are ordered by the number after "item", giving 1, 2,
    // 10. A plain string sort would put item10 before item2.
    const Menu menu = dictionaries.getMenu(1);
    EXPECT_EQ(menu.title.ru(), QString::fromUtf8("Меню кассира"));
    ASSERT_EQ(menu.items.size(), 3);
    // In "text|36" a numeric second field becomes the item's code.
    EXPECT_EQ(menu.items[0].code, 36);
    // A non-numeric second field is a command name, and a third field of the form key=value
    // becomes an argument pair whose value stays the string "2".
    EXPECT_EQ(menu.items[1].command, "COMMAND_MENU");
    EXPECT_EQ(menu.items[1].arguments.value(0), (QPair<QString, QVariant>("id", "2")));
    EXPECT_EQ(menu.items[2].text, "Последний"); // item10 comes after item2
    // A menu with no group gives an empty item list rather than failing.
    EXPECT_TRUE(dictionaries.getMenu(2).items.isEmpty());
}

} // namespace
