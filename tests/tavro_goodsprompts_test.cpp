// The stand-in core's side of the goods prompts: how its scan judges a
// code, marking and discount codes in the barcode parser, the discount a
// code gives and the tare selection.
#include <activitynotifier.h>
#include <baseactivitylistener.h>
#include <basicexception.h>
#include <bruttologic.h>
#include <catalogue.h>
#include <config.h>
#include <dialog.h>
#include <extendedoptionslogic.h>
#include <markingcode.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>

#include "corefixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The literal is split after each \x1d because a hex escape swallows every following hex digit, so
// "\x1d91EE06" would read as one escape. The MarkingCodes test expects GTIN 04600000000017 and
// serial 5Xk!qz from it.
const char kMark[] = "0104600000000017215Xk!qz\x1d" "91EE06\x1d" "92abcd";

// Answers every dialog of the core at once with `data`.
class Answerer : public BaseActivityListener
{
public:
    QVariant data;
    QList<Event> dialogs;
    // This listener answers every event, not only dialogs, and always with the current data,
    // including a null QVariant.
    void handleEvent(const Event &event) override
    {
        dialogs.append(event);
        core::BasicDialog::Result result;
        result.setData(data);
        Dialog::answer(result);
    }
};

class GoodsCoreTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    Answerer answerer;
    // The pointer is taken after core is constructed, since core is declared first.
    Config *config = Singleton<Config>::getInstance();

    void SetUp() override
    {
        Singleton<ActivityNotifier>::getInstance()->addListener(&answerer);
        // Only SALE10 is configured: id 10, a name, and 10 percent. SALE11 is used later as a code
        // the core does not know.
        config->setValue("Tavro.discount.SALE10:id", 10);
        config->setValue("Tavro.discount.SALE10:name", "Скидка 10%");
        config->setValue("Tavro.discount.SALE10:percent", 10);
    }
};

TEST_F(GoodsCoreTest, MarkingCodes)
{
    const MarkingCode mark = MarkingCode::parse(kMark);
    ASSERT_TRUE(mark.isValid());
    EXPECT_EQ(mark.gtin(), "04600000000017");
    EXPECT_EQ(mark.serial(), "5Xk!qz");
    // The barcode drops the GTIN's leading zero, 04600000000017 becoming 4600000000017. A GTIN
    // that starts with 1 keeps all fourteen digits.
    EXPECT_EQ(mark.barcode(), "4600000000017");
    EXPECT_TRUE(MarkingCode::parse(QString("\x1d") + kMark).isValid()); // a leading FNC1
    EXPECT_TRUE(MarkingCode::parse("0114600000000014215Xk!qz").isValid());
    EXPECT_EQ(MarkingCode::parse("0114600000000014215Xk!qz").barcode(), "14600000000014");
    // The rejected texts are a plain barcode, a GTIN followed by "21" with an empty serial, a GTIN
    // of thirteen digits, a discount code and an empty string.
    for (const char *text : {"4600000000017", "01460000000001721", "014600000000001", "SALE10", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MarkingCode::parse(text).isValid());
    }
}

TEST_F(GoodsCoreTest, ParserKnowsMarksAndDiscountCodes)
{
    const BcodeParser *parser = Singleton<BcodeParser>::getInstance();
    // The same modifiers object is reused for all three parses. An unknown code such as SALE11
    // sets no extended option, while SALE10 sets it to its own text.
    ModifiersContainer modifiers;
    EXPECT_EQ(parser->parse(kMark, &modifiers), "4600000000017");
    EXPECT_EQ(modifiers.getMarkingCode(), kMark); // a mark scanned as the item brings itself along
    EXPECT_FALSE(modifiers.isSetExtendedOption());
    EXPECT_FALSE(modifiers.isSetQuantity());
    EXPECT_EQ(parser->parse("SALE11", &modifiers), "SALE11");
    EXPECT_FALSE(modifiers.isSetExtendedOption());
    parser->parse("SALE10", &modifiers);
    EXPECT_EQ(modifiers.getExtendedOption(), QVariant("SALE10"));
}

