// The receipt mirror: the Check that the front-end receives for the core's
// current document, compared whole.
#include "receipt_fixture.h"

#include <abstractdocument.h>
#include <backbysaledocument.h>
#include <saledocument.h>
#include <valutcollection.h>

#include <QMap>

#include <ostream>

namespace {

using receipttest::fromText;
using receipttest::goodsItem;
using receipttest::ReceiptTest;
using receipttest::sameMessage;

// Goods options of the goods card.
constexpr qint64 kVisualVerify = 0x10;
constexpr qint64 kNoWeightControl = 0x2000;
constexpr qint64 kLowWeight = 0x4000;
constexpr qint64 kFuzzyWeight = 0x20000;

// The boolean marks a weighed unit. Positions in kKilograms are expected with weight and
// returnWeight in thousandths. Positions in kPieces are expected with a whole quantity and
// returnQuantity instead.
const TmcUnit kPieces(QStringLiteral("шт"), false);
const TmcUnit kKilograms(QStringLiteral("кг"), true);

// Builds one payment line from a valut operation and a currency code. A non-zero discNumber ties
// the line to the payment impacts of that discount number, whose sum is added to the mirrored
// amount, as the gift-card line of saleFixture shows.
QSharedPointer<MoneyItem> moneyItem(int operation, int valCode, const QString &name, double amount, int discNumber = 0)
{
    QSharedPointer<MoneyItem> item(new MoneyItem);
    item->setValutOperation(operation);
    item->setValCode(valCode);
    item->setValName(name);
    item->setAmount(amount);
    item->setDiscNumber(discNumber);
    return item;
}

// A card record as the receipt lists it. The default, an invalid balance, is expected to leave
// hasBalance and balance out. Earn and spend come out as earn and canSpend in hundredths.
QSharedPointer<DocumentCardRecord> cardRecord(const QString &name, const QVariant &balance = QVariant(),
                                              double earn = 0, double spend = 0)
{
    QSharedPointer<DocumentCardRecord> record(new DocumentCardRecord);
    record->setName(name);
    record->setBonusBalance(balance);
    record->setPointsForEarn(earn);
    record->setPointsForSpend(spend);
    return record;
}

// Wraps one discount detail in an impact. Per the tests' own comments, impacts of type 5 are the
// bonus ones the bonus payment is read from. A card record is attached only where a case needs a
// card tied to an impact.
QSharedPointer<DocumentImpact> impact(int number, double sum, int type = 0,
                                      const QSharedPointer<DocumentCardRecord> &card = {})
{
    DocumentImpactDetail detail;
    detail.setDiscountNumber(number);
    detail.setDiscountSum(sum);
    detail.setDiscountType(type);
    detail.setCardRecord(card);
    return QSharedPointer<DocumentImpact>(new DocumentImpact(detail));
}

// A coupon. For given coupons, a non-empty generated number replaces the number as the mirrored
// name: G-1 is expected as GEN-77, while G-2, with no generated number, keeps its own.
QSharedPointer<Coupon> coupon(const QString &number, const QString &generated = QString(),
                              const QString &campaign = QString())
{
    QSharedPointer<Coupon> result(new Coupon);
    result->setNumber(number);
    result->setGeneratedNumber(generated);
    result->setCampaignName(campaign);
    return result;
}

// An open sale with one position of each kind, payments of each kind with
// a gift-card discount and points, two cards, coupons and campaigns.
QSharedPointer<SaleDocument> saleFixture()
{
    QSharedPointer<SaleDocument> sale(new SaleDocument);
    sale->setStatus(EDocument::OPEN);
    // The expected total and paid both include the bonus sum. Total 200.10 + 50 is sent as 25010,
    // and paid 100 + 50 is sent as 15000, in hundredths. The discount 15.5 is sent as 1550.
    sale->setTotal(200.10);
    sale->setDiscount(15.5);
    sale->setBonusSum(50);
    sale->setPaidSum(100);
    sale->setBonusPaymentAllowed(true);

    // A quantity of 2.999 in pieces is truncated to 2 on the wire, and kVisualVerify comes out as
    // visualVerify. setSumb below overrides the price * quantity sum of about 269.61 that
    // goodsItem set, so the expected sum is 17980.
    auto milk = goodsItem(1, "4600000000011", "Молоко", kPieces, 89.90, 2.999, kVisualVerify);
    milk->setQuantBack(1);
    milk->setSumb(179.80);
    milk->setDiscountAbsolute(5.5);
    milk->setConsultantName("Иванов");
    milk->setBquantMode(2);
    milk->getTmc()->setAge(18);
    // Weighed goods. The 1.2344 kg go out as weight 1234, and the 0.5 returned go out as
    // returnWeight 500. kLowWeight and kFuzzyWeight come out as lowWeight and fuzzyWeight. The
    // price still to choose makes the whole receipt report checkItems, as
    // CheckItemsAsksForPricesAndCardChecks also shows.
    auto apples = goodsItem(2, "2100000000028", "Яблоки", kKilograms, 129.99, 1.2344, kLowWeight | kFuzzyWeight);
    apples->setQuantBack(0.5);
    apples->setSumb(160.46);
    apples->setBquantMode(4);
    apples->setSoftCheckId("S-7");
    apples->setSelectPriceNeed(true);
    // Positions with opcode 63 or 64 are expected with the barcode put before the name, as in
    // "2000000000015 Пакет". Like the bread with kNoWeightControl, they report
    // bypassWeightControl.
    auto bag = goodsItem(3, "2000000000015", "Пакет", kPieces, 5, 1);
    bag->setOpcode(63);
    auto bread = goodsItem(4, "4600000000042", "Хлеб", kPieces, 40, 1, kNoWeightControl);
    auto deposit = goodsItem(5, "4600000000059", "Залог", kPieces, 10, 2);
    deposit->setOpcode(64);
    sale->setGoodsItems({milk, apples, bag, bread, deposit});

    // Payments keep their order and take ids 0 to 4, and the bonus payment follows as id 5. The
    // first gift card is tied to discount 7, so it is 30 + 2.50 = 32.50, sent as 3250. The second
    // gift card, with number 0, stays at 1000 despite impact(0, 99). The operation-4 line is
    // expected as UNDEFINED with code 8.
    sale->setMoneyItems({
        moneyItem(0, 1, "Наличные", 20),
        moneyItem(3, 5, "Подарочная карта", 30, 7),
        moneyItem(10, 2, "Банковская карта", 50),
        moneyItem(4, 8, "Кредит", 10),
        moneyItem(3, 5, "Подарочная карта", 10, 0),
    });
    // The latest discount of number 7 counts; number 0 is no discount.
    sale->setPaymentImpacts({impact(7, 1.00), impact(8, 9), impact(7, 2.50), impact(0, 99)});

    // Balance 120.5, earn 3.2 and spend 50 are expected as 12050, 320 and 5000. This card names
    // the bonus payment of 5000 through impact 3. The card on impact 2 is ignored, since that
    // impact is of type 3.
    auto club = cardRecord("Клуб Плюс", 120.5, 3.2, 50);
    sale->setCardRecords({club, cardRecord("Скидочная")});
    // The first bonus impact that names a card gives the bonus payment's name.
    sale->setImpacts({impact(1, 5, 5), impact(2, 5, 3, cardRecord("Чужая")), impact(3, 50, 5, club)});

    // Presented coupons are sent by their number and id. Given coupons also carry their campaign
    // name.
    sale->setCoupons({coupon("A-1"), coupon("A-2")});
    sale->setGivenCoupons({coupon("G-1", "GEN-77", "Весна"), coupon("G-2", "", "Лето")});
    // Each selected campaign is expected as a discount keyed by its campaign id and marked verify.
    sale->setSelectedCampaigns({SelectedCampaign(11, "Скидка дня"), SelectedCampaign(12, "2+1")});
    return sale;
}

TEST_F(ReceiptTest, SaleIsMirroredWhole)
{
    // The document goes on the session singleton. updateCheck then builds the Check from it and is
    // expected to be the only call the front-end receives.
    setDocument(saleFixture());
    bridge->updateCheck();

    const auto expected = fromText<mirel::Check>(R"(
        total: 25010 discount: 1550 paid: 15000 checkItems: true
        positions { id: 1 name: "Молоко" barcode: "4600000000011" price: 8990 quantity: 2 returnQuantity: 1
                    unit: "шт" sum: 17980 discount: 550 consultant: "Иванов" visualVerify: true age: 18 }
        positions { id: 2 name: "Яблоки" barcode: "2100000000028" price: 12999 weight: 1234 returnWeight: 500
                    unit: "кг" sum: 16046 lowWeight: true fuzzyWeight: true bypassWeightControl: true
                    weightFromScale: true }
        positions { id: 3 name: "2000000000015 Пакет" barcode: "2000000000015" price: 500 quantity: 1 unit: "шт"
                    sum: 500 bypassWeightControl: true }
        positions { id: 4 name: "Хлеб" barcode: "4600000000042" price: 4000 quantity: 1 unit: "шт" sum: 4000
                    bypassWeightControl: true }
        positions { id: 5 name: "4600000000059 Залог" barcode: "4600000000059" price: 1000 quantity: 2 unit: "шт"
                    sum: 2000 bypassWeightControl: true }
        payments { id: 0 name: "Наличные" sum: 2000 type { type: CASH code: 0 } }
        payments { id: 1 name: "Подарочная карта" sum: 3250 type { type: GIFTCARD code: 5 } }
        payments { id: 2 name: "Банковская карта" sum: 5000 type { type: BANKCARD code: 2 } }
        payments { id: 3 name: "Кредит" sum: 1000 type { type: UNDEFINED code: 8 } }
        payments { id: 4 name: "Подарочная карта" sum: 1000 type { type: GIFTCARD code: 5 } }
        payments { id: 5 name: "Клуб Плюс" sum: 5000 type { type: BONUS code: 0 } }
        cards { id: 0 name: "Клуб Плюс" hasBalance: true balance: 12050 earn: 320 canSpend: 5000 }
        cards { id: 1 name: "Скидочная" }
        coupons { id: 0 name: "A-1" }
        coupons { id: 1 name: "A-2" }
        couponsGiven { id: 0 name: "GEN-77" campaignName: "Весна" }
        couponsGiven { id: 1 name: "G-2" campaignName: "Лето" }
        discounts { id: 11 name: "Скидка дня" verify: true }
        discounts { id: 12 name: "2+1" verify: true }
        paymentTypes { type: CASH } paymentTypes { type: BANKCARD } paymentTypes { type: GIFTCARD }
        paymentTypes { type: QR } paymentTypes { type: QRSCAN } paymentTypes { type: BONUS }
    )");
    // Every field takes part in the comparison, so any extra or absent value anywhere in the
    // receipt fails here with the difference printed.
    EXPECT_TRUE(sameMessage(expected, lastCheck()));
    EXPECT_EQ(methods(), std::vector<std::string>{"updateCheck"});
}

// With no card on any type-5 impact, a bonus sum above half a hundredth is expected as a payment
// named Бонусами after the money items. A bonus sum of 0.005 adds no payment at all.
TEST_F(ReceiptTest, BonusPaymentWithoutCardIsPaidInPoints)
{
    const struct
    {
        const char *name;
        double bonusSum;
        const char *expected; // the payments
    } cases[] = {
        {"NoBonusCard", 50, R"(payments { id: 0 name: "Наличные" sum: 500 type { type: CASH } }
                               payments { id: 1 name: "Наличные" sum: 1000 type { type: CASH } }
                               payments { id: 2 name: "Наличные" sum: 500 type { type: CASH } }
                               payments { id: 3 name: "Бонусами" sum: 5000 type { type: BONUS } })"},
        {"PointsOfHalfHundredth", 0.005, R"(payments { id: 0 name: "Наличные" sum: 500 type { type: CASH } }
                                            payments { id: 1 name: "Наличные" sum: 1000 type { type: CASH } }
                                            payments { id: 2 name: "Наличные" sum: 500 type { type: CASH } })"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSharedPointer<SaleDocument> sale(new SaleDocument);
        sale->setStatus(EDocument::OPEN);
        sale->setBonusSum(c.bonusSum);
        sale->setMoneyItems({moneyItem(0, 1, "Наличные", 5), moneyItem(0, 1, "Наличные", 10),
                             moneyItem(0, 1, "Наличные", 5)});
        // A bonus impact without a card, and a card on an impact of another type.
        sale->setImpacts({impact(1, 50, 5), impact(2, 50, 3, cardRecord("Чужая"))});
        setDocument(sale);
        bridge->updateCheck();

        // Only the payments are copied into an empty Check, so the comparison ignores totals,
        // positions and every other field.
        mirel::Check payments;
        payments.mutable_payments()->CopyFrom(lastCheck().payments());
        EXPECT_TRUE(sameMessage(fromText<mirel::Check>(c.expected), payments));
    }
}

// A return of a sale, in currencies given in mixed order: cash 1, the card
// currency 7 and a further processing currency 3 are offered, 5 is not a
// processing one.
struct ReturnSetup
{
    // Currency codes allowed back, with their amounts. Code 5 is registered below as
    // non-processing and is never offered. The expected types list cash first, then codes 3 and 7
    // in ascending order.
    QMap<int, double> permitted{{7, 100}, {5, 10}, {3, 20}};
    // The cash back limit in currency units, sent as hundredths: 12.34 becomes cashBackLimit 1234.
    // A value of 0.005 leaves out both the CASH entry and the limit.
    double cashBack = 12.34;
    // When false, setDefaultCode or setCardCode is skipped, so the collection has no cash currency
    // or no card currency.
    bool cashCurrency = true;
    bool cardCurrency = true;
    bool bySale = true; // else a return document of no particular kind
};

QSharedPointer<AbstractDocument> returnFixture(const ReturnSetup &setup)
{
    // The singleton is reset first, so currencies and codes left by an earlier case or test do not
    // show up in this return.
    Singleton<ValutCollection>::reset();
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    valuts->addValut(Valut(1, 1, false, "Рубли"));
    valuts->addValut(Valut(7, 2, true, "Банковская карта"));
    valuts->addValut(Valut(3, 2, true, "СБП"));
    valuts->addValut(Valut(5, 3, false, "Сертификат"));
    if (setup.cashCurrency)
        valuts->setDefaultCode(1);
    if (setup.cardCurrency)
        valuts->setCardCode(7);

    QSharedPointer<AbstractDocument> document;
    if (setup.bySale) {
        QSharedPointer<BackBySaleDocument> back(new BackBySaleDocument);
        back->setPermittedPayment(setup.permitted);
        document = back;
    } else {
        // A plain document of type 25 stands for a return not made by sale. For it only the cash
        // entry and the limit are expected.
        document.reset(new AbstractDocument(25));
    }
    document->setStatus(EDocument::OPEN);
    document->setBackSum(1, setup.cashBack);
    return document;
}

TEST_F(ReceiptTest, ReturnIsMirroredWhole)
{
    auto back = returnFixture(ReturnSetup());
    back->setTotal(45.5);
    // The BONUS entry in the expected types goes with this flag. None of the
    // ReturnOffersWhatCanBePaidBack cases set it, and none of them expects BONUS.
    back->setBonusPaymentAllowed(true);
    // 0.75 kg at 500 is a sum of 375, sent as 37500, with weight and returnWeight both 750.
    auto cheese = goodsItem(1, "2200000000019", "Сыр", kKilograms, 500, 0.75);
    cheese->setQuantBack(0.75);
    back->setGoodsItems({cheese});
    back->setMoneyItems({moneyItem(10, 7, "Банковская карта", 45.5)});
    setDocument(back);
    bridge->updateCheck();

    const auto expected = fromText<mirel::Check>(R"(
        total: 4550
        positions { id: 1 name: "Сыр" barcode: "2200000000019" price: 50000 weight: 750 returnWeight: 750
                    unit: "кг" sum: 37500 }
        payments { id: 0 name: "Банковская карта" sum: 4550 type { type: BANKCARD code: 7 } }
        paymentTypes { type: CASH code: 1 } paymentTypes { type: UNDEFINED code: 3 }
        paymentTypes { type: BANKCARD code: 7 } paymentTypes { type: BONUS }
        cashBackLimit: 1234
    )");
    EXPECT_TRUE(sameMessage(expected, lastCheck()));
}

TEST_F(ReceiptTest, ReturnOffersWhatCanBePaidBack)
{
    struct Case
    {
        const char *name;
        ReturnSetup setup;
        const char *expected; // paymentTypes and cashBackLimit
    };
    // Each case changes ReturnSetup from the default. Without a card currency, code 7 is sent as
    // UNDEFINED instead of BANKCARD. Without cash, the CASH entry and the limit disappear while
    // the building goes on. Not by sale, only cash is offered. An empty permitted map with no cash
    // back gives nothing.
    const Case cases[] = {
        {"CashBackOfHalfHundredth", {{{7, 1}}, 0.005, true, true, true}, R"(paymentTypes { type: BANKCARD code: 7 })"},
        // cashValut() throws: no cash, and the building goes on
        {"NoCashCurrency", {{{7, 1}, {3, 1}}, 12.34, false, true, true},
         R"(paymentTypes { type: UNDEFINED code: 3 } paymentTypes { type: BANKCARD code: 7 })"},
        {"NoCardCurrency", {{{7, 1}, {3, 1}}, 12.34, true, false, true},
         R"(paymentTypes { type: CASH code: 1 } paymentTypes { type: UNDEFINED code: 3 }
            paymentTypes { type: UNDEFINED code: 7 } cashBackLimit: 1234)"},
        {"NotBySale", {{{7, 1}}, 12.34, true, true, false}, R"(paymentTypes { type: CASH code: 1 } cashBackLimit: 1234)"},
        {"NothingToPayBack", {{}, 0, true, true, true}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDocument(returnFixture(c.setup));
        bridge->updateCheck();

        // Only paymentTypes and cashBackLimit are copied, so an empty expected text means no
        // payment type and a zero limit.
        const mirel::Check check = lastCheck();
        mirel::Check kinds;
        kinds.mutable_paymenttypes()->CopyFrom(check.paymenttypes());
        kinds.set_cashbacklimit(check.cashbacklimit());
        EXPECT_TRUE(sameMessage(fromText<mirel::Check>(c.expected), kinds));
    }
}

TEST_F(ReceiptTest, ClosedSaleSendsNothingButClosedReturnIsSent)
{
    // A command whose state would change: evaluating it would send it.
    bridge->lastMode = mirel::EvMode::FORMING;
    // The action starts disabled. If the bridge evaluated actions for a closed sale, it would be
    // enabled and an updateActions call would be recorded.
    bridge->formActions.insert(mirel::EvMode::FORMING, {QStringLiteral("pay"), control::Action(101), false});

    // No status is set, so this sale is not OPEN. Nothing is expected to be sent for it, even
    // though it has goods.
    QSharedPointer<SaleDocument> closedSale(new SaleDocument);
    closedSale->setGoodsItems({goodsItem(1, "1", "Хлеб", kPieces, 40, 1)});
    setDocument(closedSale);
    bridge->updateCheck();
    setDocument(QSharedPointer<AbstractDocument>(new AbstractDocument(1))); // type 1 of any kind
    bridge->updateCheck();
    EXPECT_TRUE(frontEnd.calls().empty());
    // Still disabled, so the actions were not evaluated for either closed document.
    EXPECT_FALSE(bridge->formActions.first().enabled);

    // A return that is not OPEN is still mirrored. Its update also evaluates the actions, so
    // updateActions follows updateCheck.
    QSharedPointer<AbstractDocument> closedReturn(new BackBySaleDocument);
    closedReturn->setGoodsItems({goodsItem(1, "1", "Хлеб", kPieces, 40, 1)});
    setDocument(closedReturn);
    bridge->updateCheck();
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "updateActions"}));
    EXPECT_EQ(lastCheck().positions_size(), 1);
}

