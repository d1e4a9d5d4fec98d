// bridge-launcher as a whole process selling weighed, marked, tare and
// discount goods to the test front-end.
#include "launchersaletest.h"
#include "wait.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Runs the whole launcher through LauncherSaleTest and sells goods from the shop ini below to the
// test front-end. Each test starts the launcher with that ini, sometimes with extra lines
// appended. It then queues the front-end's replies to getItemWeight, input or multiChoice, scans a
// barcode, and checks both the calls the front-end received and the resulting receipt. The reply
// helpers only store answers, so they must run before the scan that uses them. clearCalls between
// steps limits count() and calls() to the current add. Prices and sums on the wire are in
// hundredths and weights in thousandths.
const grpc::Status kUnavailable(grpc::StatusCode::UNAVAILABLE, "front-end down");
// Marking codes of the marked goods 4600000000017 and 4600000000024.
const char kPieceMark[] = "0104600000000017215Xk!qz\x1d" "91EE06\x1d" "92abcd";
const char kWeighedMark[] = "0104600000000024217Yp#rs\x1d" "91EE06\x1d" "92efgh";

// Shop data given to start(): weighed goods 42 and 43, tray 901 in tare catalogue 900, goods 50
// and 51 with type 7, goods 60 in catalogue 700 (the discount-scan catalogue), and the percent
// discount DISC15. Weight labels are recognised by prefix 21.
const char kShop[] = R"ini(
[DravoMirel]
taraCatalog = 900
requestDiscountCatalogId = 700

[Tavro.weightBarcodes]
prefixes = 21

; weighed goods
[Tavro.goods.42]
name = Яблоки
barcodes = 2000000000428
price = 89.90
unit = кг
weighed = true

; weighed goods whose tare is chosen
[Tavro.goods.43]
name = Огурцы
barcodes = 2000000000435
price = 100
unit = кг
weighed = true
taraMode = 1

; a tare of the tare catalogue
[Tavro.goods.901]
name = Лоток
barcodes = 2900000000016
taraCapacity = 0.2
catalogues = 900

; marked goods sold by the piece
[Tavro.goods.50]
name = Сигареты
barcodes = 4600000000017
price = 150
type = 7

; weighed marked goods
[Tavro.goods.51]
name = Сыр
barcodes = 4600000000024
price = 500
unit = кг
weighed = true
type = 7

; goods of the discount catalogue
[Tavro.goods.60]
name = Шоколад
barcodes = 4600000000031
price = 200
catalogues = 700

[Tavro.discount.DISC15]
id = 15
name = Скидка 15%
percent = 15
)ini";

class GoodsProcessTest : public testsupport::LauncherSaleTest
{
protected:
    // Extra text is appended after the shop ini, so a test can add keys or sections before the
    // launcher reads its settings.
    void start(const QByteArray &extra = QByteArray()) { LauncherSaleTest::start(QByteArray(kShop) + extra); }

    // Queues a successful weight answer; the quantity is in thousandths, so 1234 means 1.234 kg.
    void replyWeight(int thousandths)
    {
        mirel::GetItemWeightReply reply;
        reply.set_result(true);
        reply.set_quantity(thousandths);
        frontEnd.setReply("getItemWeight", reply);
    }

    // Queues an answer that looks like a scanner read, with input and rawdata both set to the
    // code. A false result with an empty code is how the tests decline a prompt.
    void replyScan(bool result, const std::string &code)
    {
        mirel::InputReply reply;
        reply.set_result(result);
        reply.set_input(code);
        reply.set_rawdata(code);
        reply.set_source(mirel::SCANNER);
        frontEnd.setReply("input", reply);
    }
};

