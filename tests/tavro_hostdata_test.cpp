// The simulated checkout's host data: goods cards, weight barcodes, limits
// and pictures as the core's services hand them out, and the open receipt
// taken up again with its goods cards.
#include "tavro_sale_fixture.h"

#include <basicexception.h>
#include <catalogue.h>
#include <couponlogic.h>
#include <credentials.h>
#include <dictionariesdao.h>
#include <hostcatalogue.h>
#include <mockfactory.h>
#include <services.h>
#include <uncloseddocumentlogic.h>

#include <QFile>
#include <QRegularExpression>

namespace {

using salefixture::SaleCoreTest;
using testsupport::CoreSandbox;

// Looks a goods card up by goods code or by any of its barcodes. Bread below is found by its
// second barcode. An unknown barcode throws BarcodeNotFoundException rather than giving back a
// null card.
QSharedPointer<Tmc> card(const QString &code)
{
    return Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);
}

// Gives the picture for a goods code or barcode as base64 text, or an empty array when there is
// none.
QByteArray picture(const QString &code)
{
    return Singleton<DictionariesDao>::getInstance()->getGoodsPicture(code);
}

TEST_F(SaleCoreTest, GoodsCardsComeFromTheHostTree)
{
    const QSharedPointer<Tmc> apples = card(QStringLiteral("42"));
    EXPECT_EQ(apples->getName(), QStringLiteral("Яблоки"));
    EXPECT_EQ(apples->getBarcode(), QStringLiteral("2000000000428"));
    EXPECT_DOUBLE_EQ(apples->getPrice(), 89.90);
    EXPECT_EQ(apples->getTmcUnit().getName(), QStringLiteral("кг"));
    EXPECT_TRUE(apples->getTmcUnit().isFractional());
    // Bit 64 is what `weighed = true` adds, as the 4 | 64 check in GoodsKeysAndTheirDefaults
    // shows.
    EXPECT_EQ(apples->getQuantityOptions(), 64);
    ASSERT_EQ(apples->getCatalogs().size(), 2);
    EXPECT_EQ(apples->getCatalogs().at(1).getCode(), QStringLiteral("12"));
    ASSERT_EQ(apples->getIndexPrices().size(), 2);
    EXPECT_EQ(apples->getIndexPrices().at(1).index, 2);
    EXPECT_DOUBLE_EQ(apples->getIndexPrices().at(1).price, 79.90);
    EXPECT_EQ(apples->getIndexPrices().at(1).name, QStringLiteral("По карте"));
    EXPECT_EQ(apples->getTaraMode(), 1);
    EXPECT_DOUBLE_EQ(apples->getTaraCapacity(), 0.05);
    EXPECT_EQ(Singleton<HostCatalogue>::getInstance()->pickListGroup(QStringLiteral("42")), QStringLiteral("fruit"));

    const QSharedPointer<Tmc> bread = card(QStringLiteral("4600000000028")); // by its second barcode
    EXPECT_EQ(bread->getCode(), QStringLiteral("1001"));
    // Both barcodes are kept in the listed order, and a lookup by either one yields card 1001.
    EXPECT_EQ(bread->getBarcodes(), (QStringList{"4600000000011", "4600000000028"}));
    EXPECT_EQ(bread->getTmcUnit().getName(), QStringLiteral("шт"));
    EXPECT_FALSE(bread->getTmcUnit().isFractional());
    EXPECT_EQ(bread->getQuantityOptions(), 0);
    EXPECT_EQ(card(QStringLiteral("1002"))->getQuantityOptions(), 32);
    EXPECT_THROW(card(QStringLiteral("4600000009999")), BarcodeNotFoundException);
}

TEST_F(SaleCoreTest, GoodsKeysAndTheirDefaults)
{
    // The file holds three cards. The first sets every key. The second has only a name, to show
    // the defaults. The third has no name.
    core.writeHostFile(salefixture::kCataloguePath, R"ini(
[Tavro.goods.1]
name = Молоко
barcodes = 111
unit = л
fractional = true
quantityOptions = 4
weighed = true
type = 7

[Tavro.goods.2]
name = Спички

[Tavro.goods.3]
barcodes = 333
price = 10
)ini");
    // The rewritten file is read only on reset, so the cards below are built from it.
    CoreSandbox::resetCore();

    const QSharedPointer<Tmc> milk = card(QStringLiteral("111"));
    EXPECT_TRUE(milk->getTmcUnit().isFractional());
    // `weighed = true` adds bit 64 to the listed options, so 4 becomes 68.
    EXPECT_EQ(milk->getQuantityOptions(), 4 | 64);
    EXPECT_EQ(milk->getType(), 7);
    // With no price key, the price is 0.
    EXPECT_DOUBLE_EQ(milk->getPrice(), 0);

    // Card 2 has no barcode, so it is found by its goods code.
    const QSharedPointer<Tmc> matches = card(QStringLiteral("2"));
    EXPECT_EQ(matches->getTmcUnit().getName(), QStringLiteral("шт"));
    EXPECT_TRUE(matches->getBarcodes().isEmpty());
    EXPECT_EQ(matches->getType(), 0);

    // a card without a name is left out
    EXPECT_THROW(card(QStringLiteral("333")), BarcodeNotFoundException);
}

