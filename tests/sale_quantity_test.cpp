// The quantity prompts while goods are added: goods that ask for their
// quantity (event 29) and a code typed on the keyboard (event 200).
#include "sale_fixture.h"

#include <basicexception.h>
#include <dictionariesdao.h>

#include <optional>

namespace {

using saletest::SaleTest;
using saletest::addPosition;
using saletest::goods;
using saletest::positionOf;
using saletest::raise;

// Passed to goods() for both milk and cheese, so both are built with the manual-quantity option
// that the prompts below rely on.
const int kAskQuantity = 32; // ETmcQuantityOptions::MANUAL_QUANTITY

class SaleQuantityTest : public SaleTest
{
protected:
    // Asks the quantity of goods being added; the text of the CanceledByUser
    // it threw, or null when it returned.
    std::optional<QString> ask(const QSharedPointer<Tmc> &tmc)
    {
        try {
            // Only CanceledByUser is caught here. Any other exception, such as InactivityTimeout,
            // reaches the test. The returned Russian text is empty when a refusal carries no text.
            bridge.quantityRequired(positionOf(tmc));
        } catch (const CanceledByUser &e) {
            return e.tr().ru();
        }
        return std::nullopt;
    }

    // Counts the getItemQuantity prompts since the front end's calls were last cleared.
    size_t asked() const { return sandbox.frontEnd.calls("getItemQuantity").size(); }

