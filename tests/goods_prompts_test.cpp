// The prompts that weighed, marked, tare and discount goods need while they
// are added: what they ask the front-end, what reaches the item, and that
// each of them ends when the front-end fails or declines.
#include "bridgefixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <basicexception.h>
#include <bruttologic.h>
#include <catalogue.h>
#include <config.h>
#include <dialog.h>
#include <dictionariesdao.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "dialogs.pb.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BridgeSandbox;

// Calls the bridge's prompt methods (weightRequired, scanDataMatrix, askForTara and
// requestScanDiscount) directly against a sandboxed front-end, using the core's singletons:
// Config, the Session's modifiers, an open SaleDocument and TmcFactory. Each test queues front-end
// replies or failure statuses and builds a position the way an add would. It then calls the bridge
// and checks the front-end call list, the item's quantity or discount, and what is left in the
// modifiers. Config and the modifiers are shared singletons that keep their values between the
// cases of a table, so each case resets what it depends on. kUnavailable makes a dialog call fail.
const grpc::Status kUnavailable(grpc::StatusCode::UNAVAILABLE, "front-end down");
constexpr int kTareCatalog = 900;
constexpr int kDiscountCatalog = 700;
// A marking code of the goods with the barcode 4600000000017.
const char kMark[] = "0104600000000017215Xk!qz\x1d" "91EE06\x1d" "92abcd";

class GoodsPromptsTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    // Declared after sandbox, so the sandbox is built first and the reference points into it.
    testsupport::TestBridge &bridge = sandbox.makeBridge();
    Config *config = Singleton<Config>::getInstance();
    ModifiersContainer *modifiers = Singleton<Session>::getInstance()->getModifiersContainer();
    QSharedPointer<SaleDocument> sale = QSharedPointer<SaleDocument>::create();

    // Opens the sale and makes it the session's document. Registers tare goods T1 (capacity 0.25
    // in catalogue 900) and the percent discount SALE10. The tare tests expect 0.25 to come off
    // the weight and the discount test expects 10%.
    void SetUp() override
    {
        sale->setStatus(EDocument::OPEN);
        Singleton<Session>::getInstance()->setDocument(sale);
        auto tare = QSharedPointer<Tmc>::create();
        tare->setCode("T1");
        tare->setName("Пакет");
        tare->setTaraCapacity(0.25);
        tare->setCatalogs({TmcCatalog(QString::number(kTareCatalog))});
        Singleton<TmcFactory>::getInstance()->addTmc(tare);
        config->setValue("Tavro.discount.SALE10:id", 10);
        config->setValue("Tavro.discount.SALE10:name", "Скидка 10%");
        config->setValue("Tavro.discount.SALE10:percent", 10);
    }

    // Weighed goods priced 19.99 in a fractional kg unit. type and taraMode let a test make them
    // marked goods or tare goods.
    static QSharedPointer<Tmc> goods(int type = 0, int taraMode = 0)
    {
        auto tmc = QSharedPointer<Tmc>::create();
        tmc->setCode("100");
        tmc->setBarcode("4600000000017");
        tmc->setName("Яблоки");
        tmc->setPrice(19.99);
        tmc->setType(type);
        tmc->setQuantityOptions(ETmcQuantityOptions::WEIGHT);
        tmc->setTaraMode(taraMode);
        tmc->setTmcUnit(TmcUnit("кг", true));
        return tmc;
    }

    // A position as the add makes it, already on the receipt.
    QSharedPointer<TGoodsItem> position(const QSharedPointer<Tmc> &tmc)
    {
        auto item = QSharedPointer<TGoodsItem>::create();
        item->setTmc(tmc);
        item->setName(tmc->getName());
        item->setBcode(tmc->getBarcode());
        item->setPrice(tmc->getPrice());
        item->setTmcUnit(tmc->getTmcUnit());
        sale->addGoodsItem(item);
        return item;
    }

    void replyWeight(bool result, int quantity)
    {
        mirel::GetItemWeightReply reply;
        reply.set_result(result);
        reply.set_quantity(quantity);
        sandbox.frontEnd.setReply("getItemWeight", reply);
    }

    void replyScan(bool result, const std::string &input)
    {
        mirel::InputReply reply;
        reply.set_result(result);
        reply.set_input(input);
        reply.set_rawdata(input);
        reply.set_source(mirel::SCANNER);
        sandbox.frontEnd.setReply("input", reply);
    }

    void replyChoice(int index)
    {
        mirel::MultiChoiceReply reply;
        reply.set_result(index);
        sandbox.frontEnd.setReply("multiChoice", reply);
    }

    // Every dialog call of the front-end fails.
    void frontEndDown()
    {
        for (const char *method : {"getItemWeight", "input", "textInput", "multiChoice", "choice", "message"})
            sandbox.frontEnd.setStatus(method, kUnavailable);
    }
};