TEST_F(SaleCoreTest, ResetCoreReadsTheHostTreeAgain)
{
    EXPECT_DOUBLE_EQ(card(QStringLiteral("1001"))->getPrice(), 45.50);
    core.writeHostFile(salefixture::kCataloguePath, "[Tavro.goods.1001]\nname = Хлеб\nprice = 47.00\n");
    // Without a reset, the card still comes from the tree read at start, though the file has
    // changed.
    EXPECT_DOUBLE_EQ(card(QStringLiteral("1001"))->getPrice(), 45.50);

    CoreSandbox::resetCore();

    // After the reset, the file holds only 1001, so 42 is gone. The rewritten file names no weight
    // formats, so the parser has none.
    EXPECT_DOUBLE_EQ(card(QStringLiteral("1001"))->getPrice(), 47.00);
    EXPECT_THROW(card(QStringLiteral("42")), BarcodeNotFoundException);
    EXPECT_TRUE(Singleton<BcodeParser>::getInstance()->weightFormats().isEmpty());
}

TEST_F(SaleCoreTest, QuantityLimitsComeFromTheHostTreeUnlessSet)
{
    // These are the limits while the fixture's host data is in place.
    EXPECT_DOUBLE_EQ(ModifiersLogic::minQuantity(), 0.001);
    EXPECT_DOUBLE_EQ(ModifiersLogic::maxQuantity(), 100);
    // A value set in code overrides the host data until the next reset.
    ModifiersLogic::setQuantityLimits(1, 5);
    EXPECT_DOUBLE_EQ(ModifiersLogic::maxQuantity(), 5);

    core.writeHostFile(salefixture::kCataloguePath, "[Tavro.goods.1]\nname = x\n");
    CoreSandbox::resetCore();

    // The reset drops the limits set above. This file names no limits, so the core falls back to
    // 0.001 and 9999.999.
    EXPECT_DOUBLE_EQ(ModifiersLogic::minQuantity(), 0.001);
    EXPECT_DOUBLE_EQ(ModifiersLogic::maxQuantity(), 9999.999);
}

TEST(BcodeParserTest, WeightBarcodesGiveTheGoodsCodeAndTheWeight)
{
    const CoreSandbox core; // the parser starts from the (empty) host data
    BcodeParser parser;
    // Each format gives a prefix, the number of code digits and the number of weight digits. With
    // prefix "21" that is 2 + 5 + 5, and the thirteenth digit goes into neither code nor weight.
    // "2100042012345" gives code "00042" → "42" and weight "01234" → 1.234, so the weight digits
    // are read in thousandths. A "21…" barcode also starts with "2", and in these cases the "21"
    // format is the one used.
    parser.setWeightFormats({{QStringLiteral("21"), 5, 5}, {QStringLiteral("2"), 6, 5}});
    const struct
    {
        const char *name;
        QString text;
        QString code;
        QVariant weight; // invalid: no quantity
    } cases[] = {
        {"Weight", "2100042012345", "42", 1.234},
        {"TenKilograms", "2112345100000", "12345", 10.0},
        {"NoWeight", "2100042000000", "42", 0.0},
        {"AllZeroCode", "2100000001000", "0", 0.1},
        {"ShorterPrefix", "2300042012345", "300042", 1.234}, // prefix "2", six code digits
        {"TooShort", "210004201234", "210004201234", {}},
        {"TooLong", "21000420123456", "21000420123456", {}},
        {"NotDigits", "21000420123A5", "21000420123A5", {}},
        {"OtherBarcode", "4600000000011", "4600000000011", {}},
        {"Empty", "", "", {}},
    };
    // A weight barcode gives back its goods code with leading zeros dropped ("00000" gives "0").
    // Any other text comes back unchanged, with no quantity set.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container for each case keeps one case's quantity out of the next.
        ModifiersContainer modifiers;
        EXPECT_EQ(parser.parse(c.text, &modifiers), c.code);
        EXPECT_EQ(modifiers.isSetQuantity(), c.weight.isValid());
        if (c.weight.isValid()) {
            EXPECT_DOUBLE_EQ(modifiers.getQuantity().value(QStringLiteral("value")).toDouble(), c.weight.toDouble());
            // The mode QUANT_BARCODE marks a quantity that was taken from the barcode.
            EXPECT_EQ(modifiers.getQuantity().value(QStringLiteral("mode")).toInt(), int(QUANT_BARCODE));
        }
    }
}

