// bridge-launcher as a whole process with a store of a few hundred closed
// receipts: the attendant pages, filters and views them and picks a report
// date; a customer returns goods by a sale receipt, whole and in part, or
// gives up at the receipt prompt; a sale closed in the same run is returned
// in two parts, each paid back and closed, until nothing is left of it.
#include "launcherprocess.h"
#include "launchersaletest.h"
#include "testfrontend.h"
#include "wait.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace {

using testsupport::TestFrontEnd;

// 300 receipts in one shift (see the README's "Stored documents"): receipt
// 5 holds apples 0.5 kg, a bread, apples 0.5 kg.
const char kShop[] = R"ini(
[Tavro.goods.1001]
name = Хлеб
barcodes = 4600000000011
price = 45.50

[Tavro.goods.42]
name = Яблоки
barcodes = 2000000000428
price = 89.90
unit = кг

[Tavro.documents]
seed = 300
perShift = 300
cashiers = Иванова
)ini";

// Replies handed out one per call, in order; an empty queue answers with
// the message's defaults.
template <typename Reply>
class ReplyQueue
{
public:
    void push(const Reply &reply)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.push_back(reply);
    }
    TestFrontEnd::Handler handler()
    {
        return [this](const TestFrontEnd::Message &, TestFrontEnd::Message *reply, grpc::ServerContext *) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_replies.empty()) {
                reply->CopyFrom(m_replies.front());
                m_replies.pop_front();
            }
            return grpc::Status::OK;
        };
    }

private:
    std::mutex m_mutex;
    std::deque<Reply> m_replies; // guarded by m_mutex
};

mirel::TextInputReply typed(const char *text)
{
    mirel::TextInputReply reply;
    reply.set_result(true);
    reply.set_input(text);
    reply.set_source(mirel::KEYBOARD);
    return reply;
}

mirel::TableReply row(const std::string &id)
{
    mirel::TableReply reply;
    reply.set_result(true);
    reply.set_id(id);
    return reply;
}

class ReturnsProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    testsupport::LauncherProcess launcher{frontEnd};
    ReplyQueue<mirel::TextInputReply> entries;

    void SetUp() override
    {
        frontEnd.setHandler("textInput", entries.handler());
        ASSERT_TRUE(launcher.writeHostFile("/bellmora/cash/conf/pintel.ini.d/shop.ini", kShop));
        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
        ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
        frontEnd.pushEvent(mirel::EvInit());
        ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    }

    // Pushes `event` and waits for the `count`-th call of `method`.
    template <typename T>
    T answer(const google::protobuf::Message &event, const std::string &method)
    {
        const int before = int(frontEnd.calls(method).size());
        frontEnd.pushEvent(event);
        if (!frontEnd.waitCalls(method, before + 1, 20000))
            return T();
        return frontEnd.calls(method).back().as<T>();
    }

    mirel::ActionResultRequest command(const char *number)
    {
        mirel::EvAction action;
        mirel::Arg *arg = action.add_args();
        arg->set_name("command");
        arg->set_value(number);
        return answer<mirel::ActionResultRequest>(action, "actionResult");
    }

    mirel::ReturnSelectResultRequest select(mirel::EvReturnSelect::Type type, int id = 0, const char *input = "")
    {
        mirel::EvReturnSelect event;
        event.set_type(type);
        event.set_id(id);
        event.set_input(input);
        return answer<mirel::ReturnSelectResultRequest>(event, "returnSelectResult");
    }

    mirel::Check receipt() const { return frontEnd.calls("updateCheck").back().as<mirel::Check>(); }

    // Pages the open table from `from` with `filter`, as the front-end does
    // inside its table call (on the server's thread).
    mirel::UpdateTableRequest page(int from, const char *filter = "")
    {
        mirel::EvUpdateTable update;
        update.set_from(from);
        update.set_filter(filter);
        return answer<mirel::UpdateTableRequest>(update, "updateTable");
    }
};