TEST_F(GoodsPromptsTest, WeightReplyIsAppliedFromTheScale)
{
    // The picture is stored as base64 text and is expected to reach the request unchanged, with
    // type BASE64.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture("4600000000017", "cGljdHVyZQ==");
    struct Case
    {
        const char *name;
        int reply;
        bool fractional; // the goods' unit
        double weight;
    } cases[] = {
        {"thousandths", 1234, true, 1.234},
        {"thousandths for goods of a piece unit too", 1234, false, 1.234},
        {"no range check", 0, true, 0},
        {"above any limit", 99999999, true, 99999.999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modifiers->clearAll();
        auto tmc = goods();
        tmc->setTmcUnit(TmcUnit(c.fractional ? "кг" : "шт", c.fractional));
        const auto item = position(tmc);
        replyWeight(true, c.reply);
        bridge.weightRequired(item);
        EXPECT_DOUBLE_EQ(item->getQuantity(), c.weight);
        EXPECT_EQ(item->getBquantMode(), QUANT_SCALE);
        // The weight is recorded twice: on the item as its quantity mode and in the modifiers,
        // where the add reads it.
        EXPECT_EQ(modifiers->getQuantity().value("mode").toInt(), QUANT_SCALE);
    }
    // Only the last request is checked; all cases send the same goods, so the fields are the same.
    const auto request = sandbox.frontEnd.calls("getItemWeight").back().as<mirel::GetItemWeightRequest>();
    EXPECT_EQ(request.name(), "Яблоки");
    EXPECT_EQ(request.barcode(), "4600000000017");
    EXPECT_EQ(request.price(), 1999);
    EXPECT_EQ(request.image().type(), mirel::Image::BASE64);
    EXPECT_EQ(request.image().data(), "cGljdHVyZQ==");

    // Goods without a picture send no image at all.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture("4600000000017", {});
    bridge.weightRequired(position(goods()));
    EXPECT_FALSE(sandbox.frontEnd.calls("getItemWeight").back().as<mirel::GetItemWeightRequest>().has_image());
}

TEST_F(GoodsPromptsTest, DeclinedOrFailedWeightCancelsTheAdd)
{
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "declined");
        sandbox.frontEnd.clearCalls();
        // The failed round runs second, so the status set here does not affect the declined round.
        if (failed)
            sandbox.frontEnd.setStatus("getItemWeight", kUnavailable);
        else
            replyWeight(false, 1500);
        const auto item = position(goods());
        try {
            bridge.weightRequired(item);
            ADD_FAILURE() << "not cancelled";
        } catch (const CanceledByUser &e) {
            EXPECT_EQ(e.tr().id(), "canceledByUser");
            EXPECT_EQ(e.tr().ru(), "Отменено пользователем");
        }
        // One call only: a failed call is not retried.
        EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"getItemWeight"});
        // A cancelled weight leaves nothing in the modifiers and the item at 0.
        EXPECT_FALSE(modifiers->isSetQuantity());
        EXPECT_DOUBLE_EQ(item->getQuantity(), 0);
    }
}