TEST_F(GoodsProcessTest, WeighedGoodsTakeTheFrontEndsWeight)
{
    // The ignore key is set, yet the weight is still asked, because nothing set a quantity before
    // the add. The label scanned later brings its own quantity, so that add asks nothing.
    start("[Misc]\nignoreRequireQuantityScales = true\n");
    replyWeight(1234);
    EXPECT_EQ(scan("2000000000428").result(), mirel::OK);
    ASSERT_EQ(count("getItemWeight"), 1);
    const auto request = frontEnd.calls("getItemWeight").front().as<mirel::GetItemWeightRequest>();
    EXPECT_EQ(request.name(), "Яблоки");
    EXPECT_EQ(request.barcode(), "2000000000428");
    // Price 89.90 is sent in hundredths as 8990.
    EXPECT_EQ(request.price(), 8990);
    ASSERT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().positions(0).weight(), 1234);
    EXPECT_TRUE(receipt().positions(0).weightfromscale());
    // 1.234 kg at 89.90 gives 110.9366, which is sent rounded as 11094.
    EXPECT_EQ(receipt().positions(0).sum(), 11094);

    // A label from the scale carries the weight: nothing is asked.
    EXPECT_EQ(scan("2100042005005").result(), mirel::OK);
    // Still one call: the label's prefix 21 matches weightBarcodes, and the weight (500
    // thousandths) comes from the label itself.
    EXPECT_EQ(count("getItemWeight"), 1);
    ASSERT_EQ(receipt().positions_size(), 2);
    EXPECT_EQ(receipt().positions(1).weight(), 500);
    EXPECT_FALSE(receipt().positions(1).weightfromscale());
}

TEST_F(GoodsProcessTest, MarkedGoodsAskTheirMarkFirst)
{
    start();
    // Sold by the piece: the core asks the mark.
    replyScan(true, kPieceMark);
    EXPECT_EQ(scan("4600000000017").result(), mirel::OK);
    ASSERT_EQ(count("input"), 1);
    auto asked = frontEnd.calls("input").back().as<mirel::InputRequest>();
    EXPECT_EQ(asked.type(), mirel::InputRequest::MARK);
    // The goods in the ini have no picture, so the image the front-end receives is the launcher's
    // own, base64 encoded.
    EXPECT_EQ(asked.image().type(), mirel::Image::BASE64); // the launcher's picture
    EXPECT_FALSE(asked.image().data().empty());
    EXPECT_EQ(receipt().positions_size(), 1);

    // Weighed: the mark, then the weight.
    replyScan(true, kWeighedMark);
    replyWeight(250);
    // Clearing the calls first means the loop below sees only the prompts of this one add, in
    // their order.
    frontEnd.clearCalls();
    EXPECT_EQ(scan("4600000000024").result(), mirel::OK);
    std::vector<std::string> prompts;
    for (const auto &call : frontEnd.calls()) {
        if (call.method == "input" || call.method == "getItemWeight")
            prompts.push_back(call.method);
    }
    EXPECT_EQ(prompts, (std::vector<std::string>{"input", "getItemWeight"}));
    asked = frontEnd.calls("input").back().as<mirel::InputRequest>();
    EXPECT_EQ(asked.type(), mirel::InputRequest::MARK);
    EXPECT_EQ(asked.text(), "Отсканируйте код маркировки\n'Сыр'");
    EXPECT_FALSE(asked.image().data().empty());
    ASSERT_EQ(receipt().positions_size(), 2);
    EXPECT_EQ(receipt().positions(1).weight(), 250);

    // A declined mark cancels the add; no weight is asked.
    replyScan(false, "");
    frontEnd.clearCalls();
    const auto declined = scan("4600000000024");
    // The weight reply queued above is still waiting, yet it is never used: once the mark is
    // declined the add stops before the weight step.
    EXPECT_EQ(declined.result(), mirel::ERROR);
    EXPECT_EQ(declined.error(), "Отменено пользователем");
    EXPECT_EQ(count("input"), 1);
    EXPECT_EQ(count("getItemWeight"), 0);
    EXPECT_EQ(receipt().positions_size(), 2);
}

// Another goods' mark, or an empty answer where going on without a mark is
// not allowed, is refused alike for goods sold by the piece and weighed.
TEST_F(GoodsProcessTest, WrongOrMissingMarkIsRefusedPieceOrWeighed)
{
    // Both answers go through one path: an input with result true whose code is either the other
    // goods' mark or empty. Going on without a mark is not enabled in the ini, so the empty answer
    // is refused too.
    start();
    const struct
    {
        const char *name;
        const char *code;
        std::string otherMark;
    } kinds[] = {
        {"by the piece", "4600000000017", kWeighedMark},
        {"weighed", "4600000000024", kPieceMark},
    };
    for (const auto &kind : kinds) {
        for (const std::string &answer : {kind.otherMark, std::string()}) {
            SCOPED_TRACE(std::string(kind.name) + (answer.empty() ? ", empty answer" : ", another goods' mark"));
            replyScan(true, answer);
            // A weight reply is queued so that, for the weighed goods, a refusal can only come
            // from the mark and not from a missing weight.
            replyWeight(500);
            frontEnd.clearCalls();
            const auto refused = scan(kind.code);
            EXPECT_EQ(refused.result(), mirel::ERROR);
            EXPECT_EQ(refused.error(), "Код маркировки не подходит к товару");
            EXPECT_EQ(count("input"), 1);
            // The receipt stays empty across all four rounds because every add is refused.
            EXPECT_EQ(receipt().positions_size(), 0);
        }
    }
}