TEST_F(ReturnsProcessTest, DocumentsPagedToTheEndFilteredChosenAndViewed)
{
    std::vector<mirel::UpdateTableRequest> pages;
    int tables = 0;
    frontEnd.setHandler("table", [&](const auto &request, auto *reply, auto *) {
        const auto &table = static_cast<const mirel::TableRequest &>(request);
        auto *chosen = static_cast<mirel::TableReply *>(reply);
        if (++tables == 1) { // the shifts
            chosen->CopyFrom(row(table.rows(0).id()));
            return grpc::Status::OK;
        }
        for (int from = table.rows_size(); pages.empty() || pages.back().more(); from += 100)
            pages.push_back(page(from));
        pages.push_back(page(0, "10250"));
        chosen->CopyFrom(row(pages.back().rows(0).id()));
        return grpc::Status::OK;
    });
    mirel::TextReply ok;
    ok.set_result(true);
    frontEnd.setReply("text", ok);

    EXPECT_EQ(command("215").result(), mirel::OK);

    const auto tableCalls = frontEnd.calls("table");
    ASSERT_EQ(tableCalls.size(), 2u);
    const auto &documents = tableCalls[1].as<mirel::TableRequest>();
    EXPECT_EQ(documents.rows_size(), 100);
    EXPECT_TRUE(documents.more());
    EXPECT_EQ(documents.rows(0).cells(0), "300");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].rows_size(), 100);
    EXPECT_TRUE(pages[0].more());
    EXPECT_EQ(pages[1].rows_size(), 100);
    EXPECT_FALSE(pages[1].more());
    EXPECT_EQ(pages[1].rows(99).cells(0), "1"); // the oldest receipt ends the list
    ASSERT_EQ(pages[2].rows_size(), 1);
    EXPECT_EQ(pages[2].rows(0).cells(0), "250");

    const auto view = frontEnd.calls("text").back().as<mirel::TextRequest>();
    EXPECT_EQ(view.title(), "Просмотр документа");
    EXPECT_NE(view.text().find("Продажа № 250<br>Кассир: Иванова"), std::string::npos) << view.text();
}

TEST_F(ReturnsProcessTest, ReportDateChosen)
{
    frontEnd.setHandler("table", [&](const auto &request, auto *reply, auto *) {
        const auto &table = static_cast<const mirel::TableRequest &>(request);
        static_cast<mirel::TableReply *>(reply)->CopyFrom(row(table.rows(0).id()));
        return grpc::Status::OK;
    });
    EXPECT_EQ(command("216").result(), mirel::OK);
    const auto dates = frontEnd.calls("table").back().as<mirel::TableRequest>();
    ASSERT_EQ(dates.rows_size(), 1);
    EXPECT_EQ(dates.rows(0).cells(0), "01-03-2024 20:00");
    EXPECT_EQ(frontEnd.calls("message").back().as<mirel::MessageRequest>().text(),
              "Отчёт за 01.03.2024 20:00 напечатан");
}

TEST_F(ReturnsProcessTest, SaleReturnedWholeAndInPart)
{
    // Receipt 5 by its number: apples 0.5 kg, a bread, apples 0.5 kg.
    entries.push(typed("5"));
    const auto started = answer<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    EXPECT_EQ(started.result(), mirel::OK);
    EXPECT_TRUE(started.selectitems());
    ASSERT_EQ(receipt().positions_size(), 3);
    const int apples = receipt().positions(0).id();
    const int bread = receipt().positions(1).id();

    EXPECT_EQ(select(mirel::EvReturnSelect::ALL).result(), mirel::OK);
    EXPECT_EQ(receipt().positions(1).returnquantity(), 1);
    EXPECT_EQ(receipt().positions(0).returnweight(), 500);
    EXPECT_EQ(select(mirel::EvReturnSelect::RESET).result(), mirel::OK);
    EXPECT_EQ(receipt().positions(1).returnquantity(), 0);

    // Part of it: one scanned apple position, the bread by its quantity,
    // then the apples cleared again and scanned once more.
    EXPECT_EQ(select(mirel::EvReturnSelect::INPUT, 0, "2000000000428").result(), mirel::OK);
    entries.push(typed("1"));
    EXPECT_EQ(select(mirel::EvReturnSelect::QUANTITY, bread).result(), mirel::OK);
    entries.push(typed("5")); // more than was sold: refused, with the core's reason
    const mirel::ReturnSelectResultRequest refused = select(mirel::EvReturnSelect::QUANTITY, bread);
    EXPECT_EQ(refused.result(), mirel::ERROR);
    EXPECT_EQ(refused.error(), "Неверное количество для возврата");
    EXPECT_EQ(select(mirel::EvReturnSelect::CLEAR, apples).result(), mirel::OK);
    EXPECT_EQ(receipt().positions(0).returnweight(), 0);
    EXPECT_EQ(select(mirel::EvReturnSelect::INPUT, 0, "2000000000428").result(), mirel::OK);

    const auto selected =
        answer<mirel::ReturnSelectedResultRequest>(mirel::EvReturnSelected(), "returnSelectedResult");
    EXPECT_EQ(selected.result(), mirel::OK) << launcher.log().toStdString();
    ASSERT_EQ(receipt().positions_size(), 2);
    EXPECT_EQ(receipt().total(), 4550 + 4495);
}