TEST_F(GoodsPromptsTest, IgnoreSettingSkipsTheWeight)
{
    // The position holds 1 when the add starts, the modifiers 1.5 (when
    // set), the scale 2; a chosen tare takes 0.25 off.
    struct Case
    {
        const char *name;
        const char *key; // the ignore key set, or nullptr
        int mode;        // the quantity set before, 0: none
        bool fromBarcodeOnly;
        bool asks;       // getItemWeight
        bool tare;       // the tare step runs
        double quantity; // the position's at the end
    } cases[] = {
        {"no key: always asked", nullptr, QUANT_ENTERED, false, true, true, 1.75},
        {"entered quantity stands", "Misc:ignoreRequireQuantityScales", QUANT_ENTERED, false, false, false, 1},
        {"the second key acts the same", "Misc:ignoreRequireQuantityScalesFull", QUANT_ENTERED, false, false, false,
         1},
        {"default quantity: no weight, still a tare", "Misc:ignoreRequireQuantityScales", QUANT_DEFAULT, false,
         false, true, 0.75},
        {"no quantity is asked", "Misc:ignoreRequireQuantityScales", 0, false, true, true, 1.75},
        {"barcode quantity stands", "Misc:ignoreRequireQuantityScales", QUANT_BARCODE, false, false, false, 1},
        {"barcode quantity of option 4 is applied", "Misc:ignoreRequireQuantityScales", QUANT_BARCODE, true, false,
         true, 1.25},
    };
    config->setValue("DravoMirel:taraCatalog", kTareCatalog);
    config->setValue("DravoMirel:addTaraPosition", true);
    replyWeight(true, 2000);
    replyChoice(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared before each case, so only the one named in the case is on.
        config->setValue("Misc:ignoreRequireQuantityScales", false);
        config->setValue("Misc:ignoreRequireQuantityScalesFull", false);
        if (c.key)
            config->setValue(c.key, true);
        modifiers->clearAll();
        // Zero means no quantity is set in the modifiers, and then the ignore key does not stop
        // the weight prompt.
        if (c.mode)
            modifiers->setQuantity(1.5, EQuantMode(c.mode));
        // taraMode 1, together with the tare catalogue and addTaraPosition set above, makes the
        // tare choice run inside weightRequired.
        auto tmc = goods(0, 1);
        if (c.fromBarcodeOnly)
            tmc->setQuantityOptions(ETmcQuantityOptions::WEIGHT | ETmcQuantityOptions::QUANTITY_FROM_BARCODE_ONLY);
        const auto item = position(tmc);
        item->setQuantity(1);
        sandbox.frontEnd.clearCalls();
        bridge.weightRequired(item);
        const auto methods = sandbox.methods();
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "getItemWeight"), c.asks ? 1 : 0);
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "multiChoice"), c.tare ? 1 : 0);
        EXPECT_DOUBLE_EQ(item->getQuantity(), c.quantity);
    }
}

TEST_F(GoodsPromptsTest, MarkedGoodsAskTheMarkBeforeTheWeight)
{
    replyScan(true, kMark);
    replyWeight(true, 750);
    const auto item = position(goods(7));
    bridge.weightRequired(item);
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"input", "getItemWeight"}));
    const auto scan = sandbox.frontEnd.calls("input").front().as<mirel::InputRequest>();
    EXPECT_EQ(scan.type(), mirel::InputRequest::MARK);
    EXPECT_EQ(scan.title(), "Сканирование кода маркировки");
    EXPECT_EQ(scan.text(), "Отсканируйте код маркировки\n'Яблоки'");
    // The scanned mark is kept in the modifiers, and 750 thousandths become 0.75.
    EXPECT_EQ(modifiers->getMarkingCode(), kMark);
    EXPECT_DOUBLE_EQ(item->getQuantity(), 0.75);

    // A mark already given is not asked again.
    sandbox.frontEnd.clearCalls();
    // The modifiers are not cleared in between, so the mark from the first add is still set and
    // only the weight is asked.
    bridge.weightRequired(position(goods(7)));
    EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"getItemWeight"});
}

