// bridge-launcher as a whole process with a store of a few hundred closed
// receipts: the attendant pages, filters and views them and picks a report
// date; a customer returns goods by a sale receipt, whole and in part, or
// gives up at the receipt prompt.
#include "launcherprocess.h"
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
    entries.push(typed("5")); // more than was sold
    EXPECT_EQ(select(mirel::EvReturnSelect::QUANTITY, bread).result(), mirel::ERROR);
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

} // namespace