TEST_F(ReceiptTest, CheckItemsAsksForPricesAndCardChecks)
{
    const struct
    {
        const char *name;
        bool saleDocument;
        bool priceToChoose;
        bool cardsToVerify;
        bool expected;
    } cases[] = {
        {"NothingPending", true, false, false, false},
        {"PriceToChoose", true, true, false, true},
        {"CardsToVerify", true, false, true, true},
        {"PriceToChooseInReturn", false, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSharedPointer<AbstractDocument> document;
        // Only the sale takes the card-check flag. The return case shows that a position with a
        // price to choose sets checkItems in a return too.
        if (c.saleDocument) {
            QSharedPointer<SaleDocument> sale(new SaleDocument);
            sale->setVerifyCardsNeed(c.cardsToVerify);
            document = sale;
        } else {
            document.reset(new BackBySaleDocument);
        }
        document->setStatus(EDocument::OPEN);
        auto plain = goodsItem(1, "1", "Хлеб", kPieces, 40, 1);
        auto priced = goodsItem(2, "2", "Сыр", kPieces, 300, 1);
        priced->setSelectPriceNeed(c.priceToChoose);
        document->setGoodsItems({plain, priced});
        setDocument(document);
        bridge->updateCheck();
        EXPECT_EQ(lastCheck().checkitems(), c.expected);
    }
}

struct TagCase
{
    const char *name;
    QStringList itemTags;
    QString goodsKit;
    QStringList catalogs; // of the goods card, in its order
    QStringList expected;
};

// Lets a failed expectation print the case name.
std::ostream &operator<<(std::ostream &out, const TagCase &c)
{
    return out << c.name;
}

TEST_F(ReceiptTest, PositionTagsFollowTheirRules)
{
    // Tags per catalog code. A position gets its own tags first, then the tags of each catalog of
    // its goods card found here, in the card's order.
    bridge->tags = {{"10", {"nonexcise", "goodsKit"}}, {"20", {"fresh", "local"}}, {"30", {"b", "a", "c"}},
                    {"40", {"", "fresh"}}};
    // Tags that repeat keep their first place. In DuplicatesKeepFirst, the own tags a and fresh
    // come first, catalog 30 adds b and c, and catalog 20 adds local. Empty texts are dropped. An
    // exact "excise" is removed whenever "nonexcise" is also present, from any source.
    const TagCase cases[] = {
        {"ExciseKitAndCatalog", {"excise", ""}, "2999", {"10"}, {"goodsKit", "nonexcise"}},
        {"OwnTagsInOrder", {"b", "a"}, "", {}, {"b", "a"}},
        {"CatalogsInCardOrder", {}, "", {"20", "30"}, {"fresh", "local", "b", "a", "c"}},
        {"UnconfiguredCatalog", {"own"}, "", {"99"}, {"own"}},
        {"DuplicatesKeepFirst", {"a", "fresh"}, "", {"30", "20"}, {"a", "fresh", "b", "c", "local"}},
        {"EmptyTextsDropped", {"", ""}, "", {"40"}, {"fresh"}},
        {"ExciseAlone", {"excise"}, "", {}, {"excise"}},
        {"NonexciseIsCaseSensitive", {"excise", "NonExcise"}, "", {}, {"excise", "NonExcise"}},
        {"EveryExciseRemoved", {"excise", "nonexcise", "excise"}, "", {}, {"nonexcise"}},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh position per case, so tags, goods kit and catalogs of the previous case cannot
        // carry over.
        auto item = goodsItem(1, "1", "Водка", kPieces, 500, 1);
        item->setTags(c.itemTags);
        item->setGoodsKitBarcode(c.goodsKit);
        QList<TmcCatalog> catalogs;
        for (const QString &code : c.catalogs)
            catalogs.append(TmcCatalog(code));
        item->getTmc()->setCatalogs(catalogs);
        QSharedPointer<SaleDocument> sale(new SaleDocument);
        sale->setStatus(EDocument::OPEN);
        sale->setGoodsItems({item});
        setDocument(sale);
        bridge->updateCheck();

        const mirel::Check check = lastCheck();
        ASSERT_EQ(check.positions_size(), 1);
        QStringList tags;
        for (const std::string &tag : check.positions(0).tags())
            tags.append(QString::fromStdString(tag));
        EXPECT_EQ(tags, c.expected) << c << ": " << tags.join(',').toStdString();
    }
}

TEST_F(ReceiptTest, CashIsPaidInTheConfiguredCashCurrency)
{
    // Codes 9 and 4 are registered alike and code 2 differently; 9 is the default. The cases
    // expect 4 to be taken as a cash currency and 2 not.
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    valuts->addValut(Valut(9, 1, false, "Рубли"));
    valuts->addValut(Valut(4, 1, false, "Рубли, вторая касса"));
    valuts->addValut(Valut(2, 2, true, "Банковская карта"));
    valuts->setDefaultCode(9);

    const struct
    {
        const char *name;
        QVariant cashCode; // invalid: not configured
        int expected;
    } cases[] = {
        {"NotConfigured", QVariant(), 9},
        {"MinusOne", -1, 9},
        {"CashCurrency", 4, 4},
        {"NotCash", 2, 9},
        {"Unknown", 42, 9},
    };
    Config *config = Singleton<Config>::getInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each round, so the code of the previous case is never read.
        config->clearValues();
        if (c.cashCode.isValid())
            config->setValue(QStringLiteral("DravoMirel:cashCode"), c.cashCode);
        // The configured code is used only when it names a registered cash currency. An absent
        // setting, -1, the card currency 2 and the unknown 42 all fall back to the default 9.
        EXPECT_EQ(bridge->cashValut().getCode(), c.expected);
    }
}

} // namespace