TEST_F(GoodsPromptsTest, MarkScanOutcomes)
{
    struct Case
    {
        const char *name;
        bool failed;
        bool result;
        std::string code;
        bool optionalMark;
        // "other" stands for any BasicException whose id is not canceledByUser.
        const char *thrown; // the text id of the failure, or nullptr
        bool marked;        // the marking code reached the modifiers
    } cases[] = {
        {"declined", false, false, kMark, false, "canceledByUser", false},
        {"failed", true, false, "", false, "canceledByUser", false},
        {"another goods' mark is no mark", false, true, "0104610000000019215Xk!qz", false, nullptr, false},
        {"without a mark", false, true, "", true, nullptr, false},
        {"accepted", false, true, kMark, false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modifiers->clearAll();
        sandbox.frontEnd.clearCalls();
        // The status is set on every round, so the failing status from one case does not carry
        // over to the next.
        sandbox.frontEnd.setStatus("input", c.failed ? kUnavailable : grpc::Status::OK);
        replyScan(c.result, c.code);
        replyWeight(true, 500);
        config->setValue("MarkedGoods:addWithoutScanMark", c.optionalMark);
        const char *thrown = nullptr;
        try {
            bridge.weightRequired(position(goods(7)));
        } catch (const BasicException &e) {
            thrown = "other";
            if (e.tr().id() == "canceledByUser")
                thrown = "canceledByUser";
        }
        EXPECT_STREQ(thrown, c.thrown);
        EXPECT_EQ(modifiers->isSetMarkedGoodsDataMatrix(), c.marked);
        // A cancelled mark never asks the weight.
        const auto methods = sandbox.methods();
        EXPECT_EQ(methods.front(), "input");
        // Two calls when nothing was thrown (input, then getItemWeight); one when the mark ended
        // the add.
        EXPECT_EQ(methods.size(), c.thrown ? 1u : 2u);
    }
}

TEST_F(GoodsPromptsTest, MarkedGoodsMayNotTakeTheWeightFromTheBarcode)
{
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        config->setValue("Misc:ignoreRequireQuantityScales", ignore);
        modifiers->clearAll();
        // The mark is already set, so no scan is asked, and the barcode quantity 0.5 is all that
        // can supply the weight.
        modifiers->setMarkingCode(kMark);
        modifiers->setQuantity(0.5, QUANT_BARCODE);
        auto tmc = goods(7);
        tmc->setQuantityOptions(ETmcQuantityOptions::WEIGHT | ETmcQuantityOptions::QUANTITY_FROM_BARCODE_ONLY);
        const auto item = position(tmc);
        if (ignore) {
            EXPECT_NO_THROW(bridge.weightRequired(item));
            EXPECT_DOUBLE_EQ(item->getQuantity(), 0.5);
        } else {
            try {
                bridge.weightRequired(item);
                ADD_FAILURE() << "not refused";
            } catch (const DocumentException &e) {
                EXPECT_EQ(e.tr().id(), "markingQuantityRequiredFromScales");
                EXPECT_EQ(e.tr().ru(), "Невозможно установить количество маркированному товару с обязательным "
                                       "взвешиванием");
                // Without the ignore key the refusal is raised as a DocumentException that is not
                // for the customer; with the key the barcode's 0.5 stands.
                EXPECT_FALSE(e.isForCustomer());
            }
        }
    }
    // Neither round reaches the front-end.
    EXPECT_TRUE(sandbox.methods().empty());
}

// Records the scan records that the bridge hands the core's dialog.
class RecordingDialog : public Dialog
{
public:
    // Records each ScanBarcodeParams into the caller's list and answers with a default Result, so
    // scanDataMatrix's parameters can be checked without a front-end.
    explicit RecordingDialog(QList<ScanBarcodeParams> *scans) : m_scans(scans) {}
    core::BasicDialog::Result scanBarcode(const ScanBarcodeParams &params) override
    {
        m_scans->append(params);
        return core::BasicDialog::Result(); // cancelled
    }

private:
    QList<ScanBarcodeParams> *m_scans; // not owned
};