TEST_F(SaleCoreTest, PicturesAreReadByTheCataloguesFileNamesOnly)
{
    // The DAO gives back the file's bytes base64-encoded, so the expected value is the encoded
    // content.
    const QByteArray base64 = QByteArray("PNGDATA").toBase64();
    EXPECT_EQ(picture(QStringLiteral("1001")), base64);
    // Either barcode of card 1001 finds the same picture as its goods code.
    EXPECT_EQ(picture(QStringLiteral("4600000000011")), base64);
    EXPECT_EQ(picture(QStringLiteral("4600000000028")), base64);
    EXPECT_TRUE(picture(QStringLiteral("42")).isEmpty()); // no picture
    EXPECT_TRUE(picture(QStringLiteral("bread.png")).isEmpty()); // a file name is no goods code
    EXPECT_TRUE(picture(QStringLiteral("../pictures/bread.png")).isEmpty());

    // A picture stored through the DAO is read back exactly as it was given.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture(QStringLiteral("1001"), "c2V0");
    EXPECT_EQ(picture(QStringLiteral("1001")), QByteArray("c2V0"));
}

TEST_F(SaleCoreTest, PictureNamesThatLeaveTheFolderAreRefused)
{
    // Both files exist: one a level above the pictures folder, one in a subfolder of it. So an
    // empty result below comes from refusing the name, not from a missing file.
    core.writeHostFile(QStringLiteral("/bellmora/cash/data/secret.png"), "SECRET");
    core.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/sub/x.png"), "SUB");
    core.writeHostFile(salefixture::kCataloguePath, R"ini(
[Tavro.goods.1]
name = a
picture = ../secret.png
[Tavro.goods.2]
name = b
picture = sub/x.png
[Tavro.goods.3]
name = c
picture = ..
[Tavro.goods.4]
name = d
picture = missing.png
)ini");
    CoreSandbox::resetCore();

    // Names that leave the folder, a name in a subfolder, ".." and a missing file all give an
    // empty picture.
    for (const char *code : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(picture(QString::fromLatin1(code)).isEmpty());
    }
}

// --- the open receipt taken up again ---

TEST_F(SaleCoreTest, RestoredPositionsTakeTheirCardsFromTheCatalogue)
{
    // The weighed apples take this answered quantity, 0.5 in QUANT_SCALE mode.
    answerQuantity(0.5, QUANT_SCALE);
    ASSERT_TRUE(add(QStringLiteral("2000000000428")));
    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    ASSERT_TRUE(queue()->exec(control::Action(16, {{QStringLiteral("cardNumber"), QStringLiteral("7770001")},
                                                  {QStringLiteral("cardNumberType"), 0}})));
    ASSERT_TRUE(queue()->exec(control::Action(37, {{QStringLiteral("data"), QStringLiteral("SALE10")}})));
    // The last bread is dropped, leaving a gap in the position numbers. sync then stores the
    // receipt as it now stands, with card and coupon.
    auto positions = document()->getGoodsItems();
    positions.removeLast();
    document()->setGoodsItems(positions);
    UnclosedDocumentLogic::sync();

    // The reset throws away the receipt in memory, and restore(false) rebuilds it from what sync
    // stored.
    CoreSandbox::resetCore();
    ASSERT_TRUE(MockFactory<UnclosedDocumentLogic>::creator()->restore(false));

    positions = document()->getGoodsItems();
    ASSERT_EQ(positions.size(), 2);
    const QSharedPointer<TGoodsItem> apples = positions.at(0);
    // QSharedPointer equality compares pointers, so the restored position holds the very card the
    // factory hands out for 42.
    EXPECT_EQ(apples->getTmc(), card(QStringLiteral("42")));
    EXPECT_TRUE(apples->getTmcUnit().isFractional());
    EXPECT_EQ(apples->getTmcUnit().getName(), QStringLiteral("кг"));
    EXPECT_DOUBLE_EQ(apples->getQuantity(), 0.5);
    EXPECT_EQ(apples->getBquantMode(), int(QUANT_SCALE));
    ASSERT_EQ(document()->getCardRecords().size(), 1);
    EXPECT_EQ(document()->getCardRecords().at(0)->getName(), QStringLiteral("Анна"));
    EXPECT_DOUBLE_EQ(document()->getCardRecords().at(0)->getBonusBalance().toDouble(), 150.5);
    ASSERT_EQ(document()->getCoupons().size(), 1);
    EXPECT_EQ(document()->getCoupons().at(0)->getNumber(), QStringLiteral("SALE10"));

    // The removed position's number stays used.
    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    // Positions 1 to 3 were given out before the third was removed, so the next one is 4, not 3.
    EXPECT_EQ(document()->getGoodsItems().last()->getPosnum(), 4);
}