TEST_F(GoodsCoreTest, ScanJudgesTheCode)
{
    struct Case
    {
        const char *name;
        QVariant data;
        QList<QRegularExpression> patterns;
        QString gtin;
        bool withoutMarkAllowed;
        // Per the rows, a null answer yields NONE. Without patterns or a GTIN any code is
        // accepted. With patterns, one full match suffices, so "^01.*$" accepts the mark even
        // though "^X$" fails. A GTIN given in texts must equal the mark's GTIN. "withoutMark" is
        // judged before the patterns, and it is rejected unless continueWithoutMark is set.
        int scanResult;
    } cases[] = {
        {"no data", QVariant(), {}, "", true, EScanResult::NONE},
        {"any code", "123", {}, "", false, EScanResult::ACCEPTED},
        {"matching pattern", kMark, {QRegularExpression("^X$"), QRegularExpression("^01.*$")}, "", false,
         EScanResult::ACCEPTED},
        {"no pattern matches", "123", {QRegularExpression("^01.*$")}, "", false, EScanResult::REJECTED},
        {"the goods' GTIN", kMark, {}, "04600000000017", false, EScanResult::ACCEPTED},
        {"another GTIN", kMark, {}, "04610000000019", false, EScanResult::REJECTED},
        {"without a mark", "withoutMark", {QRegularExpression("^01.*$")}, "04600000000017", true,
         EScanResult::WITHOUT_MARK},
        {"without a mark not allowed", "withoutMark", {}, "04600000000017", false, EScanResult::REJECTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerer.data = c.data;
        ScanBarcodeParams params;
        params.mark = true;
        params.checkPatterns = c.patterns;
        params.continueWithoutMark = c.withoutMarkAllowed;
        if (!c.gtin.isEmpty())
            params.texts.insert("barcode", c.gtin);
        // Every scan raises dialog 81, and its event carries the params, which must convert back
        // to ScanBarcodeParams.
        EXPECT_EQ(MockFactory<Dialog>::creator()->scanBarcode(params).getScanResult(), c.scanResult);
        ASSERT_FALSE(answerer.dialogs.isEmpty());
        EXPECT_EQ(answerer.dialogs.last().getEventCode(), 81);
        EXPECT_TRUE(answerer.dialogs.last().value("params").canConvert<ScanBarcodeParams>());
    }
    answerer.data = "Иванов";
    EXPECT_EQ(MockFactory<Dialog>::creator()->inputText(InputTextParams()).getData(), QVariant("Иванов"));
    EXPECT_EQ(answerer.dialogs.last().getEventCode(), 80);
    // Both parameter types are registered by name, which is what lets them travel inside event
    // values.
    EXPECT_EQ(QMetaType::type("ScanBarcodeParams"), qMetaTypeId<ScanBarcodeParams>());
    EXPECT_EQ(QMetaType::type("InputTextParams"), qMetaTypeId<InputTextParams>());
}

TEST_F(GoodsCoreTest, DiscountCodeJoinsTheSale)
{
    auto sale = QSharedPointer<SaleDocument>::create();
    Singleton<Session>::getInstance()->setDocument(sale);
    ExtendedOptionsLogic logic;
    // A discount code is refused while the sale has no positions. An unknown code is refused even
    // once positions exist.
    EXPECT_FALSE(logic.apply("SALE10")); // no position yet

    auto first = QSharedPointer<TGoodsItem>::create();
    first->setPrice(10);
    first->setQuantity(1);
    first->setSumb(10);
    auto second = QSharedPointer<TGoodsItem>::create();
    second->setPrice(19.99);
    second->setQuantity(2);
    second->setSumb(39.98);
    sale->addGoodsItem(first);
    sale->addGoodsItem(second);
    EXPECT_FALSE(logic.apply("SALE11"));
    ASSERT_TRUE(logic.apply("SALE10")); // the current position: the last one
    // 10 percent of 39.98 is 3.998, which rounds to 4.00, leaving 35.98. The sale total becomes 10
    // + 35.98 = 45.98, and the first position is untouched.
    EXPECT_DOUBLE_EQ(second->getDiscountAbsolute(), 4.0);
    EXPECT_DOUBLE_EQ(second->getSumb(), 35.98);
    EXPECT_DOUBLE_EQ(first->getDiscountAbsolute(), 0);
    EXPECT_DOUBLE_EQ(sale->getTotal(), 45.98);
    EXPECT_DOUBLE_EQ(sale->getDiscount(), 4.0);
    // Applying the code also records one selected campaign, carrying the configured id and name.
    ASSERT_EQ(sale->getSelectedCampaigns().size(), 1);
    EXPECT_EQ(sale->getSelectedCampaigns().front().getId(), 10);
    EXPECT_EQ(sale->getSelectedCampaigns().front().getName(), "Скидка 10%");
}

TEST_F(GoodsCoreTest, TareSelection)
{
    for (const auto &[code, name, capacity] :
         {std::tuple{"T1", "Пакет", 0.25}, std::tuple{"T2", "Лоток", 0.5}, std::tuple{"X", "Не тара", 0.1}}) {
        auto tare = QSharedPointer<Tmc>::create();
        tare->setCode(code);
        tare->setName(name);
        tare->setTaraCapacity(capacity);
        // Only T1 and T2 are placed in catalogue 900. X has a capacity but no catalogue, so it
        // must not be offered.
        if (QString(code) != "X")
            tare->setCatalogs({TmcCatalog("900")});
        Singleton<TmcFactory>::getInstance()->addTmc(tare);
    }
    Singleton<Session>::getInstance()->setDocument(QSharedPointer<SaleDocument>::create());
    control::Action action;
    action.insert("taracatalog", 900);
    action.insert("viewForCustomer", true);
    struct Case
    {
        const char *name;
        QVariant answer;
        double weight;
        const char *thrown; // nullptr: accepted
        double net;
    } cases[] = {
        {"first tare", 0, 1.0, nullptr, 0.75},
        {"second tare", 1, 1.0, nullptr, 0.5},
        {"cancel", -1, 1.0, "canceledByUser", 1.0},
        {"no answer", QVariant(), 1.0, "canceledByUser", 1.0},
        {"not a tare offered", 2, 1.0, "canceledByUser", 1.0},
        {"tare heavier than the goods", 1, 0.5, "taraTooHeavy", 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerer.data = c.answer;
        auto item = QSharedPointer<TGoodsItem>::create();
        item->setPrice(100);
        item->setQuantity(c.weight);
        const char *thrown = nullptr;
        try {
            EXPECT_TRUE(BruttoLogic().processAction(action, item));
        } catch (const BasicException &e) {
            // Any other exception id is labelled taraTooHeavy here, so the check that follows
            // fails on an unexpected id.
            thrown = e.tr().id() == "canceledByUser" ? "canceledByUser" : "taraTooHeavy";
            EXPECT_EQ(e.tr().id(), thrown);
        }
        EXPECT_STREQ(thrown, c.thrown);
        EXPECT_DOUBLE_EQ(item->getQuantity(), c.net);
        const Event &choice = answerer.dialogs.last();
        EXPECT_EQ(choice.getEventCode(), 133);
        // Only the catalogue's tares are offered, each with its capacity to three decimals in kg.
        // viewForCustomer sets the dialog's customer flag.
        EXPECT_EQ(choice.value("choices").toStringList(), (QStringList{"Пакет (0.250 кг)", "Лоток (0.500 кг)"}));
        EXPECT_TRUE(choice.value("customer").toBool());
    }
    // An empty tare catalogue has nothing to choose: accepted as it is.
    answerer.dialogs.clear();
    action.insert("taracatalog", 901);
    // Catalogue 901 holds no tares, so the item is accepted as it is and no dialog is raised.
    EXPECT_TRUE(BruttoLogic().processAction(action, QSharedPointer<TGoodsItem>::create()));
    EXPECT_TRUE(answerer.dialogs.isEmpty());
}

} // namespace