TEST_F(GoodsPromptsTest, MarkScanRecord)
{
    QList<ScanBarcodeParams> scans;
    // From here on the bridge's dialog is a RecordingDialog that writes into scans.
    MockFactory<Dialog>::creator = [&scans] { return QSharedPointer<Dialog>(new RecordingDialog(&scans)); };
    // Builds marked goods with the given options, puts the barcode and name on the position, runs
    // the mark scan and returns the parameters it produced.
    const auto scan = [&](const QString &barcode, const QString &name = "Сыр", qint64 options = 0) {
        auto tmc = goods(7);
        tmc->setOptions(options);
        auto item = position(tmc);
        item->setBcode(barcode);
        item->setName(name);
        bridge.scanDataMatrix(item);
        return scans.takeLast();
    };

    struct GtinCase
    {
        const char *barcode;
        const char *gtin;
    } gtins[] = {
        {"4600000000017", "04600000000017"},
        {"46000001", "00000046000001"},
        {"460000000001712", "460000000001712"}, // never cut
    };
    for (const auto &c : gtins) {
        SCOPED_TRACE(c.barcode);
        EXPECT_EQ(scan(c.barcode).texts.value("barcode"), c.gtin);
    }

    ScanBarcodeParams params = scan("4600000000017", "Сыр");
    EXPECT_EQ(params.text.ru(), "Отсканируйте код маркировки\n'Сыр'");
    EXPECT_EQ(params.errorText.id(), "markingCodeScanError");
    EXPECT_EQ(params.pictureFile, ":/tobaccoDataMatrix.png");
    EXPECT_EQ(params.okButton.ru(), "Без маркировки");
    EXPECT_TRUE(params.cancelButton.isEmpty());
    EXPECT_TRUE(params.mark);
    EXPECT_TRUE(params.checkExcise);
    EXPECT_FALSE(params.continueWithoutMark);
    EXPECT_TRUE(params.checkPatterns.isEmpty());
    // With an empty name, the line that quotes the goods is left out of the text.
    EXPECT_EQ(scan("4600000000017", "").text.ru(), "Отсканируйте код маркировки");
    // The test expects this goods option value to turn continueWithoutMark on even though
    // addWithoutScanMark is off.
    EXPECT_TRUE(scan("4600000000017", "Сыр", 0x40000).continueWithoutMark);

    // Barcodes matching the mask carry no GTIN when that is allowed.
    config->setValue("MarkedGoods:allowNotMatchingBarcodes", true);
    EXPECT_FALSE(scan("4600000000017").texts.contains("barcode"));
    EXPECT_FALSE(scan("").texts.contains("barcode"));
    // The numeric barcode and the empty one get no barcode text, while the one with a letter is
    // still padded to 14 characters.
    EXPECT_EQ(scan("46000A0000017").texts.value("barcode"), "046000A0000017");

    config->setValue("MarkedGoods.tobacco:mask", "01[0-9]{14}21.{7}.*");
    // An empty mask adds no pattern, so only the tobacco mask appears in checkPatterns.
    config->setValue("MarkedGoods.shoes:mask", "");
    config->setValue("MarkedGoods:addWithoutScanMark", true);
    params = scan("4600000000017");
    ASSERT_EQ(params.checkPatterns.size(), 1);
    EXPECT_TRUE(params.checkPatterns.front().match(kMark).hasMatch());
    // A prefix before the mark breaks the match, so the pattern must match from the start of the
    // code.
    EXPECT_FALSE(params.checkPatterns.front().match(QString("x") + kMark).hasMatch()); // anchored
    EXPECT_TRUE(params.continueWithoutMark);

    // The excise check is off only for returns, and only with the key.
    sale->setType(25);
    EXPECT_TRUE(scan("4600000000017").checkExcise);
    config->setValue("MarkedGoods:skipCheckExciseMark", true);
    EXPECT_FALSE(scan("4600000000017").checkExcise);
    sale->setType(1);
    EXPECT_TRUE(scan("4600000000017").checkExcise);
}

TEST_F(GoodsPromptsTest, TareChoiceFollowsTheGoods)
{
    struct Case
    {
        const char *name;
        int taraMode;
        double capacity;
        int catalog;
        bool chosen;
    } cases[] = {
        {"tare goods", 1, 0, kTareCatalog, true},
        {"capacity at the limit", 4, 0.0005, kTareCatalog, true},
        {"goods that are a tare", 2, 0.001, kTareCatalog, false},
        {"no tare mode", 8, 0, kTareCatalog, false},
        {"no tare catalogue", 1, 0, -1, false},
    };
    config->setValue("DravoMirel:addTaraPosition", true);
    replyWeight(true, 1000);
    replyChoice(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config->setValue("DravoMirel:taraCatalog", c.catalog);
        auto tmc = goods(0, c.taraMode);
        tmc->setTaraCapacity(c.capacity);
        const auto item = position(tmc);
        sandbox.frontEnd.clearCalls();
        bridge.weightRequired(item);
        EXPECT_EQ(sandbox.methods().size(), c.chosen ? 2u : 1u);
        // 1.0 kg weighed less the 0.25 tare gives 0.75; without a choice the weight stays 1.0.
        EXPECT_DOUBLE_EQ(item->getQuantity(), c.chosen ? 0.75 : 1.0); // less the 0.25 tare
        for (const auto &call : sandbox.frontEnd.calls("multiChoice")) {
            const auto &choice = call.as<mirel::MultiChoiceRequest>();
            ASSERT_EQ(choice.buttons_size(), 2);
            // The tare button shows the capacity with three decimals, 0.250, and the choice is
            // marked for the customer.
            EXPECT_EQ(choice.buttons(0), "Пакет (0.250 кг)");
            EXPECT_TRUE(choice.forcustomer());
        }
    }
}