    // Cheese is built weighed and milk as pieces. Cheese's price of 1.015 exercises the truncation
    // of the price sent in the request.
    QSharedPointer<Tmc> milk = goods("1001", "Молоко", 89.9, false, kAskQuantity);
    QSharedPointer<Tmc> cheese = goods("2002", "Сыр весовой", 1.015, true, kAskQuantity);
};

TEST_F(SaleQuantityTest, QuantityAlreadyGivenSkipsThePrompt)
{
    // Each case starts from cleared modifiers, optionally with a quantity of 7 in the given mode.
    // When the prompt runs, its answer 4 replaces that quantity with mode QUANT_ENTERED; otherwise
    // 7 and the original mode stay. An entered quantity always skips the prompt. One from the
    // barcode or scale skips it only with the switch on, and the card's own never does.
    struct Case
    {
        const char *name;
        int mode; // 0: none set
        bool keepSetQuantity; // "Misc:ignoreRequireQuantityManual"
        bool asks;
    } cases[] = {
        {"none set", 0, false, true},
        {"none set, switch on", 0, true, true},
        {"entered", QUANT_ENTERED, false, false},
        {"entered, switch on", QUANT_ENTERED, true, false},
        {"from the barcode", QUANT_BARCODE, false, true},
        {"from the barcode, switch on", QUANT_BARCODE, true, false},
        {"from the scale, switch on", QUANT_SCALE, true, false},
        // The switch keeps only quantities above the goods card's own.
        {"the card's own, switch on", QUANT_DEFAULT, true, true},
    };
    // One reply serves every case: 4 pieces for milk.
    replyQuantity(true, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        // Cleared so that a quantity left by the previous case cannot skip or change this case's
        // prompt.
        modifiers()->clearAll();
        if (c.mode != 0)
            modifiers()->setQuantity(7, EQuantMode(c.mode));
        // Config persists between cases, so each case sets the switch explicitly.
        Singleton<Config>::getInstance()->setValue("Misc:ignoreRequireQuantityManual", c.keepSetQuantity);

        EXPECT_FALSE(ask(milk));
        EXPECT_EQ(asked(), c.asks ? 1u : 0u);
        const QVariantMap quantity = modifiers()->getQuantity();
        EXPECT_EQ(quantity.value("value").toDouble(), c.asks ? 4.0 : 7.0);
        EXPECT_EQ(quantity.value("mode").toInt(), c.asks ? int(QUANT_ENTERED) : c.mode);
    }
}

TEST_F(SaleQuantityTest, EnteredQuantityIsRoundedAndCheckedAgainstTheLimits)
{
    // The reply is read in thousandths for weighed goods and as is for pieces: 1250 gives 1.25 kg,
    // and 3 gives 3 pieces. Limits hold at both ends. A refused value throws CanceledByUser with
    // empty text, sets no quantity and leaves one notice for the customer.
    struct Case
    {
        const char *name;
        bool weighed;
        int reply;
        double min, max;
        std::optional<double> applied; // none: refused as out of range
    } cases[] = {
        {"thousandths of a kilogram", true, 1250, 0.001, 10, 1.25},
        {"pieces", false, 3, 0.001, 10, 3.0},
        {"one gram", true, 1, 0.001, 10, 0.001},
        // 1001 × 0.001 is a little above 1.001 as a double; the rounding
        // brings it back.
        {"rounded to three decimals", true, 1001, 0.001, 10, 1.001},
        // 4007 × 0.001 is a little below 4.007 as a double: rounded half away
        // from zero, not truncated to 4.006.
        {"rounded up to three decimals", true, 4007, 0.001, 10, 4.007},
        // Compared after rounding: 1.001 is not above a maximum of 1.001.
        {"rounded, then at the maximum", true, 1001, 0.001, 1.001, 1.001},
        {"exactly the minimum", false, 2, 2, 10, 2.0},
        {"exactly the maximum", true, 10000, 0.001, 10, 10.0},
        {"below the minimum", false, 1, 2, 10, std::nullopt},
        {"above the maximum", true, 10001, 0.001, 10, std::nullopt},
        {"zero", false, 0, 0.001, 10, std::nullopt},
        {"negative", false, -2, 0.001, 10, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        modifiers()->clearAll();
        // The limits are static, so each case sets its own.
        ModifiersLogic::setQuantityLimits(c.min, c.max);
        replyQuantity(true, c.reply);

        const std::optional<QString> canceled = ask(c.weighed ? cheese : milk);
        // For example, 10001 × 0.001 is 10.001, which is above the maximum of 10 and refused,
        // while 10000 gives exactly 10 and is kept. Zero and negative replies fall below the
        // minimum.
        if (c.applied) {
            EXPECT_FALSE(canceled);
            EXPECT_EQ(modifiers()->getQuantity().value("value").toDouble(), *c.applied);
            EXPECT_EQ(modifiers()->getQuantity().value("mode").toInt(), int(QUANT_ENTERED));
            EXPECT_TRUE(notices().empty());
        } else {
            ASSERT_TRUE(canceled);
            EXPECT_EQ(*canceled, "");
            EXPECT_FALSE(modifiers()->isSetQuantity());
            ASSERT_EQ(notices().size(), 1u);
            EXPECT_EQ(notices()[0].text(), "Недопустимое значение количества");
            EXPECT_TRUE(notices()[0].forcustomer());
        }
    }
}

TEST_F(SaleQuantityTest, RequestDescribesTheGoods)
{
    // The picture is keyed by cheese's card barcode, which the request is expected to report as
    // 4602002.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture(cheese->getBarcode(), "aGVsbG8=");
    replyQuantity(true, 500);
    ask(cheese);
    // Without this clear, the quantity entered for cheese would skip the milk prompt, since an
    // entered quantity always skips it.
    modifiers()->clearAll();
    ask(milk);

    const auto calls = sandbox.frontEnd.calls("getItemQuantity");
    ASSERT_EQ(calls.size(), 2u);
    const auto &weighed = calls[0].as<mirel::GetItemQuantityRequest>();
    EXPECT_EQ(weighed.name(), "Сыр весовой");
    EXPECT_EQ(weighed.barcode(), "4602002");
    EXPECT_TRUE(weighed.fractional());
    // The request carries no quantity, because none was set before asking. Only the requests are
    // checked here, not the quantities applied.
    EXPECT_EQ(weighed.quantity(), 0);
    // 1.015 is held as a double just below it; the price is truncated, not
    // rounded again.
    EXPECT_EQ(weighed.price(), 101);
    EXPECT_TRUE(weighed.setquantityone());
    ASSERT_TRUE(weighed.has_image());
    EXPECT_EQ(weighed.image().type(), mirel::Image::BASE64);
    EXPECT_EQ(weighed.image().data(), "aGVsbG8=");

    const auto &piece = calls[1].as<mirel::GetItemQuantityRequest>();
    // Pieces are not fractional, 89.9 is sent as 8990 hundredths, and there is no image because
    // none is stored for milk.
    EXPECT_FALSE(piece.fractional());
    EXPECT_EQ(piece.price(), 8990);
    EXPECT_FALSE(piece.has_image());
}

TEST_F(SaleQuantityTest, DeclinedOrFailedPromptCancelsTheAdd)
{
    // A refusal by the user and a failed call end alike: CanceledByUser with the text Отменено
    // пользователем, no quantity and no notice.
    struct Case
    {
        const char *name;
        std::function<void()> frontEnd;
    } cases[] = {
        // The quantity is not looked at.
        {"declined", [this] { replyQuantity(false, 3); }},
        {"failed call", [this] { sandbox.frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modifiers()->clearAll();
        // The status set by the failed-call case stays on the front end. It is the last case, so
        // no later case runs against it.
        c.frontEnd();
        const std::optional<QString> canceled = ask(milk);
        ASSERT_TRUE(canceled);
        EXPECT_EQ(*canceled, "Отменено пользователем");
        EXPECT_FALSE(modifiers()->isSetQuantity());
        EXPECT_TRUE(notices().empty());
    }
}

TEST_F(SaleQuantityTest, CancelledCallPassesOn)
{
    // A CANCELLED status is not turned into a user cancel. InactivityTimeout is expected from
    // quantityRequired instead, and no quantity is set.
    sandbox.frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::CANCELLED, "gone"));
    EXPECT_THROW(bridge.quantityRequired(positionOf(milk)), InactivityTimeout);
    EXPECT_FALSE(modifiers()->isSetQuantity());
}

// The whole road: the core's add asks the quantity (event 29) and adds the
// goods with the answer.
class SaleQuantityAddTest : public SaleQuantityTest
{
protected:
    void SetUp() override
    {
        // Action 163 is scripted to raise event 29 for the milk position before adding it. When
        // the prompt throws, the script leaves before addPosition, so nothing is added.
        script(163, [this](const control::Action &) {
            const QSharedPointer<TGoodsItem> pending = positionOf(milk);
            raise(29, {{"position", QVariant::fromValue(pending)}});
            addPosition(milk);
            // Clears the entered quantity so the next add prompts again instead of skipping.
            modifiers()->clearAll();
            return true;
        });
    }
};

TEST_F(SaleQuantityAddTest, AnswerOfThePromptReachesTheReceipt)
{
    // Only the first row adds milk, with quantity 2. The later rows fail at the prompt, so the
    // receipt keeps that one position and its quantity. A decline reaches the answer as ERROR with
    // its text, a value out of range as ERROR with no text, and a cancelled call as CANCELED.
    struct Case
    {
        const char *name;
        std::function<void()> frontEnd;
        mirel::Result result;
        std::string error;
        int positions; // the first row adds one, the others add none
        double quantity; // of the last position
    } cases[] = {
        {"quantity entered", [this] { replyQuantity(true, 2); }, mirel::OK, "", 1, 2},
        {"declined", [this] { replyQuantity(false, 2); }, mirel::ERROR, "Отменено пользователем", 1, 2},
        {"out of range", [this] { replyQuantity(true, 100000); }, mirel::ERROR, "", 1, 2},
        {"cancelled", [this] { sandbox.frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::CANCELLED, "")); },
         mirel::CANCELED, "", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows run in order on one receipt and the front end's settings carry over, which is why
        // the CANCELLED status comes last.
        c.frontEnd();
        const mirel::AddItemResultRequest answer = addItem(item("4601001"));
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_FALSE(answer.forcustomer());
        const auto items = document()->getGoodsItems();
        EXPECT_EQ(items.size(), c.positions);
        if (!items.isEmpty()) {
            EXPECT_EQ(items.last()->getQuantity(), c.quantity);
        }
    }
}

class SaleManualQuantityTest : public SaleQuantityTest
{
protected:
    // Both goods are registered so that a typed code can be found. Action 163 is scripted to
    // record its arguments and the quantity held when it ran.
    void SetUp() override
    {
        Singleton<TmcFactory>::getInstance()->addTmc(milk);
        Singleton<TmcFactory>::getInstance()->addTmc(cheese);
        script(163, [this](const control::Action &a) {
            adds.append(a);
            addedWith = modifiers()->getQuantity();
            return true;
        });
    }

