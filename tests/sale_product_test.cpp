// Product lookup (EvGetProduct) and goods pictures (EvSearchImage): answers
// that leave the receipt alone.
#include "receipt_fixture.h"
#include "sale_fixture.h"

#include <basicexception.h>
#include <dictionariesdao.h>

#include <QMetaType>

namespace {

using saletest::SaleTest;
using saletest::goods;

// Set as cheese's quantity options in SetUp; cheese's expected answers, with a weight in
// thousandths and the unit кг, are written against it.
const int kWeighed = 64; // ETmcQuantityOptions::WEIGHT

// A parser for the tests: "W<code>*<quantity>" carries a quantity, "A<code>"
// is another form of a goods code, anything else is its own code.
class TestParser : public BcodeParser
{
public:
    // Strips a leading W or A; for W, the part after '*' becomes a barcode quantity. Example:
    // "W2002*1.5" sets quantity 1.5 and returns "2002". "W2002" with no '*' sets quantity 0, since
    // the missing part converts to 0.0. "A777" returns "777".
    QString parse(const QString &text, ModifiersContainer *modifiers) const override
    {
        if (text.startsWith('W')) {
            const QStringList parts = text.mid(1).split('*');
            modifiers->setQuantity(parts.value(1).toDouble(), QUANT_BARCODE);
            return parts.value(0);
        }
        return text.startsWith('A') ? text.mid(1) : text;
    }
};

// A catalogue that fails in a way the core does not know.
class BrokenFactory : public TmcFactory
{
public:
    // Every goods lookup throws DriverException. The test expects this to reach the caller of send
    // only after an answer has gone out.
    QSharedPointer<Tmc> createTmc(const QString &, int, int) const override { throw DriverException("db gone"); }
};

class SaleProductTest : public SaleTest
{
protected:
    // Installs the parser, makes cheese weighed with its own options, registers both goods in the
    // catalogue and hooks the event handler.
    void SetUp() override
    {
        Singleton<BcodeParser>::instance = new TestParser;
        cheese->setQuantityOptions(kWeighed);
        cheese->setOptions(0x4000 | 0x20000);
        milk->setOptions(0x2000);
        Singleton<TmcFactory>::getInstance()->addTmc(milk);
        Singleton<TmcFactory>::getInstance()->addTmc(cheese);
        // Only events 19 and 101 are recorded, and the handler returns false for any other.
        // answersAtEvent keeps how many getProductResult answers existed when the event arrived,
        // so a test can tell whether the event came before the answer.
        handler = bridge.setEventHandler([this](const Event &e) {
            if (e.getEventCode() != 19 && e.getEventCode() != 101)
                return false;
            events.append(e);
            answersAtEvent = sandbox.frontEnd.calls("getProductResult").size();
            // With failAt101 set, the handler throws on event 101, so the lookup fails after the
            // goods were already found.
            if (failAt101 && e.getEventCode() == 101)
                throw BasicException(tr::Tr("noDisplay", "Сбой индикатора"));
            return true;
        });
    }

    // Sends one EvGetProduct and expects exactly one new getProductResult answer. The count starts
    // from before the send, so answers sent earlier in the same test do not count. Returns the
    // newest answer.
    mirel::GetProductResultRequest lookUp(const std::string &input,
                                          mirel::EvGetProduct::Mode mode = mirel::EvGetProduct::UNDEFINED)
    {
        mirel::EvGetProduct event;
        event.set_input(input);
        event.set_mode(mode);
        const size_t before = sandbox.frontEnd.calls("getProductResult").size();
        send(event);
        EXPECT_EQ(sandbox.frontEnd.calls("getProductResult").size(), before + 1);
        return last<mirel::GetProductResultRequest>("getProductResult");
    }

    QSharedPointer<Tmc> milk = goods("1001", "Молоко", 89.9);
    QSharedPointer<Tmc> cheese = goods("2002", "Сыр весовой", 549.5, true);
    QList<Event> events;
    size_t answersAtEvent = 0;
    bool failAt101 = false;
    // Keeps what setEventHandler returned for the fixture's lifetime.
    Finally handler;
};

TEST_F(SaleProductTest, FoundGoodsAreDescribed)
{
    // Prices are in hundredths: 89.9 gives 8990 and 549.5 gives 54950. A weight taken from the
    // code is in thousandths: 1.5 gives 1500.
    struct Case
    {
        const char *name;
        std::string input;
        const char *expected; // text form of the answer
    } cases[] = {
        {"piece goods", "1001",
         R"(result: true barcode: "1001" name: "Молоко" price: 8990 bypassWeightControl: true unit: "шт")"},
        {"by a barcode of the card", "4601001",
         R"(result: true barcode: "4601001" name: "Молоко" price: 8990 bypassWeightControl: true unit: "шт")"},
        {"the parsed code is answered", "A2002",
         R"(result: true barcode: "2002" name: "Сыр весовой" price: 54950 requestWeight: true lowWeight: true
            fuzzyWeight: true unit: "кг")"},
        {"a weight from the code", "W2002*1.5",
         R"(result: true barcode: "2002" name: "Сыр весовой" price: 54950 weight: 1500 requestWeight: true
            lowWeight: true fuzzyWeight: true unit: "кг")"},
        // Pieces are truncated, not rounded.
        {"pieces from the code", "W1001*2.9",
         R"(result: true barcode: "1001" name: "Молоко" price: 8990 quantity: 2 bypassWeightControl: true unit: "шт")"},
    };
    // The cases run on one fixture, and each one is expected to give exactly one answer.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(receipttest::sameMessage(receipttest::fromText<mirel::GetProductResultRequest>(c.expected),
                                             lookUp(c.input)));
    }
    // In the default mode, found goods raise neither event 19 nor event 101.
    EXPECT_TRUE(events.isEmpty());
    // Nothing of the receipt is touched.
    EXPECT_EQ(bridge.updates, 0);
    EXPECT_TRUE(sandbox.frontEnd.calls("updateCheck").empty());
    // The last case leaves both its raw input and its parsed code in the log.
    EXPECT_TRUE(sandbox.log.contains("Поиск товара по штрих-коду: W1001*2.9", "dravo-mirel"));
    EXPECT_TRUE(sandbox.log.contains("Штрих-код после разбора: 1001", "dravo-mirel"));
}