TEST_F(GoodsPromptsTest, DeferredTareRunsAfterTheAdd)
{
    // addTaraPosition is left unset, so weightRequired returns after the weight and the tare
    // choice is deferred.
    config->setValue("DravoMirel:taraCatalog", kTareCatalog);
    replyWeight(true, 1000);
    replyChoice(0);
    const auto item = position(goods(0, 1));
    bridge.weightRequired(item);
    EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"getItemWeight"});
    // The weight is still in the modifiers while the deferred choice is pending.
    EXPECT_TRUE(modifiers->isSetQuantity());

    ASSERT_TRUE(testsupport::waitUntil([&] { return bridge.updates > 0; }, 10000));
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"getItemWeight", "multiChoice"}));
    EXPECT_DOUBLE_EQ(item->getQuantity(), 0.75);
    // 0.75 kg at 19.99 is 14.9925, expected as 14.99. Once the choice has run, the modifiers are
    // cleared and the bridge updates exactly once.
    EXPECT_DOUBLE_EQ(sale->getTotal(), 14.99);
    EXPECT_FALSE(modifiers->isSetQuantity());
    EXPECT_EQ(bridge.updates, 1);
}

TEST_F(GoodsPromptsTest, DeferredTareIsSkippedWhenItsWorldIsGone)
{
    config->setValue("DravoMirel:taraCatalog", kTareCatalog);
    replyWeight(true, 1000);
    replyChoice(0);
    struct Case
    {
        const char *name;
        std::function<void()> change;
        // Only the skip caused by a changed receipt clears the modifiers; when the bridge is gone,
        // nothing runs, so the quantity stays set.
        bool cleared; // the skipped choice still clears the modifiers
    } cases[] = {
        {"the receipt changed before the timer fired", [this] {
             // With the goods list emptied and position 3 selected, the item the tare was deferred
             // for is no longer on the receipt.
             sale->setGoodsItems({});
             sale->selectPosition(Position(Position::Goods, 3));
         }, true},
        {"the bridge is gone before its timer fires", [this] { sandbox.makeBridge(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        sandbox.bridge().weightRequired(position(goods(0, 1)));
        c.change();
        // Queued events are processed twice before the checks, so anything the deferred step posts
        // also gets its chance to run.
        testsupport::processQueued();
        testsupport::processQueued();
        EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"getItemWeight"});
        EXPECT_EQ(sandbox.bridge().updates, 0);
        EXPECT_EQ(modifiers->isSetQuantity(), !c.cleared);
    }
}

// A tare selection that accepts only at the n-th attempt.
class CountingBrutto : public BruttoLogic
{
public:
    // Shared counters: attempts counts every processAction call, and a call accepts once attempts
    // reaches acceptAt.
    static inline int attempts = 0;
    static inline int acceptAt = 0;
    bool processAction(const control::Action &action, const QSharedPointer<TGoodsItem> &) override
    {
        // Every attempt must carry the tare catalogue and be shown to the customer.
        EXPECT_EQ(action.getArgument("taracatalog").toInt(), kTareCatalog);
        EXPECT_TRUE(action.getArgument("viewForCustomer").toBool());
        return ++attempts >= acceptAt;
    }
};

TEST_F(GoodsPromptsTest, TareChoiceEnds)
{
    // The core's selection is repeated until it accepts.
    MockFactory<BruttoLogic>::creator = [] { return QSharedPointer<BruttoLogic>(new CountingBrutto); };
    CountingBrutto::acceptAt = 3;
    const auto item = position(goods(0, 1));
    modifiers->setQuantity(1.0, QUANT_SCALE);
    // Passing true (the in-add form) leaves the modifiers set and sends no update. The false form
    // below clears them when it ends.
    bridge.askForTara(kTareCatalog, true, item);
    EXPECT_EQ(CountingBrutto::attempts, 3);
    EXPECT_TRUE(modifiers->isSetQuantity()); // the add clears them itself
    EXPECT_EQ(bridge.updates, 0);
    MockFactory<BruttoLogic>::reset();

    // A choice declined, or failed, ends as a cancel; the deferred one
    // leaves clean modifiers.
    for (bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "declined");
        sandbox.frontEnd.clearCalls();
        if (failed)
            sandbox.frontEnd.setStatus("multiChoice", kUnavailable);
        else
            replyChoice(1); // "Отмена"
        modifiers->setQuantity(1.0, QUANT_SCALE);
        // With no position given, a declined or failed choice still ends in CanceledByUser, and
        // the modifiers are emptied.
        EXPECT_THROW(bridge.askForTara(kTareCatalog, false, {}), CanceledByUser);
        EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"multiChoice"});
        EXPECT_FALSE(modifiers->isSetQuantity());
        EXPECT_EQ(bridge.updates, 0);
    }
}