TEST_F(ReturnsProcessTest, SaleChosenFromTheTableAndReturnedWhole)
{
    // Nothing typed: the table of closed sale receipts, paged to receipt 150.
    entries.push(typed(""));
    frontEnd.setHandler("table", [&](const auto &, auto *reply, auto *) {
        const auto second = page(100);
        static_cast<mirel::TableReply *>(reply)->CopyFrom(row(second.rows(50).id()));
        return grpc::Status::OK;
    });
    const auto started = answer<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    EXPECT_EQ(started.result(), mirel::OK);
    EXPECT_TRUE(started.selectitems());
    EXPECT_EQ(select(mirel::EvReturnSelect::ALL).result(), mirel::OK);
    const auto selected =
        answer<mirel::ReturnSelectedResultRequest>(mirel::EvReturnSelected(), "returnSelectedResult");
    EXPECT_EQ(selected.result(), mirel::OK);
    // Receipt 150 holds one position.
    EXPECT_EQ(receipt().positions_size(), 1);
}

TEST_F(ReturnsProcessTest, ReturnCancelledAtTheReceiptPrompt)
{
    frontEnd.setStatus("textInput", grpc::Status(grpc::StatusCode::CANCELLED, "customer left"));
    const auto result = answer<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    EXPECT_EQ(result.result(), mirel::CANCELED);
    EXPECT_FALSE(result.selectitems());
    // The launcher's log reaches the test through a pipe, read as it comes.
    QString log;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return (log += launcher.log()).contains("Возврат по чеку продажи отменен"); }, 20000));
}

// A sale paid partly in cash and partly by card, closed in this run.
const char kTillShop[] = R"ini(
[Tavro.goods.1001]
name = Хлеб
barcodes = 4600000000011
price = 45.50

[Tavro.goods.1002]
name = Сыр
barcodes = 4600000000028
price = 300

[DravoMirel]
cashCode = 1
creditCode = 2

[Tavro.tenders]
default = 1
card = 2

[Tavro.tenders.1]
name = Наличные
type = 1

[Tavro.tenders.2]
name = Банковская карта
type = 2
processing = true
terminal = card
operation = 10

[Tavro.fiscal]
shift = 12
lastDocument = 41

[Tavro.fiscal.cash]
1 = 1000
)ini";

const char kCard[] = "4111111111111111";

using Payment = mirel::Check::Payment;

class SameRunReturnTest : public testsupport::LauncherSaleTest
{
protected:
    ReplyQueue<mirel::TextInputReply> entries;

    void SetUp() override
    {
        frontEnd.setHandler("textInput", entries.handler());
        start(kTillShop);
    }
    void TearDown() override { shutDown(); }

    mirel::AddPaymentResultRequest pay(Payment::Type type, qint64 sum, const char *input = "")
    {
        mirel::EvAddPayment payment;
        payment.mutable_type()->set_type(type);
        payment.mutable_type()->set_code(type == Payment::BANKCARD ? 2 : 0);
        payment.set_sum(sum);
        payment.set_input(input);
        payment.set_source(mirel::MSR);
        return nextCall<mirel::AddPaymentResultRequest>(payment, "addPaymentResult");
    }
    mirel::CloseResultRequest close()
    {
        mirel::EvClose event;
        event.set_barcodemask("{fiscalinfo.operation}/{fiscalinfo.sum:.2}");
        return nextCall<mirel::CloseResultRequest>(event, "closeResult");
    }
    qint64 cashBalance()
    {
        return nextCall<mirel::GetCashBalanceResultRequest>(mirel::EvGetCashBalance(), "getCashBalanceResult").sum();
    }
    mirel::ReturnResultRequest startReturn(const char *number)
    {
        entries.push(typed(number));
        return nextCall<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    }
    mirel::Result select(mirel::EvReturnSelect::Type type, int id = 0, const char *input = "")
    {
        mirel::EvReturnSelect event;
        event.set_type(type);
        event.set_id(id);
        event.set_input(input);
        return nextCall<mirel::ReturnSelectResultRequest>(event, "returnSelectResult").result();
    }
    mirel::Result confirm()
    {
        return nextCall<mirel::ReturnSelectedResultRequest>(mirel::EvReturnSelected(), "returnSelectedResult").result();
    }
    // A sale of one bread (45.50) paid with 50.00 in cash, closed as
    // receipt 1: the drawer holds 1045.50.
    void sellBreadForCash()
    {
        ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
        ASSERT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(), mirel::OK);
        ASSERT_EQ(pay(Payment::CASH, 5000).result(), mirel::OK);
        ASSERT_EQ(close().result(), mirel::OK);
    }
    void setMode(mirel::EvMode::Mode mode)
    {
        mirel::EvMode event;
        event.set_mode(mode);
        frontEnd.pushEvent(event);
    }
    // The kinds of payment the receipt offers, as "type:code".
    std::vector<std::string> offered() const
    {
        std::vector<std::string> kinds;
        const mirel::Check check = receipt();
        for (const auto &kind : check.paymenttypes())
            kinds.push_back(std::to_string(kind.type()) + ":" + std::to_string(kind.code()));
        return kinds;
    }
};