// Weighing 1 kg of cucumbers (100.00 a kg) and choosing the 0.2 kg tray:
// inside the add ("DravoMirel:addTaraPosition") or right after it.
class TareProcessTest : public GoodsProcessTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TareProcessTest, ChosenTareComesOffTheWeight)
{
    // true sets addTaraPosition, so the tare choice runs inside the add; false lets it run after
    // the add has answered.
    const bool insideTheAdd = GetParam();
    start(insideTheAdd ? "[DravoMirel]\naddTaraPosition = true\n" : "");
    replyWeight(1000);
    mirel::MultiChoiceReply choice;
    // Index 0 picks the first button, the 0.2 kg tray.
    choice.set_result(0);
    frontEnd.setReply("multiChoice", choice);
    EXPECT_EQ(scan("2000000000435").result(), mirel::OK);
    // Waited for because, in the deferred case, the choice reaches the front-end only after scan()
    // has already returned.
    ASSERT_TRUE(frontEnd.waitCalls("multiChoice", 1, kStepTimeoutMs));
    const auto request = frontEnd.calls("multiChoice").front().as<mirel::MultiChoiceRequest>();
    ASSERT_EQ(request.buttons_size(), 2);
    EXPECT_EQ(request.buttons(0), "Лоток (0.200 кг)");
    // 1.000 kg less the 0.200 kg tray leaves 800 thousandths; 0.8 kg at 100.00 gives 80.00, which
    // is 8000.
    ASSERT_TRUE(testsupport::waitUntil([&] { return receipt().positions_size() == 1
                                                    && receipt().positions(0).weight() == 800; }, kStepTimeoutMs));
    EXPECT_EQ(receipt().positions(0).sum(), 8000);
    EXPECT_EQ(receipt().total(), 8000);

    // The choice comes before the add's answer only when made inside it.
    std::vector<std::string> order;
    for (const auto &call : frontEnd.calls()) {
        if (call.method == "multiChoice" || call.method == "addItemResult")
            order.push_back(call.method);
    }
    EXPECT_EQ(order, insideTheAdd ? (std::vector<std::string>{"multiChoice", "addItemResult"})
                                  : (std::vector<std::string>{"addItemResult", "multiChoice"}));
}

INSTANTIATE_TEST_SUITE_P(Tare, TareProcessTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "InsideTheAdd" : "AfterTheAdd");
                         });

TEST_F(GoodsProcessTest, DiscountCatalogueGoodsAskADiscountCode)
{
    start();
    // DISC15 is 15% of 200.00, that is a discount of 30.00 (3000) and a total of 170.00 (17000).
    replyScan(true, "DISC15");
    EXPECT_EQ(scan("4600000000031").result(), mirel::OK);
    ASSERT_EQ(count("input"), 1);
    const auto asked = frontEnd.calls("input").front().as<mirel::InputRequest>();
    EXPECT_EQ(asked.type(), mirel::InputRequest::BARCODE);
    EXPECT_EQ(asked.cancelbutton(), "Нет скидки");
    ASSERT_EQ(receipt().discounts_size(), 1);
    EXPECT_EQ(receipt().discounts(0).name(), "Скидка 15%");
    EXPECT_EQ(receipt().positions(0).discount(), 3000);
    EXPECT_EQ(receipt().total(), 17000);

    // "Нет скидки": the goods come without one.
    replyScan(false, "");
    EXPECT_EQ(scan("4600000000031").result(), mirel::OK);
    EXPECT_EQ(count("input"), 2);
    ASSERT_EQ(receipt().positions_size(), 2);
    EXPECT_EQ(receipt().positions(1).discount(), 0);
    EXPECT_EQ(receipt().discounts_size(), 1);
    // The second goods add 200.00 with no discount: 17000 + 20000 = 37000. The receipt still holds
    // only the one discount.
    EXPECT_EQ(receipt().total(), 37000);
}