TEST_F(SaleProductTest, PriceCheckerAnnouncesTheGoodsBeforeTheAnswer)
{
    // In PRICECHECKER mode, event 101 carries the found card as a TmcPtr. An answersAtEvent of 0
    // shows that the event was raised before any answer was sent.
    EXPECT_TRUE(lookUp("1001", mirel::EvGetProduct::PRICECHECKER).result());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].getEventCode(), 101);
    EXPECT_EQ(events[0].value("tmc").userType(), QMetaType::type("TmcPtr"));
    EXPECT_EQ(events[0].value("tmc").value<TmcPtr>(), milk);
    EXPECT_EQ(answersAtEvent, 0u);
}

TEST_F(SaleProductTest, UnknownGoodsAreAnnouncedInEveryMode)
{
    // Unknown goods raise event 19 in both modes with the parsed code: A777 gives 777. The answer
    // carries only the error id and an empty name.
    for (auto mode : {mirel::EvGetProduct::UNDEFINED, mirel::EvGetProduct::PRICECHECKER}) {
        SCOPED_TRACE(mode);
        // Cleared so that each mode is checked against its own event.
        events.clear();
        const mirel::GetProductResultRequest answer = lookUp("A777", mode);
        EXPECT_FALSE(answer.result());
        EXPECT_EQ(answer.error(), "addItemProductNotFound");
        EXPECT_EQ(answer.name(), "");
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].getEventCode(), 19);
        EXPECT_EQ(events[0].value("barcode"), QVariant("777"));
        EXPECT_EQ(events[0].value("bycode"), QVariant(false));
        const auto text = events[0].value("text").value<tr::Tr>();
        EXPECT_EQ(text.id(), "tmcInfoBarcodeNotFound");
        EXPECT_EQ(text.ru(), "Товар со штрих-кодом '777' не найден");
    }
}

TEST_F(SaleProductTest, FailureAfterTheGoodsWereLoadedKeepsWhatWasFilled)
{
    // The translation and interface language are set so the text of the thrown BasicException
    // comes back as "No display" rather than its Russian default.
    tr::Tr::addTranslation("en", "noDisplay", "No display");
    tr::Tr::setUiLanguage("en");
    failAt101 = true;
    // Event 101 comes after the goods were loaded, so the failed answer still holds the name and
    // the price 8990 that were already filled.
    const mirel::GetProductResultRequest answer = lookUp("1001", mirel::EvGetProduct::PRICECHECKER);
    EXPECT_FALSE(answer.result());
    EXPECT_EQ(answer.error(), "No display"); // in the interface language
    EXPECT_EQ(answer.name(), "Молоко");
    EXPECT_EQ(answer.price(), 8990);
}

TEST_F(SaleProductTest, FailureOutsideTheCoreIsStillAnswered)
{
    // The catalogue holding milk and cheese is deleted and replaced, so every lookup now throws.
    delete Singleton<TmcFactory>::instance;
    Singleton<TmcFactory>::instance = new BrokenFactory;
    mirel::EvGetProduct event;
    event.set_input("1001");
    // The exception is expected to pass out of send, yet exactly one answer with result false must
    // already have been sent.
    EXPECT_THROW(send(event), DriverException);
    const auto answers = sandbox.frontEnd.calls("getProductResult");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].as<mirel::GetProductResultRequest>().result());
}

TEST_F(SaleProductTest, PictureIsSentAsTheDictionaryHoldsIt)
{
    // Pictures are keyed by id. The stored string is expected back unchanged, with type BASE64.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture("4601001", "iVBORw0KGgo=");
    struct Case
    {
        const char *name;
        std::string id;
        bool found;
    } cases[] = {
        {"known", "4601001", true},
        {"unknown", "4609999", false},
        // The id ends at its first NUL byte.
        {"cut at NUL", std::string("4601001\0junk", 12), true},
    };
    // Calls are cleared for each case, so every send must give exactly one searchImage answer. An
    // unknown id still gets an answer, just without an image.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        mirel::EvSearchImage event;
        // In the last case the full 12 bytes are sent, including the NUL and the trailing junk.
        event.set_imageid(c.id);
        send(event);
        const auto answers = sandbox.frontEnd.calls("searchImage");
        ASSERT_EQ(answers.size(), 1u);
        const auto &answer = answers[0].as<mirel::SearchImageRequest>();
        EXPECT_EQ(answer.has_image(), c.found);
        if (c.found) {
            EXPECT_EQ(answer.image().type(), mirel::Image::BASE64);
            EXPECT_EQ(answer.image().data(), "iVBORw0KGgo=");
        }
    }
    // Neither the lookups nor the pictures changed the receipt.
    EXPECT_EQ(bridge.updates, 0);
}

} // namespace
