// bridge-launcher as a whole process selling goods from a catalogue in its
// host tree: scans, cards, coupons and bags on the receipt, the quantity
// prompts, product lookup and goods pictures.
#include "launchersaletest.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Picture bytes written into the host tree in SetUp; the tests compare the base64 the front-end
// receives against these same bytes.
const QByteArray kBreadPicture("\x89PNG\r\n\x1a\nbread");
// The explicit length 21 keeps the embedded null byte and the eight bytes after it, which a plain
// C-string constructor would drop, so the base64 comparison also covers data past a null.
const QByteArray kEggsPicture("\x89PNG\r\n\x1a\neggs\0and more", 21);

// Catalogue the process is started with. Prices are written in units and reach the front-end in
// hundredths (45.50 becomes 4550). Goods 1002 and 1003 prompt for quantity on any add, and 1004
// only when typed. The weightBarcodes prefix 21 makes the label 2100042012345 resolve to goods 42
// with weight 1234, as the first and last tests expect. Card 7770002 is blocked, and card 7770001
// is also found by its phone given as +79001234567.
const char kCatalogue[] = R"([Tavro.goods.1001]
name = Хлеб белый
barcodes = 4600000000011
price = 45.50
unit = шт
picture = bread.png

[Tavro.goods.1002]
name = Яйца куриные
barcodes = 4600000000035
price = 12.30
askQuantity = true
picture = eggs.png

[Tavro.goods.1003]
name = Орехи
barcodes = 4600000000042
price = 600
unit = кг
askQuantity = true

[Tavro.goods.1004]
name = Батарейка
barcodes = 4600000000059
price = 99
askQuantityWhenTyped = true

; sold by weight, priced per kg; shop labels (prefix 21) carry the weight
[Tavro.goods.42]
name = Сыр весовой
barcodes = 2000000000428
price = 800
unit = кг

[Tavro.goods.900]
name = Пакет
barcodes = 2900000000009
price = 5

[Tavro.weightBarcodes]
prefixes = 21

[Tavro.cards.7770001]
name = Анна
phone = +7 900 123-45-67

[Tavro.cards.7770002]
name = Борис
blocked = true

[Tavro.coupons.SALE10]
campaign = Скидка десять
)";

// Builds an add event whose source defaults to SCANNER; the quantity test switches it to KEYBOARD
// to reach goods that ask only when typed.
mirel::EvAddItem item(const std::string &input, mirel::EvAddItem::ItemType type = mirel::EvAddItem::UNDEFINED,
                      mirel::InputSource source = mirel::SCANNER)
{
    mirel::EvAddItem event;
    event.set_input(input);
    event.set_itemtype(type);
    event.set_source(source);
    return event;
}

// What the front-end saw of one event: its answer, and the receipt mirrored
// before it (when one was).
struct Answer
{
    // False when no new addItemResult arrived within kStepTimeoutMs; the other fields are then
    // left at their defaults.
    bool answered = false;
    // Set when an updateCheck came after the event was pushed and before its answer, that is, when
    // the receipt was mirrored ahead of the result.
    bool mirroredFirst = false;
    mirel::AddItemResultRequest result;
    // The last receipt mirrored before the answer; it stays empty when mirroredFirst is false, so
    // counts read on it are zero.
    mirel::Check check;
};