// The front-end cancels the discount scan (the customer walked away from it):
// the add is cancelled, and the receipt the front-end is shown before that
// answer no longer carries the goods.
TEST_F(GoodsProcessTest, ACancelledDiscountScanTakesTheGoodsBack)
{
    start();
    // The first add declines the discount scan ("Нет скидки") and ends OK, which leaves one
    // position of 200.00 on the receipt.
    replyScan(false, "");
    ASSERT_EQ(scan("4600000000031").result(), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 1);

    // From here on the input call itself fails with CANCELLED, unlike a reply whose result is
    // false, and the add then ends as CANCELED.
    frontEnd.setStatus("input", grpc::Status(grpc::StatusCode::CANCELLED, "cancelled by the customer"));
    frontEnd.clearCalls();
    EXPECT_EQ(scan("4600000000031").result(), mirel::CANCELED);
    EXPECT_EQ(count("input"), 1);
    const auto calls = frontEnd.calls();
    const auto answer = std::find_if(calls.begin(), calls.end(), [](const auto &call) {
        return call.method == "addItemResult";
    });
    // Searches backwards from the first addItemResult, so it finds the last updateCheck sent
    // before the add's answer.
    const auto mirrored = std::find_if(std::make_reverse_iterator(answer), calls.rend(), [](const auto &call) {
        return call.method == "updateCheck";
    });
    ASSERT_NE(mirrored, calls.rend()) << "the receipt is mirrored before the answer";
    const auto check = mirrored->as<mirel::Check>();
    ASSERT_EQ(check.positions_size(), 1);
    // 20000 is the earlier goods alone: the cancelled second goods are already gone from the
    // receipt the front-end receives.
    EXPECT_EQ(check.total(), 20000);

    // The core holds the same receipt: the next goods come after it.
    frontEnd.setStatus("input", grpc::Status::OK);
    replyScan(false, "");
    ASSERT_EQ(scan("4600000000031").result(), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 2);
    // The status is set back to OK so that input answers again. The two positions of 200.00 give
    // 40000.
    EXPECT_EQ(receipt().total(), 40000);
}

// Every dialog call fails: each prompt ends after one call, and each add
// gets its one answer.
TEST_F(GoodsProcessTest, FrontEndDownEndsEveryPrompt)
{
    // addTaraPosition is on, so in the last step the tare choice fails inside the add rather than
    // after it.
    start("[DravoMirel]\naddTaraPosition = true\n");
    for (const char *method : {"getItemWeight", "input", "textInput", "multiChoice", "choice", "message"})
        frontEnd.setStatus(method, kUnavailable);
    struct Case
    {
        const char *name;
        const char *code;
        int calls; // dialog calls the add makes
        mirel::Result result;
    } cases[] = {
        {"weighed", "2000000000428", 1, mirel::ERROR},
        {"marked", "4600000000017", 1, mirel::ERROR},
        {"weighed and marked", "4600000000024", 1, mirel::ERROR},
        {"discount", "4600000000031", 1, mirel::OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frontEnd.clearCalls();
        const auto answer = scan(c.code);
        EXPECT_EQ(answer.result(), c.result);
        int dialogCalls = 0;
        for (const auto &call : frontEnd.calls()) {
            if (call.method == "getItemWeight" || call.method == "input" || call.method == "multiChoice")
                ++dialogCalls;
        }
        EXPECT_EQ(dialogCalls, c.calls);
        // Each add answers exactly once, whether it failed or not.
        EXPECT_EQ(count("addItemResult"), 1);
    }

    // The tare choice fails once the weight is given.
    frontEnd.setStatus("getItemWeight", grpc::Status::OK);
    replyWeight(1000);
    frontEnd.clearCalls();
    EXPECT_EQ(scan("2000000000435").result(), mirel::ERROR);
    EXPECT_EQ(count("getItemWeight"), 1);
    EXPECT_EQ(count("multiChoice"), 1);
    EXPECT_EQ(count("addItemResult"), 1);
}

} // namespace