TEST_F(GoodsPromptsTest, DiscountCodeScan)
{
    config->setValue("DravoMirel:requestDiscountCatalogId", kDiscountCatalog);
    // The image path points to no file, and the request then carries no image.
    config->setValue("DravoMirel:requestDiscountImage", "/nowhere/discount.png");
    auto tmc = goods();
    tmc->setCatalogs({TmcCatalog("1"), TmcCatalog(QString::number(kDiscountCatalog))});
    struct Case
    {
        const char *name;
        // Replies are used one per input call, in order; when none are left, the call fails like a
        // down front-end.
        std::vector<std::pair<bool, std::string>> replies; // result, code; in order
        bool failed;
        int calls;
        bool discount;
    } cases[] = {
        {"discount code", {{true, "SALE10"}}, false, 1, true},
        {"not a discount code: asked again", {{true, "4600000000017"}, {true, "SALE10"}}, false, 2, true},
        {"no discount", {{false, ""}}, false, 1, false},
        {"declined with a code", {{false, "SALE10"}}, false, 1, false},
        {"empty code", {{true, ""}}, false, 1, false},
        {"failed", {}, true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The selected campaigns and the goods are reset each case so that discounts from an
        // earlier case do not count.
        sale->setSelectedCampaigns({});
        sale->setGoodsItems({});
        const auto item = position(tmc);
        item->setQuantity(2);
        // 10% of the 39.98 sum is 3.998, expected as a 4.0 absolute discount.
        item->setSumb(39.98);
        sandbox.frontEnd.clearCalls();
        auto replies = std::make_shared<std::vector<std::pair<bool, std::string>>>(c.replies);
        sandbox.frontEnd.setHandler("input", [replies, failed = c.failed](const auto &, auto *reply, auto *) {
            if (failed || replies->empty())
                return kUnavailable;
            auto *input = static_cast<mirel::InputReply *>(reply);
            input->set_result(replies->front().first);
            input->set_input(replies->front().second);
            replies->erase(replies->begin());
            return grpc::Status::OK;
        });
        bridge.requestScanDiscount(*tmc);
        EXPECT_EQ(sandbox.frontEnd.calls("input").size(), size_t(c.calls));
        EXPECT_EQ(sale->getSelectedCampaigns().size(), c.discount ? 1 : 0);
        EXPECT_DOUBLE_EQ(item->getDiscountAbsolute(), c.discount ? 4.0 : 0);
    }
    // These checks read the last request and the state after the last case, the failed one, which
    // is why no campaign is selected.
    const auto request = sandbox.frontEnd.calls("input").back().as<mirel::InputRequest>();
    EXPECT_EQ(request.type(), mirel::InputRequest::BARCODE);
    EXPECT_EQ(request.title(), "Сканирование скидки");
    EXPECT_EQ(request.text(), "Если на товаре есть код скидки, отсканируйте его");
    EXPECT_EQ(request.cancelbutton(), "Нет скидки");
    EXPECT_EQ(request.okbutton(), "");
    EXPECT_FALSE(request.has_image());
    EXPECT_EQ(sale->getSelectedCampaigns().size(), 0);
}

TEST_F(GoodsPromptsTest, DiscountCodeScanOnlyForTheCatalogueInASale)
{
    auto inCatalog = goods();
    inCatalog->setCatalogs({TmcCatalog(QString::number(kDiscountCatalog))});
    struct Case
    {
        const char *name;
        int catalog;
        int documentType;
        bool inCatalog;
        bool asked;
    } cases[] = {
        {"sale, catalogue goods", kDiscountCatalog, 1, true, true},
        {"scan turned off", -1, 1, true, false},
        {"return", kDiscountCatalog, 25, true, false},
        {"other goods", kDiscountCatalog, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        config->setValue("DravoMirel:requestDiscountCatalogId", c.catalog);
        sale->setType(c.documentType);
        // "other goods" are plain goods() with no catalogue, so they never match the discount
        // catalogue.
        bridge.requestScanDiscount(c.inCatalog ? *inCatalog : *goods());
        EXPECT_EQ(sandbox.methods().size(), c.asked ? 1u : 0u);
    }
}

// The core raises the prompts inside an add, as its action 163 does; with
// the front-end down every prompt ends after one call of each kind.
TEST_F(GoodsPromptsTest, FrontEndDownEndsEveryPrompt)
{
    config->setValue("DravoMirel:taraCatalog", kTareCatalog);
    config->setValue("DravoMirel:addTaraPosition", true);
    config->setValue("DravoMirel:requestDiscountCatalogId", kDiscountCatalog);
    // Every dialog fails. Each case then queues a weight reply and sets getItemWeight failing
    // again unless the weight is to be answered.
    frontEndDown();
    struct Case
    {
        const char *name;
        int type;
        bool weightAnswered; // the weight is answered, only the tare choice fails
        // 29 is the event the prompts for weight, mark and tare come from, and 18 the one for the
        // discount scan, as the handler below treats them.
        int event;
        std::vector<std::string> calls;
    } cases[] = {
        {"weight", 0, false, 29, {"getItemWeight"}},
        {"mark", 7, false, 29, {"input"}},
        {"tare", 0, true, 29, {"getItemWeight", "multiChoice"}},
        {"discount", 0, false, 18, {"input"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        modifiers->clearAll();
        replyWeight(true, 1000);
        if (!c.weightAnswered)
            sandbox.frontEnd.setStatus("getItemWeight", kUnavailable);
        // taraMode 1 and the discount catalogue are set on every goods, so each case can reach
        // either prompt.
        auto tmc = goods(c.type, 1);
        tmc->setCatalogs({TmcCatalog(QString::number(kDiscountCatalog))});
        const auto item = position(tmc);
        // Action 163 is made to dispatch the case's event with the position, so the prompts run
        // inside the core's action as they do in an add.
        Singleton<ActionQueueController>::getInstance()->setBehaviour(
            control::EActionType(163), [&](const control::Action &) {
                Singleton<ActivityNotifier>::getInstance()->dispatch(
                    Event(c.event, {{"position", QVariant::fromValue(item)}}));
                return true;
            });
        auto answered = std::make_shared<bool>(false);
        // Handles only event 18 by running the discount scan for the item's goods; returning false
        // leaves any other event to the bridge.
        const Finally handler = bridge.setEventHandler([this, item, answered](const Event &event) {
            if (event.getEventCode() != 18)
                return false;
            bridge.requestScanDiscount(*item->getTmc());
            *answered = true;
            return true;
        });
        try {
            Singleton<ActionQueueController>::getInstance()->exec(control::Action(163));
        } catch (const BasicException &) {
        }
        // Runs anything that was queued before the call list is compared.
        testsupport::processQueued();
        EXPECT_EQ(sandbox.methods(), c.calls);
        EXPECT_EQ(*answered, c.event == 18);
    }
}

} // namespace