    // The core's event for a code typed on the keyboard.
    static void typed(const QString &code)
    {
        // The source is passed as the integer value of EInput::KEYBOARD.
        raise(200, {{"barcode", code}, {"source", int(EInput::KEYBOARD)}});
    }

    QList<control::Action> adds;
    QVariantMap addedWith;
};

TEST_F(SaleManualQuantityTest, AddsTheCodeWithTheEnteredQuantity)
{
    // The picture is keyed by the card's barcode while the code is typed as 2002. Finding it shows
    // that the image is looked up through the goods card.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture(cheese->getBarcode(), "c2lyb2s=");
    // Neither the switch nor a quantity set before change anything here.
    Singleton<Config>::getInstance()->setValue("Misc:ignoreRequireQuantityManual", true);
    // An entered quantity would skip the goods prompt, but the keyboard prompt is expected anyway,
    // and its answer replaces the 5.
    modifiers()->setQuantity(5, QUANT_ENTERED);
    replyQuantity(true, 1250);
    typed("2002");

    const auto request = last<mirel::GetItemQuantityRequest>("getItemQuantity");
    EXPECT_EQ(request.name(), "Сыр весовой");
    EXPECT_EQ(request.barcode(), "2002"); // as typed
    EXPECT_TRUE(request.fractional());
    EXPECT_EQ(request.price(), 101);
    EXPECT_TRUE(request.setquantityone());
    EXPECT_EQ(request.image().data(), "c2lyb2s="); // by the card's barcode

    ASSERT_EQ(adds.size(), 1);
    // The add carries the code as typed plus its source. The reply of 1250 for weighed cheese
    // becomes 1.25 with mode QUANT_ENTERED.
    EXPECT_EQ(adds[0].getArguments(), (QVariantMap{{"data", "2002"}, {"source", 1}}));
    EXPECT_EQ(addedWith.value("value").toDouble(), 1.25);
    EXPECT_EQ(addedWith.value("mode").toInt(), int(QUANT_ENTERED));
}

TEST_F(SaleManualQuantityTest, NothingIsAddedWithoutAGoodQuantity)
{
    // No case here adds goods or leaves a quantity behind. Only a reply out of range, here 0,
    // leaves a notice, and an unknown code is never prompted for.
    struct Case
    {
        const char *name;
        QString code;
        std::function<void()> frontEnd;
        size_t asked;
        size_t notices;
    } cases[] = {
        {"declined", "1001", [this] { replyQuantity(false, 2); }, 1, 0},
        {"failed call", "1001", [this] { sandbox.frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::INTERNAL, "")); }, 1, 0},
        {"out of range", "1001", [this] { replyQuantity(true, 0); }, 1, 1},
        {"unknown code", "9999", [this] { replyQuantity(true, 2); }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        // Reset for each case, because a status set by an earlier case would otherwise fail this
        // case's call.
        sandbox.frontEnd.setStatus("getItemQuantity", grpc::Status::OK);
        modifiers()->clearAll();
        c.frontEnd();
        // Unlike quantityRequired, the keyboard event is expected to absorb a refused or failed
        // prompt without throwing.
        EXPECT_NO_THROW(typed(c.code));
        EXPECT_TRUE(adds.isEmpty());
        EXPECT_FALSE(modifiers()->isSetQuantity());
        EXPECT_EQ(asked(), c.asked);
        ASSERT_EQ(notices().size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(notices()[0].text(), "Недопустимое значение количества");
        }
    }
    // The unknown code is reported only in the log.
    EXPECT_TRUE(sandbox.log.contains("нет товара с кодом 9999", "dravo-mirel"));
}

} // namespace