class SaleProcessTest : public testsupport::LauncherSaleTest
{
protected:
    // Pictures must be in the host tree before start, since the catalogue names them by file.
    void SetUp() override
    {
        ASSERT_TRUE(launcher.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/bread.png"), kBreadPicture));
        ASSERT_TRUE(launcher.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/eggs.png"), kEggsPicture));
        start(kCatalogue);
    }

    // The process ends by itself when the front-end shuts it down, having
    // answered everything it was sent.
    void TearDown() override { shutDown(); }

    // Pushes one event and waits until the count of addItemResult calls grows by one. It then
    // walks only the calls made since the push, in order, keeping the latest updateCheck and
    // stopping at the first addItemResult, so mirrors sent after the answer do not overwrite the
    // check. With calls [updateCheck, updateCheck, addItemResult], check holds the second mirror.
    Answer add(const mirel::EvAddItem &event)
    {
        // Both counts are taken before the push so that only this event's calls are examined.
        const size_t before = frontEnd.calls().size();
        const size_t answers = frontEnd.calls("addItemResult").size();
        frontEnd.pushEvent(event);
        Answer answer;
        answer.answered = frontEnd.waitCalls("addItemResult", int(answers) + 1, kStepTimeoutMs);
        if (!answer.answered) {
            ADD_FAILURE() << "no addItemResult for " << event.input();
            return answer;
        }
        const auto calls = frontEnd.calls();
        for (size_t i = before; i < calls.size(); ++i) {
            if (calls[i].method == "updateCheck") {
                answer.check = calls[i].as<mirel::Check>();
                answer.mirroredFirst = true;
            } else if (calls[i].method == "addItemResult") {
                answer.result = calls[i].as<mirel::AddItemResultRequest>();
                break;
            }
        }
        return answer;
    }

    // Sets what the front-end returns to the next quantity prompt: result false is a refusal, and
    // quantity is in pieces, or in thousandths for a fractional unit.
    void replyQuantity(bool result, int quantity)
    {
        mirel::GetItemQuantityReply reply;
        reply.set_result(result);
        reply.set_quantity(quantity);
        frontEnd.setReply("getItemQuantity", reply);
    }
};

TEST_F(SaleProcessTest, ScansCardsCouponsAndBagsReachTheReceipt)
{
    // Each row is one event in sequence; positions, cards and coupons are running totals on the
    // shared receipt, so a failed add repeats the previous numbers.
    struct Row
    {
        const char *name;
        mirel::EvAddItem event;
        mirel::Result result;
        const char *error;
        bool forCustomer;
        int positions; // on the receipt mirrored before the answer
        int cards;
        int coupons;
    } rows[] = {
        {"piece goods", item("4600000000011"), mirel::OK, "", false, 1, 0, 0},
        {"unknown barcode", item("4600000009999"), mirel::ERROR, "addItemProductNotFound", true, 1, 0, 0},
        // The label's weight goes on the receipt; nothing is asked.
        {"weight label", item("2100042012345"), mirel::OK, "", false, 2, 0, 0},
        {"bag", item("2900000000009", mirel::EvAddItem::BAG), mirel::OK, "", false, 3, 0, 0},
        {"known card", item("7770001", mirel::EvAddItem::CARD), mirel::OK, "", false, 3, 1, 0},
        {"card by phone", item("+79001234567", mirel::EvAddItem::CARDBYPHONE), mirel::OK, "", false, 3, 2, 0},
        {"unknown card", item("7779999", mirel::EvAddItem::CARD), mirel::ERROR, "Карта не найдена", true, 3, 2, 0},
        {"blocked card", item("7770002", mirel::EvAddItem::CARD), mirel::ERROR, "Карта заблокирована", false, 3, 2, 0},
        {"coupon", item("SALE10", mirel::EvAddItem::COUPON), mirel::OK, "", false, 3, 2, 1},
        {"unknown coupon", item("NOSUCH", mirel::EvAddItem::COUPON), mirel::ERROR, "Купон NOSUCH не найден", true, 3, 2,
         1},
    };
    // Rows run in order against one receipt, so reordering them changes the expected counts.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Answer answer = add(row.event);
        EXPECT_TRUE(answer.mirroredFirst);
        EXPECT_EQ(answer.result.result(), row.result);
        EXPECT_EQ(answer.result.error(), row.error);
        EXPECT_EQ(answer.result.forcustomer(), row.forCustomer);
        EXPECT_EQ(answer.check.positions_size(), row.positions);
        EXPECT_EQ(answer.check.cards_size(), row.cards);
        EXPECT_EQ(answer.check.coupons_size(), row.coupons);
    }
    // No row prompts: bread and the bag do not ask for quantity, the weight label carries its own
    // weight, and cards and coupons are not goods.
    EXPECT_TRUE(frontEnd.calls("getItemQuantity").empty());
    EXPECT_TRUE(frontEnd.calls("getItemWeight").empty());

    // The final mirror after all rows; amounts are in hundredths.
    const mirel::Check check = frontEnd.calls("updateCheck").back().as<mirel::Check>();
    ASSERT_EQ(check.positions_size(), 3);
    const auto &bread = check.positions(0);
    EXPECT_EQ(bread.id(), 1);
    EXPECT_EQ(bread.name(), "Хлеб белый");
    EXPECT_EQ(bread.barcode(), "4600000000011");
    EXPECT_EQ(bread.price(), 4550);
    EXPECT_EQ(bread.quantity(), 1);
    EXPECT_EQ(bread.weight(), 0);
    EXPECT_EQ(bread.unit(), "шт");
    EXPECT_EQ(bread.sum(), 4550);
    const auto &cheese = check.positions(1);
    EXPECT_EQ(cheese.name(), "Сыр весовой");
    EXPECT_EQ(cheese.barcode(), "2000000000428");
    EXPECT_EQ(cheese.price(), 80000);
    EXPECT_EQ(cheese.weight(), 1234);
    // Weighed goods carry weight in thousandths of a kilogram and zero quantity; bread, sold by
    // the piece, is the reverse.
    EXPECT_EQ(cheese.quantity(), 0);
    EXPECT_EQ(cheese.unit(), "кг");
    EXPECT_EQ(cheese.sum(), 98720); // 1.234 kg at 800.00
    EXPECT_EQ(check.positions(2).name(), "Пакет");
    EXPECT_EQ(check.positions(2).sum(), 500);
    // 4550 + 98720 + 500 = 103770; the card and coupon added here do not change the total.
    EXPECT_EQ(check.total(), 4550 + 98720 + 500);
    EXPECT_EQ(check.cards(0).name(), "Анна");
    EXPECT_EQ(check.coupons(0).name(), "SALE10");
}

// Seven steps share one receipt, so each expected position count follows from the steps before.
TEST_F(SaleProcessTest, QuantityPromptsPutTheAnswerOnTheReceipt)
{
    // 1. Scanned goods that ask their quantity: the prompt carries the goods
    //    and their picture, the answer is the position's quantity.
    replyQuantity(true, 3);
    Answer answer = add(item("4600000000035"));
    EXPECT_EQ(answer.result.result(), mirel::OK);
    ASSERT_EQ(frontEnd.calls("getItemQuantity").size(), 1u);
    const auto &eggs = frontEnd.calls("getItemQuantity")[0].as<mirel::GetItemQuantityRequest>();
    EXPECT_EQ(eggs.name(), "Яйца куриные");
    EXPECT_EQ(eggs.barcode(), "4600000000035");
    EXPECT_FALSE(eggs.fractional());
    // 12.30 in hundredths; with the answer 3 the sum is 3 × 1230 = 3690.
    EXPECT_EQ(eggs.price(), 1230);
    EXPECT_TRUE(eggs.setquantityone());
    EXPECT_EQ(eggs.image().type(), mirel::Image::BASE64);
    EXPECT_EQ(eggs.image().data(), kEggsPicture.toBase64().toStdString());
    ASSERT_EQ(answer.check.positions_size(), 1);
    EXPECT_EQ(answer.check.positions(0).quantity(), 3);
    EXPECT_EQ(answer.check.positions(0).sum(), 3690);

    // 2. A fractional unit: the answer is in thousandths; no picture, no image.
    replyQuantity(true, 1250);
    // 1250 thousandths is 1.25 kg at 600.00, so the sum is 1.25 × 60000 = 75000; the nuts have no
    // picture entry, so the prompt carries no image.
    answer = add(item("4600000000042"));
    EXPECT_EQ(answer.result.result(), mirel::OK);
    const auto &nuts = frontEnd.calls("getItemQuantity").back().as<mirel::GetItemQuantityRequest>();
    EXPECT_TRUE(nuts.fractional());
    EXPECT_FALSE(nuts.has_image());
    ASSERT_EQ(answer.check.positions_size(), 2);
    EXPECT_EQ(answer.check.positions(1).weight(), 1250);
    EXPECT_EQ(answer.check.positions(1).sum(), 75000);

    // 3. Declined by the customer: nothing is added.
    replyQuantity(false, 5);
    answer = add(item("4600000000035"));
    EXPECT_EQ(answer.result.result(), mirel::ERROR);
    EXPECT_EQ(answer.result.error(), "Отменено пользователем");
    EXPECT_EQ(answer.check.positions_size(), 2);

    // 4. The front-end ends the prompt as cancelled.
    frontEnd.hold("getItemQuantity");
    // hold keeps the prompt open until release ends it with the gRPC CANCELLED status, which comes
    // back as result CANCELED with no error text and no new position.
    const size_t answers = frontEnd.calls("addItemResult").size();
    frontEnd.pushEvent(item("4600000000035"));
    ASSERT_TRUE(frontEnd.waitHeld("getItemQuantity", 1, kStepTimeoutMs));
    frontEnd.release("getItemQuantity", grpc::Status::CANCELLED);
    ASSERT_TRUE(frontEnd.waitCalls("addItemResult", int(answers) + 1, kStepTimeoutMs));
    const auto &cancelled = frontEnd.calls("addItemResult").back().as<mirel::AddItemResultRequest>();
    EXPECT_EQ(cancelled.result(), mirel::CANCELED);
    EXPECT_EQ(cancelled.error(), "");
    EXPECT_EQ(frontEnd.calls("updateCheck").back().as<mirel::Check>().positions_size(), 2);

    // 5. A code typed on the keyboard for goods that ask then: the prompt
    //    names the code as typed, and the goods are added with the answer.
    replyQuantity(true, 2);
    // The KEYBOARD source triggers goods 1004's askQuantityWhenTyped; the prompt shows the code as
    // typed, and the sum is 2 × 9900 = 19800.
    answer = add(item("1004", mirel::EvAddItem::UNDEFINED, mirel::KEYBOARD));
    EXPECT_EQ(answer.result.result(), mirel::OK);
    const auto &typed = frontEnd.calls("getItemQuantity").back().as<mirel::GetItemQuantityRequest>();
    EXPECT_EQ(typed.name(), "Батарейка");
    EXPECT_EQ(typed.barcode(), "1004");
    ASSERT_EQ(answer.check.positions_size(), 3);
    EXPECT_EQ(answer.check.positions(2).quantity(), 2);
    EXPECT_EQ(answer.check.positions(2).sum(), 19800);

    // 6. A quantity that came with the scan stands: nothing is asked.
    mirel::EvAddItem withQuantity = item("4600000000035");
    // A quantity in the event is used as given; the prompt count stays at 5, one for each of steps
    // 1 to 5, the held prompt included.
    withQuantity.set_quantity(4);
    answer = add(withQuantity);
    EXPECT_EQ(answer.result.result(), mirel::OK);
    ASSERT_EQ(answer.check.positions_size(), 4);
    EXPECT_EQ(answer.check.positions(3).quantity(), 4);
    EXPECT_EQ(frontEnd.calls("getItemQuantity").size(), 5u);

    // 7. An answer out of the core's limits is refused with a notice.
    replyQuantity(true, 0);
    // A quantity of 0 is outside the core's limits, so the add fails, the receipt keeps 4
    // positions, and this is the test's first message call.
    answer = add(item("4600000000035"));
    EXPECT_EQ(answer.result.result(), mirel::ERROR);
    EXPECT_EQ(answer.check.positions_size(), 4);
    ASSERT_EQ(frontEnd.calls("message").size(), 1u);
    const auto &notice = frontEnd.calls("message")[0].as<mirel::MessageRequest>();
    EXPECT_EQ(notice.text(), "Недопустимое значение количества");
    EXPECT_TRUE(notice.forcustomer());
}

// Adds one item, then checks that product lookups and picture searches send no updateCheck and
// that the receipt still takes a second add.
TEST_F(SaleProcessTest, LookupAndPicturesLeaveTheReceiptAlone)
{
    ASSERT_EQ(add(item("4600000000011")).check.positions_size(), 1);
    const size_t mirrors = frontEnd.calls("updateCheck").size();

    mirel::EvGetProduct lookup;
    lookup.set_mode(mirel::EvGetProduct::PRICECHECKER);
    lookup.set_input("4600000000011");
    // A price-checker lookup reports the goods without putting them on the receipt.
    auto product = nextCall<mirel::GetProductResultRequest>(lookup, "getProductResult");
    EXPECT_TRUE(product.result());
    EXPECT_EQ(product.barcode(), "4600000000011");
    EXPECT_EQ(product.name(), "Хлеб белый");
    EXPECT_EQ(product.price(), 4550);
    EXPECT_EQ(product.unit(), "шт");
    EXPECT_FALSE(product.requestweight());
    EXPECT_EQ(product.error(), "");

    lookup.set_input("2100042012345");
    product = nextCall<mirel::GetProductResultRequest>(lookup, "getProductResult");
    EXPECT_TRUE(product.result());
    // For the weight label the lookup reports goods code 42 rather than the scanned label, with
    // the label's weight 1234 in thousandths and zero quantity.
    EXPECT_EQ(product.barcode(), "42");
    EXPECT_EQ(product.weight(), 1234);
    EXPECT_EQ(product.quantity(), 0);
    EXPECT_EQ(product.unit(), "кг");

    lookup.set_input("4600000009999");
    product = nextCall<mirel::GetProductResultRequest>(lookup, "getProductResult");
    EXPECT_FALSE(product.result());
    // The unknown barcode gives the same error key as adding it does.
    EXPECT_EQ(product.error(), "addItemProductNotFound");

    // Each search asks for an image by barcode or goods code; an empty expected picture means the
    // answer must carry no image.
    struct Search
    {
        const char *imageId;
        QByteArray picture; // empty: no image
    } searches[] = {
        {"4600000000011", kBreadPicture},
        {"1002", kEggsPicture}, // by goods code
        {"4600000000059", {}},  // goods without a picture
        {"4600000009999", {}},  // no such goods
        {"../../conf/pintel.ini.d/shop.ini", {}},
    };
    // The last entry is a relative path leading out of the pictures directory, and it too must
    // yield no image.
    for (const Search &search : searches) {
        SCOPED_TRACE(search.imageId);
        mirel::EvSearchImage event;
        event.set_imageid(search.imageId);
        const auto found = nextCall<mirel::SearchImageRequest>(event, "searchImage");
        if (search.picture.isEmpty()) {
            EXPECT_FALSE(found.has_image());
        } else {
            EXPECT_EQ(found.image().type(), mirel::Image::BASE64);
            EXPECT_EQ(found.image().data(), search.picture.toBase64().toStdString());
        }
    }

    // Lookups and searches sent no mirror; the final add then brings the receipt to two positions.
    EXPECT_EQ(frontEnd.calls("updateCheck").size(), mirrors);
    EXPECT_EQ(add(item("4600000000011")).check.positions_size(), 2);
}

} // namespace