TEST_F(SameRunReturnTest, SaleReturnedInTwoPartsPaidBackAndClosedUntilNothingIsLeft)
{
    const std::vector<std::string> cashAndCard = {std::to_string(Payment::CASH) + ":1",
                                                  std::to_string(Payment::BANKCARD) + ":2"};

    // 1. The sale: a bread and a cheese, 100.00 in cash, the rest by card.
    EXPECT_EQ(scan("4600000000011").result(), mirel::OK);
    EXPECT_EQ(scan("4600000000028").result(), mirel::OK);
    EXPECT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(), mirel::OK);
    EXPECT_EQ(pay(Payment::CASH, 10000).result(), mirel::OK);
    EXPECT_EQ(pay(Payment::BANKCARD, 0, kCard).result(), mirel::OK);
    mirel::CloseResultRequest closed = close();
    ASSERT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.checkid(), "1-1");
    EXPECT_EQ(closed.barcode(), "1/345.50");
    EXPECT_EQ(cashBalance(), 110000);

    // 2. The first return: the bread by its code; the cheese chosen by a
    //    quantity and cleared again.
    mirel::ReturnResultRequest started = startReturn("1");
    ASSERT_EQ(started.result(), mirel::OK);
    EXPECT_TRUE(started.selectitems());
    ASSERT_EQ(receipt().positions_size(), 2);
    const int cheese = receipt().positions(1).id();
    EXPECT_EQ(select(mirel::EvReturnSelect::INPUT, 0, "4600000000011"), mirel::OK);
    entries.push(typed("1"));
    EXPECT_EQ(select(mirel::EvReturnSelect::QUANTITY, cheese), mirel::OK);
    EXPECT_EQ(receipt().positions(1).returnquantity(), 1);
    EXPECT_EQ(select(mirel::EvReturnSelect::CLEAR, cheese), mirel::OK);
    EXPECT_EQ(select(mirel::EvReturnSelect::CLEAR, 1000000), mirel::ERROR); // no such position
    ASSERT_EQ(confirm(), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().total(), 4550);
    EXPECT_EQ(offered(), cashAndCard);
    EXPECT_EQ(receipt().cashbacklimit(), 4550);

    // Paid back in cash, no more than the bread's price; closed as a return
    // of the sale.
    EXPECT_EQ(pay(Payment::CASH, 4551).result(), mirel::ERROR);
    EXPECT_EQ(pay(Payment::CASH, 4550).result(), mirel::OK);
    EXPECT_EQ(receipt().paid(), 4550);
    closed = close();
    ASSERT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.checkid(), "1-2");
    EXPECT_EQ(closed.barcode(), "2/45.50");
    EXPECT_EQ(cashBalance(), 110000 - 4550);

    // 3. The second return: only the cheese is left, chosen whole. The sale
    //    kept 100.00 in cash and 45.50 of it went back already.
    started = startReturn("1");
    ASSERT_EQ(started.result(), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().positions(0).name(), "Сыр");
    EXPECT_EQ(select(mirel::EvReturnSelect::INPUT, 0, "4600000000011"), mirel::ERROR); // the bread went back
    EXPECT_EQ(select(mirel::EvReturnSelect::ALL), mirel::OK);
    ASSERT_EQ(confirm(), mirel::OK);
    EXPECT_EQ(receipt().total(), 30000);
    EXPECT_EQ(offered(), cashAndCard);
    EXPECT_EQ(receipt().cashbacklimit(), 5450);
    EXPECT_EQ(pay(Payment::CASH, 5451).result(), mirel::ERROR);
    EXPECT_EQ(pay(Payment::CASH, 5450).result(), mirel::OK);
    // With the cash paid back, only the card is left to pay back on.
    EXPECT_EQ(offered(), std::vector<std::string>{cashAndCard[1]});
    EXPECT_EQ(pay(Payment::BANKCARD, 0, kCard).result(), mirel::OK);
    EXPECT_EQ(receipt().paid(), 30000);
    closed = close();
    ASSERT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.checkid(), "1-3");
    EXPECT_EQ(closed.barcode(), "2/300.00");
    EXPECT_EQ(cashBalance(), 100000);

    // 4. Nothing is left to return.
    const int messages = count("message");
    started = startReturn("1");
    EXPECT_EQ(started.result(), mirel::CANCELED);
    EXPECT_FALSE(started.selectitems());
    ASSERT_EQ(count("message"), messages + 1);
    EXPECT_EQ(frontEnd.calls("message").back().as<mirel::MessageRequest>().text(),
              "Чек продажи 1 уже возвращен полностью");
}