TEST_F(SaleCoreTest, RestoredPositionWhoseCardIsGoneKeepsWhatWasStored)
{
    answerQuantity(0.5, QUANT_SCALE);
    ASSERT_TRUE(add(QStringLiteral("2000000000428")));

    // The new catalogue holds only bread, so there is no card for 42 when the receipt is restored.
    core.writeHostFile(salefixture::kCataloguePath, "[Tavro.goods.1001]\nname = Хлеб\n");
    CoreSandbox::resetCore();
    ASSERT_TRUE(MockFactory<UnclosedDocumentLogic>::creator()->restore(false));

    const QSharedPointer<TGoodsItem> apples = document()->getGoodsItems().value(0);
    ASSERT_TRUE(apples && apples->getTmc());
    EXPECT_EQ(apples->getTmc()->getCode(), QStringLiteral("42"));
    EXPECT_EQ(apples->getTmc()->getName(), QStringLiteral("Яблоки"));
    EXPECT_TRUE(apples->getTmc()->isSetQuantityOption(64));
    EXPECT_TRUE(apples->getTmc()->getTmcUnit().isFractional());
    EXPECT_TRUE(apples->getTmcUnit().isFractional());
    // 0.5 × 89.90 = 44.95, the stored sum, kept although the card is gone.
    EXPECT_DOUBLE_EQ(apples->getSumb(), 44.95);
}

// --- the README's worked example does what the README says ---

QByteArray readmeExample()
{
    QFile readme(QStringLiteral(DRAVO_README));
    // An unreadable file gives an empty example, which the test's ASSERT_FALSE turns into a
    // failure.
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    // The match is non-greedy, with dots matching newlines. The capture is the first ini block
    // after the "Worked example" heading, up to its closing fence. No match also gives an empty
    // result.
    static const QRegularExpression block(QStringLiteral("### Worked example.*?```ini\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return block.match(text).captured(1).toUtf8();
}

TEST_F(SaleCoreTest, ReadmeExampleSellsAsDescribed)
{
    const QByteArray example = readmeExample();
    ASSERT_FALSE(example.isEmpty());
    // Emptying the catalogue leaves the README's file as the only source of goods.
    core.writeHostFile(salefixture::kCataloguePath, "");
    core.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/shop.ini"), example);
    CoreSandbox::resetCore();
    Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
    CouponLogic::setAllowCouponsInEmptyCheck(true);

    ASSERT_TRUE(add(QStringLiteral("4600000000011")));
    EXPECT_DOUBLE_EQ(document()->getGoodsItems().last()->getSumb(), 45.50);
    EXPECT_FALSE(picture(QStringLiteral("4600000000011")).isEmpty());
    EXPECT_FALSE(add(QStringLiteral("4600000000035"))); // nobody answers the quantity
    EXPECT_EQ(listener.codes().mid(1), (QList<int>{29, 24}));
    ASSERT_TRUE(add(QStringLiteral("2100042012345")));
    EXPECT_DOUBLE_EQ(document()->getGoodsItems().last()->getQuantity(), 1.234);
    // 1.234 × 89.90 = 110.9366, kept as 110.94.
    EXPECT_DOUBLE_EQ(document()->getGoodsItems().last()->getSumb(), 110.94);
    EXPECT_DOUBLE_EQ(ModifiersLogic::maxQuantity(), 100);
    // Clearing here means the check of codes below sees only the events of the steps in between.
    listener.events.clear();
    EXPECT_FALSE(add(QStringLiteral("4600000009999")));
    EXPECT_TRUE(queue()->exec(control::Action(16, {{QStringLiteral("cardNumber"), QStringLiteral("7770001")}})));
    // A second card is refused while one is on the receipt.
    EXPECT_FALSE(queue()->exec(control::Action(16, {{QStringLiteral("cardNumber"), QStringLiteral("7770002")}})));
    EXPECT_TRUE(queue()->exec(control::Action(37, {{QStringLiteral("data"), QStringLiteral("SALE10")}})));
    EXPECT_EQ(listener.codes(), (QList<int>{19, 52}));
    ASSERT_EQ(document()->getCardRecords().size(), 1);
    EXPECT_DOUBLE_EQ(document()->getCardRecords().at(0)->getBonusBalance().toDouble(), 150.5);
    EXPECT_EQ(document()->getCoupons().size(), 1);
    // The README's cashier code resolves to a user with a name.
    EXPECT_FALSE(Singleton<AuthenticationManager>::getInstance()
                     ->checkCredentials(Credentials(QStringLiteral("1234")), false)
                     ->getName()
                     .isEmpty());
}

} // namespace