TEST_F(SameRunReturnTest, ReturnFromTheMenuAfterASaleChoosesWhatGoesBack)
{
    sellBreadForCash();
    // The attendant's menu after the sale: the return starts from it.
    setMode(mirel::EvMode::CLOSED);
    setMode(mirel::EvMode::MENU);
    const mirel::ReturnResultRequest started = startReturn("1");
    ASSERT_EQ(started.result(), mirel::OK);
    EXPECT_TRUE(started.selectitems());
    // The scanned bread is chosen for the return, not sold again.
    EXPECT_EQ(select(mirel::EvReturnSelect::INPUT, 0, "4600000000011"), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().positions(0).returnquantity(), 1);
    ASSERT_EQ(confirm(), mirel::OK);
    EXPECT_EQ(pay(Payment::CASH, 4550).result(), mirel::OK);
    const mirel::CloseResultRequest closed = close();
    EXPECT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.barcode(), "2/45.50");
}

TEST_F(SameRunReturnTest, ReturnRefusedWhileASaleIsOpenLeavesTheSaleAsItWas)
{
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    const int prompts = count("textInput");
    const auto refused = nextCall<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    EXPECT_EQ(refused.result(), mirel::ERROR);
    EXPECT_EQ(refused.error(), "Открыт чек: закройте или отмените его, прежде чем начать возврат");
    EXPECT_EQ(count("textInput"), prompts); // nothing asked
    // The sale goes on where it was: it can still be cancelled.
    EXPECT_EQ(nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult").result(),
              mirel::OK);
}

TEST_F(SameRunReturnTest, CashPaybackAboveTheDrawerIsRefused)
{
    sellBreadForCash();
    // All but 20.00 taken out of the drawer.
    mirel::EvMoneyOperation out;
    out.set_out(true);
    out.set_sum(104550 - 2000);
    ASSERT_EQ(nextCall<mirel::MoneyOperationResultRequest>(out, "moneyOperationResult").result(), mirel::OK);
    ASSERT_EQ(cashBalance(), 2000);

    ASSERT_EQ(startReturn("1").result(), mirel::OK);
    EXPECT_EQ(select(mirel::EvReturnSelect::ALL), mirel::OK);
    ASSERT_EQ(confirm(), mirel::OK);
    ASSERT_EQ(receipt().cashbacklimit(), 4550);

    mirel::AddPaymentResultRequest paid = pay(Payment::CASH, 4550);
    EXPECT_EQ(paid.result(), mirel::ERROR);
    EXPECT_EQ(paid.error(), "В денежном ящике недостаточно наличных для возврата");
    EXPECT_TRUE(paid.forcustomer());
    EXPECT_EQ(pay(Payment::CASH, 2000).result(), mirel::OK);
    // What the return pays back already counts against the drawer.
    EXPECT_EQ(pay(Payment::CASH, 1).result(), mirel::ERROR);
    EXPECT_EQ(receipt().paid(), 2000);
    EXPECT_EQ(cashBalance(), 2000);
}

} // namespace
