// The client's calls of the front-end and its call log: every wrapper's
// remote method, log name and kind; the JSON form, trimming and status
// names of the log; the secrets that the log must not show.

#include "client_fixture.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <basicexception.h>

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

using clienttest::ClientTest;

// Result calls block. Dialog calls wait in a nested loop and raise InactivityTimeout on CANCELLED.
// PaymentQr calls wait like dialogs but do not raise.
enum class Kind { Result, Dialog, PaymentQr };

// One row per client wrapper, driven by the table tests below.
struct WrapperRow
{
    // Differs from method only for updateTableResult.
    const char *logName;
    const char *method; // the RPC reached
    Kind kind;
    std::function<void(DravoMirelApi &)> call;
};

// Adapts a wrapper that takes only a request; the call is made with a default-constructed request.
template <typename Request>
std::function<void(DravoMirelApi &)> result(void (DravoMirelApi::*wrapper)(const Request &))
{
    return [wrapper](DravoMirelApi &api) { (api.*wrapper)(Request()); };
}

// Adapts a dialog wrapper that fills a reply; both the reply and the returned outcome are
// discarded.
template <typename Outcome, typename Request, typename Reply>
std::function<void(DravoMirelApi &)> dialog(Outcome (DravoMirelApi::*wrapper)(const Request &, Reply &))
{
    return [wrapper](DravoMirelApi &api) {
        Reply reply;
        (api.*wrapper)(Request(), reply);
    };
}

// A dialog call that shows a dialog of the core, made without a withdrawal.
template <typename Outcome, typename Request, typename Reply>
std::function<void(DravoMirelApi &)> dialog(Outcome (DravoMirelApi::*wrapper)(const Request &, Reply &,
                                                                              DravoMirelApi::Withdrawal *))
{
    // Overload for dialog wrappers that also take a Withdrawal pointer; nullptr is passed.
    return [wrapper](DravoMirelApi &api) {
        Reply reply;
        (api.*wrapper)(Request(), reply, nullptr);
    };
}

// Built once as a function-local static and returned by reference, so every test iterates the same
// rows.
const std::vector<WrapperRow> &wrappers()
{
    using A = DravoMirelApi;
    static const std::vector<WrapperRow> rows = {
        {"initComplete", "initComplete", Kind::Result, [](A &api) { api.initComplete(); }},
        {"authResult", "authResult", Kind::Result, result(&A::authResult)},
        {"getMenuResult", "getMenuResult", Kind::Result, result(&A::getMenuResult)},
        {"actionResult", "actionResult", Kind::Result, result(&A::actionResult)},
        {"accessTestResult", "accessTestResult", Kind::Result, result(&A::accessTestResult)},
        {"setProgress", "setProgress", Kind::Result, result(&A::setProgress)},
        {"message", "message", Kind::Dialog, [](A &api) { api.message(mirel::MessageRequest()); }},
        {"choice", "choice", Kind::Dialog, dialog(&A::choice)},
        {"multiChoice", "multiChoice", Kind::Dialog, dialog(&A::multiChoice)},
        {"input", "input", Kind::Dialog, dialog(&A::input)},
        {"textInput", "textInput", Kind::Dialog, dialog(&A::textInput)},
        {"text", "text", Kind::Dialog, dialog(&A::text)},
        {"table", "table", Kind::Dialog, dialog(&A::table)},
        {"updateTableResult", "updateTable", Kind::Result, result(&A::updateTableResult)}, // log name differs
        {"shutdownComplete", "shutdownComplete", Kind::Result, [](A &api) { api.shutdownComplete(); }},
        {"shutdown", "shutdown", Kind::Result, result(&A::shutdown)},
        {"addItemResult", "addItemResult", Kind::Result, result(&A::addItemResult)},
        {"updateCheck", "updateCheck", Kind::Result, result(&A::updateCheck)},
        {"subtotalResult", "subtotalResult", Kind::Result, result(&A::subtotalResult)},
        {"backToFormingResult", "backToFormingResult", Kind::Result, result(&A::backToFormingResult)},
        {"addPaymentResult", "addPaymentResult", Kind::Result, result(&A::addPaymentResult)},
        {"closeResult", "closeResult", Kind::Result, result(&A::closeResult)},
        {"getProductResult", "getProductResult", Kind::Result, result(&A::getProductResult)},
        {"getItemQuantity", "getItemQuantity", Kind::Dialog, dialog(&A::getItemQuantity)},
        {"getItemWeight", "getItemWeight", Kind::Dialog, dialog(&A::getItemWeight)},
        {"setCustomerAddressResult", "setCustomerAddressResult", Kind::Result, result(&A::setCustomerAddressResult)},
        {"cancelCheckResult", "cancelCheckResult", Kind::Result, result(&A::cancelCheckResult)},
        {"removeItemResult", "removeItemResult", Kind::Result, result(&A::removeItemResult)},
        {"changeQuantityResult", "changeQuantityResult", Kind::Result, result(&A::changeQuantityResult)},
        {"getPickListResult", "getPickListResult", Kind::Result, result(&A::getPickListResult)},
        {"trainingModeResult", "trainingModeResult", Kind::Result, result(&A::trainingModeResult)},
        {"checkRestored", "checkRestored", Kind::Result, result(&A::checkRestored)},
        {"demoMode", "demoMode", Kind::Result, result(&A::demoMode)},
        {"printResult", "printResult", Kind::Result, result(&A::printResult)},
        {"checkItemsComplete", "checkItemsComplete", Kind::Result, [](A &api) { api.checkItemsComplete(); }},
        {"editCheck", "editCheck", Kind::Dialog, [](A &api) { api.editCheck(); }},
        {"returnResult", "returnResult", Kind::Result, result(&A::returnResult)},
        {"returnSelectResult", "returnSelectResult", Kind::Result, result(&A::returnSelectResult)},
        {"returnSelectedResult", "returnSelectedResult", Kind::Result, result(&A::returnSelectedResult)},
        {"updateActions", "updateActions", Kind::Result, result(&A::updateActions)},
        {"getCashBalanceResult", "getCashBalanceResult", Kind::Result, result(&A::getCashBalanceResult)},
        {"moneyOperationResult", "moneyOperationResult", Kind::Result, result(&A::moneyOperationResult)},
        {"getPaymentQr", "getPaymentQr", Kind::PaymentQr, dialog(&A::getPaymentQr)},
        {"showPaymentQr", "showPaymentQr", Kind::PaymentQr, dialog(&A::showPaymentQr)},
        {"cancelCall", "cancelCall", Kind::Result, result(&A::cancelCall)},
        {"setNotification", "setNotification", Kind::Result, result(&A::setNotification)},
        {"setPosInfo", "setPosInfo", Kind::Result, result(&A::setPosInfo)},
        {"pickList", "pickList", Kind::Dialog, dialog(&A::pickList)},
        {"customerAddress", "customerAddress", Kind::Dialog, dialog(&A::customerAddress)},
        {"payWithBonus", "payWithBonus", Kind::Dialog, dialog(&A::payWithBonus)},
        {"identifyClient", "identifyClient", Kind::Dialog, dialog(&A::identifyClient)},
        {"canOpenCheckResult", "canOpenCheckResult", Kind::Result, result(&A::canOpenCheckResult)},
        {"saleCertificate", "saleCertificate", Kind::Result, result(&A::saleCertificate)},
        {"searchImage", "searchImage", Kind::Result, result(&A::searchImage)},
    };
    return rows;
}

TEST_F(ClientTest, ThereAreFiftyFourWrappers)
{
    // Pins the row count, so the table must be edited whenever a wrapper is added or removed.
    EXPECT_EQ(wrappers().size(), 54u);
}

// Each wrapper reaches its RPC and logs under its own name. A result call
// blocks (nothing queued runs meanwhile), a dialog call waits in a nested
// loop (what was queued runs before it returns).
TEST_F(ClientTest, EveryWrapperReachesItsMethod)
{
    // One client is reused for all rows; only the front-end's call record and the log are cleared
    // per row.
    DravoMirelApi api;
    for (const WrapperRow &row : wrappers()) {
        SCOPED_TRACE(row.logName);
        frontEnd.clearCalls();
        log.clear();
        bool queuedRan = false;
        // A zero-delay timer is queued before the call. It runs during the call only if the call
        // spins an event loop.
        QTimer::singleShot(0, [&] { queuedRan = true; });

        row.call(api);

        // False for Result rows, true for Dialog and PaymentQr rows.
        EXPECT_EQ(queuedRan, row.kind != Kind::Result);
        const auto calls = frontEnd.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, row.method);
        const QString name = QString::fromLatin1(row.logName);
        // Exactly one request line and one OK reply line per wrapper, under the row's log name.
        EXPECT_EQ(linesStartingWith(QStringLiteral("Вызов %1, параметры: ").arg(name)).size(), 1);
        EXPECT_EQ(linesStartingWith(QStringLiteral("Ответ на %1, Статус: OK, Результат: ").arg(name)).size(), 1);
        // Runs the timer that a result call left queued while `queuedRan` is still alive, so it
        // cannot fire into a later row.
        testsupport::processQueued();
    }
}

// CANCELLED from the front-end raises InactivityTimeout from every dialog
// call but the two payment-QR ones; result calls never raise.
TEST_F(ClientTest, CancelledStatusRaisesOnlyFromDialogCalls)
{
    DravoMirelApi api;
    for (const WrapperRow &row : wrappers()) {
        SCOPED_TRACE(row.logName);
        // Every method of the table answers CANCELLED for the rest of this test.
        frontEnd.setStatus(row.method, grpc::Status(grpc::StatusCode::CANCELLED, "gone"));
        bool raised = false;
        try {
            row.call(api);
        } catch (const InactivityTimeout &) {
            raised = true;
        }
        // Only Dialog rows raise. PaymentQr and Result rows return normally.
        EXPECT_EQ(raised, row.kind == Kind::Dialog);
    }
}

// The receipt checks need to know whether the front-end answered their
// table and their receipt edit at all.
TEST_F(ClientTest, TableAndEditCheckTellWhetherTheFrontEndAnswered)
{
    DravoMirelApi api;
    mirel::TableReply reply;
    // Both calls return true when the status is OK and false on any failing status, here
    // UNAVAILABLE and INTERNAL.
    EXPECT_TRUE(api.table(mirel::TableRequest(), reply));
    EXPECT_TRUE(api.editCheck());
    frontEnd.setStatus("table", grpc::Status(grpc::StatusCode::UNAVAILABLE, "away"));
    frontEnd.setStatus("editCheck", grpc::Status(grpc::StatusCode::INTERNAL, "broken"));
    EXPECT_FALSE(api.table(mirel::TableRequest(), reply));
    EXPECT_FALSE(api.editCheck());
}

TEST_F(ClientTest, ResultCallWhileTheFrontEndIsDownReturns)
{
    // With the front-end stopped, the result call returns without throwing and logs a reply line
    // with the failing status.
    frontEnd.stop();
    DravoMirelApi api;
    mirel::AddItemResultRequest request;
    request.set_result(mirel::ERROR);
    api.addItemResult(request);
    const QStringList replies = linesStartingWith(QStringLiteral("Ответ на addItemResult, Статус: "));
    ASSERT_EQ(replies.size(), 1);
    // A failed call logs "Сообщение:" with the status message in place of "Результат:".
    EXPECT_TRUE(replies[0].startsWith(QStringLiteral("Ответ на addItemResult, Статус: UNAVAILABLE, Сообщение: ")));
}

// Defaults printed, enums by name, schema field names, no whitespace;
// placeholders in the texts are not taken for arguments of the log line.
TEST_F(ClientTest, RequestsAndRepliesArePrintedAsCompactJson)
{
    DravoMirelApi api;
    log.clear();
    mirel::AddItemResultRequest item;
    item.set_result(mirel::CANCELED);
    // The placeholders must appear literally in the line, not be replaced by log arguments.
    item.set_error("%2 Ошибка %1");
    api.addItemResult(item);
    api.initComplete();

    // An empty reply still prints {"result":0}, because fields with default values are printed.
    frontEnd.setReply("multiChoice", mirel::MultiChoiceReply());
    mirel::MultiChoiceRequest request;
    request.add_buttons("Да");
    mirel::MultiChoiceReply reply;
    api.multiChoice(request, reply);

    // Field order follows the schema. The enum prints by name ("CANCELED"). Unset booleans and
    // numbers print their defaults.
    const QStringList expected = {
        QStringLiteral(R"(Вызов addItemResult, параметры: {"result":"CANCELED","error":"%2 Ошибка %1","forCustomer":false})"),
        QStringLiteral("Ответ на addItemResult, Статус: OK, Результат: {}"),
        QStringLiteral("Вызов initComplete, параметры: {}"),
        QStringLiteral("Ответ на initComplete, Статус: OK, Результат: {}"),
        QStringLiteral(R"(Вызов multiChoice, параметры: {"forCustomer":false,"title":"","text":"","buttons":["Да"],)"
                       R"("attention":false,"callId":0})"),
        QStringLiteral(R"(Ответ на multiChoice, Статус: OK, Результат: {"result":0})"),
    };
    // The whole log must be exactly these six lines, in call order.
    EXPECT_EQ(lines(), expected);
}

// setProgress prints as {"value":0,"text":"..."}: 21 characters and the text.
TEST_F(ClientTest, LongJsonIsCutUnlessTracing)
{
    struct Row
    {
        const char *name;
        // Length of the whole printed JSON, counting its 21 characters of frame.
        int jsonLength;
        bool trace;
        bool cut;
    };
    // Cutting starts at 1000 characters. A 999-character print is whole. A 1000-character print
    // keeps all of its text but still gets "...".
    const Row rows[] = {
        {"Short", 999, false, false},
        {"ExactlyAThousand", 1000, false, true}, // printed whole, followed by "..."
        {"Long", 1500, false, true},
        {"LongWhileTracing", 1500, true, false},
    };
    DravoMirelApi api;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // At Trace level the print is never cut; at Debug it is.
        testsupport::LogCapture capture(row.trace ? Log4Qt::Level::Trace : Log4Qt::Level::Debug);
        mirel::SetProgressRequest request;
        // For example, 999 - 21 = 978 x's, which with the frame gives a 999-character print.
        request.set_text(std::string(row.jsonLength - 21, 'x'));
        const QString json = QStringLiteral(R"({"value":0,"text":"%1"})").arg(QString(row.jsonLength - 21, QLatin1Char('x')));
        ASSERT_EQ(json.size(), row.jsonLength);

        api.setProgress(request);

        // A cut print is its first 1000 characters followed by "...".
        const QString printed = row.cut ? json.left(1000) + QStringLiteral("...") : json;
        EXPECT_TRUE(capture.texts(QStringLiteral("dravo-mirel")).contains(QStringLiteral("Вызов setProgress, параметры: ") + printed));
    }
}

// A long message is printed at info level as the first thousand characters
// of its whole print; the head may be had from copies with short repeated
// fields, but it must read as the whole print cut.
TEST_F(ClientTest, LongMessageIsCutAsItsWholePrint)
{
    using Check = mirel::Check;
    // Adds `count` positions with ids from 1. Names repeat one letter, cycling a to z by index.
    // Each position gets tags "tag0" onwards.
    auto positions = [](Check &check, int count, int tags, int nameLength) {
        for (int i = 0; i < count; ++i) {
            Check::Position *position = check.add_positions();
            position->set_id(i + 1);
            position->set_name(std::string(nameLength, char('a' + i % 26)));
            for (int t = 0; t < tags; ++t)
                position->add_tags("tag" + std::to_string(t));
        }
    };
    struct Row
    {
        std::string name;
        std::function<void(Check &)> fill;
    };
    // Each row makes a different part of the receipt carry the length past the thousandth
    // character.
    std::vector<Row> rows = {
        {"ManyPositions", [&](Check &c) { positions(c, 400, 2, 12); }},
        // The first element alone is longer than the printed head.
        {"ManyTagsInTheFirstPosition", [&](Check &c) { positions(c, 20, 600, 5); }},
        // No list is long; one text is.
        {"LongNameInAShortList", [&](Check &c) { positions(c, 2, 0, 5000); }},
        // The long list comes after short ones in print order.
        {"LongListAfterShortOnes",
         [&](Check &c) {
             positions(c, 3, 1, 8);
             for (int i = 0; i < 600; ++i)
                 c.add_paymenttypes()->set_code(i);
         }},
    };
    // Some element sizes end a list cut short just before the thousandth
    // character, where what follows the cut list differs from the whole.
    for (int length = 0; length <= 80; ++length) {
        // 81 rows with 300 coupons each; names of 0 to 80 characters shift where the cut falls
        // within the list.
        rows.push_back({"CouponNamesOfLength" + std::to_string(length), [length](Check &c) {
                             for (int i = 0; i < 300; ++i)
                                 c.add_coupons()->set_name(std::string(length, 'c'));
                         }});
    }
    DravoMirelApi api;
    const QString prefix = QStringLiteral("Вызов updateCheck, параметры: ");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Check check;
        // The total gives every print the same leading field.
        check.set_total(123456);
        row.fill(check);

        QString whole;
        {
            // The Trace capture is scoped to end before the Debug capture starts, so each sees one
            // updateCheck line.
            testsupport::LogCapture trace(Log4Qt::Level::Trace);
            api.updateCheck(check);
            const QStringList found = trace.texts(QStringLiteral("dravo-mirel")).filter(prefix);
            ASSERT_EQ(found.size(), 1);
            // The whole print, without the fixed prefix.
            whole = found[0].mid(prefix.size());
        }
        // Guards the row itself: a print of 1000 characters or less would not test the cut.
        ASSERT_GT(whole.size(), 1000);
        testsupport::LogCapture info(Log4Qt::Level::Debug);
        api.updateCheck(check);
        const QStringList found = info.texts(QStringLiteral("dravo-mirel")).filter(prefix);
        ASSERT_EQ(found.size(), 1);
        // The cut line must equal the first 1000 characters of the whole print plus "...",
        // whatever its content.
        EXPECT_EQ(found[0], prefix + whole.left(1000) + QStringLiteral("..."));
    }
}

TEST_F(ClientTest, StatusMessageIsNeverCut)
{
    // The message is longer than the 1000-character cut, yet the status line prints it whole.
    const std::string message(1500, 'e');
    frontEnd.setStatus("setProgress", grpc::Status(grpc::StatusCode::INTERNAL, message));
    DravoMirelApi api;
    api.setProgress(mirel::SetProgressRequest());
    EXPECT_TRUE(lines().contains(QStringLiteral("Ответ на setProgress, Статус: INTERNAL, Сообщение: ")
                                 + QString::fromStdString(message)));
}

TEST_F(ClientTest, StatusNames)
{
    // Codes 0 to 16 map to gRPC's names. Any other value, including 17, -1 and 1000, gives
    // "UNKNOWN".
    const std::pair<int, const char *> rows[] = {
        {0, "OK"}, {1, "CANCELLED"}, {2, "UNKNOWN"}, {3, "INVALID_ARGUMENT"}, {4, "DEADLINE_EXCEEDED"},
        {5, "NOT_FOUND"}, {6, "ALREADY_EXISTS"}, {7, "PERMISSION_DENIED"}, {8, "RESOURCE_EXHAUSTED"},
        {9, "FAILED_PRECONDITION"}, {10, "ABORTED"}, {11, "OUT_OF_RANGE"}, {12, "UNIMPLEMENTED"},
        {13, "INTERNAL"}, {14, "UNAVAILABLE"}, {15, "DATA_LOSS"}, {16, "UNAUTHENTICATED"},
        {17, "UNKNOWN"}, {-1, "UNKNOWN"}, {1000, "UNKNOWN"}, // outside gRPC's codes
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(DravoMirelApi::statusCodeName(row.first), QString::fromLatin1(row.second));
    }
}

TEST_F(ClientTest, StatusOfTheFrontEndIsLoggedByName)
{
    const std::pair<grpc::StatusCode, const char *> rows[] = {
        {grpc::StatusCode::NOT_FOUND, "NOT_FOUND"},
        {grpc::StatusCode::UNAUTHENTICATED, "UNAUTHENTICATED"},
    };
    DravoMirelApi api;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.second);
        log.clear();
        frontEnd.setStatus("demoMode", grpc::Status(row.first, "why"));
        api.demoMode(mirel::DemoModeRequest());
        // The last log line is the reply, showing the status by name and its message.
        EXPECT_EQ(lines().last(), QStringLiteral("Ответ на demoMode, Статус: %1, Сообщение: why").arg(QLatin1String(row.second)));
    }
}

// Secrets that the log must not show, in events, and in dialog replies
// whose request says what the entry is.
struct SecretRow
{
    const char *name;
    // Makes the client send one call or receive one event, leaving its log lines behind.
    std::function<void(DravoMirelApi &, testsupport::TestFrontEnd &)> run;
    // Must not appear anywhere in the joined log.
    std::vector<const char *> hidden; // must not appear in the log
    std::vector<const char *> shown;  // printed parts that must appear
};

// Opens this client's event stream, pushes `body` from the front-end, and waits until the client
// has emitted apiEvent once, so the received-event line has been logged.
template <typename Event>
std::function<void(DravoMirelApi &, testsupport::TestFrontEnd &)> event(Event body)
{
    return [body](DravoMirelApi &api, testsupport::TestFrontEnd &frontEnd) {
        int before = 0;
        // A queued connection counts emissions as the event loop delivers them.
        QObject::connect(&api, &DravoMirelApi::apiEvent, &api, [&before] { ++before; }, Qt::QueuedConnection);
        // The stream of the row before may still be open on the front-end's
        // side: push only once this client's stream is there.
        const int opened = frontEnd.streamsOpened();
        api.init({QStringLiteral("EvAuth")});
        // Waits until the number of opened streams has grown by one, to this client's stream.
        ASSERT_TRUE(frontEnd.waitStreams(opened + 1));
        frontEnd.pushEvent(body);
        ASSERT_TRUE(testsupport::waitUntil([&] { return before == 1; }));
    };
}

template <typename Request, typename Reply>
std::function<void(DravoMirelApi &, testsupport::TestFrontEnd &)>
answer(const char *method, void (DravoMirelApi::*wrapper)(const Request &, Reply &, DravoMirelApi::Withdrawal *),
       Request request, Reply reply)
{
    // Presets the front-end's reply, calls the dialog wrapper, and checks the caller got the reply
    // unmasked; only the log masks it.
    return [=](DravoMirelApi &api, testsupport::TestFrontEnd &frontEnd) {
        frontEnd.setReply(method, reply);
        Reply received;
        (api.*wrapper)(request, received, nullptr);
        EXPECT_EQ(received.SerializeAsString(), reply.SerializeAsString()); // the caller gets it in clear
    };
}

template <typename T, typename Fill>
T make(Fill fill)
{
    // Builds a message and lets `fill` set its fields, so a row can be written inline.
    T message;
    fill(message);
    return message;
}

// A card number keeps its last four characters only when it is longer than
// four: a shorter one would be shown whole.
TEST_F(ClientTest, ShortCardNumbersAreMaskedWhole)
{
    // Five digits keep the last four behind "***". Four or three digits are replaced whole by
    // "***".
    const struct
    {
        const char *name;
        const char *number;
        const char *printed;
    } rows[] = {
        {"Five", "12345", R"("input":"***2345")"},
        {"Four", "1234", R"("input":"***")"},
        {"Three", "123", R"("input":"***")"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        mirel::EvAddPayment payment;
        payment.set_input(row.number);
        {
            // The client is scoped so it is destroyed, and its stream closed, before the log is
            // read.
            DravoMirelApi api;
            event(payment)(api, frontEnd);
        }
        // Exactly one received-event line per row.
        const QStringList received = linesStartingWith(QStringLiteral("Получено событие: mirel.EvAddPayment"));
        ASSERT_EQ(received.size(), 1);
        EXPECT_TRUE(received[0].contains(QString::fromUtf8(row.printed))) << received[0].toStdString();
    }
}

TEST_F(ClientTest, SecretsAreMaskedInTheLog)
{
    using A = DravoMirelApi;
    const SecretRow rows[] = {
        {"AccessTestPassword",
         event(make<mirel::EvAccessTest>([](auto &m) {
             m.set_command("openDrawer");
             // The password prints as "***" while the other fields stay readable. "source" prints
             // its default, KEYBOARD.
             m.set_password("s3cr3t-pass");
             m.add_args()->set_name("cash");
         })),
         {"s3cr3t-pass"},
         {R"("command":"openDrawer")", R"("name":"cash")", R"("password":"***")", R"("source":"KEYBOARD")"}},
        {"AuthCredential", event(make<mirel::EvAuth>([](auto &m) { m.set_input("cashier-4711"); })),
         {"cashier-4711"}, {R"("input":"***")", R"("type":"LOGIN")"}},
        {"LoyaltyCardNumber",
         event(make<mirel::EvAddItem>([](auto &m) {
             // A CARD item keeps the last four of its input ("***7890"). Its raw track data is
             // replaced whole, so neither the first twelve digits nor "2512" appear.
             m.set_input("7789001234567890");
             m.set_rawdata(";7789001234567890=2512?");
             m.set_itemtype(mirel::EvAddItem::CARD);
         })),
         {"778900123456", "2512"}, {R"("input":"***7890")", R"("rawdata":"***")", R"("itemType":"CARD")"}},
        {"PaymentCode",
         event(make<mirel::EvAddItem>([](auto &m) {
             // A payment code is masked whole, even though it is longer than four characters.
             m.set_input("PAY-99887766");
             m.set_rawdata("PAY-99887766");
             m.set_itemtype(mirel::EvAddItem::CARDBYPAYMENTCODE);
         })),
         {"PAY-9988", "7766"}, {R"("input":"***")", R"("rawdata":"***")"}},
        {"PhoneNumber", // finds a loyalty card as a card number does
         event(make<mirel::EvAddItem>([](auto &m) {
             // A phone number keeps its last four digits, as a card number does.
             m.set_input("+79161234567");
             m.set_rawdata("+79161234567");
             m.set_itemtype(mirel::EvAddItem::CARDBYPHONE);
         })),
         {"7916123"}, {R"("input":"***4567")", R"("rawdata":"***")", R"("itemType":"CARDBYPHONE")"}},
        {"GoodsBarcodeStays", // not a secret
         event(make<mirel::EvAddItem>([](auto &m) { m.set_input("4601234567890"); })), {}, {R"("input":"4601234567890")"}},
        {"PaymentCardNumber",
         event(make<mirel::EvAddPayment>([](auto &m) {
             // The last four digits stay. The sum prints quoted, as "1500", in the JSON form.
             m.set_input("4276123412341234");
             m.set_sum(1500);
         })),
         {"427612341234"}, {R"("input":"***1234")", R"("sum":"1500")"}},
        {"HiddenTextInput",
         answer("textInput", &A::textInput, make<mirel::TextInputRequest>([](auto &m) { m.set_hideinput(true); }),
                make<mirel::TextInputReply>([](auto &m) {
                    // Because the request has hideinput set, the reply's input prints as "***". An
                    // unset source prints KEYBOARD.
                    m.set_result(true);
                    m.set_input("pin-2468");
                })),
         {"pin-2468"}, {R"(Результат: {"result":true,"input":"***","source":"KEYBOARD"})"}},
        {"VisibleTextInputStays",
         answer("textInput", &A::textInput, mirel::TextInputRequest(),
                make<mirel::TextInputReply>([](auto &m) { m.set_input("Иванов"); })),
         {}, {R"("input":"Иванов")"}},
        {"CardEntry",
         answer("input", &A::input, mirel::InputRequest(), make<mirel::InputReply>([](auto &m) {
                    // A card number typed or read in an input dialog keeps its last four digits.
                    // Its raw data is masked whole.
                    m.set_input("5536913812345678");
                    m.set_rawdata("%B5536913812345678^");
                })),
         {"553691381234"}, {R"("input":"***5678")", R"("rawdata":"***")"}},
        {"BarcodeScanStays",
         answer("input", &A::input, make<mirel::InputRequest>([](auto &m) { m.set_type(mirel::InputRequest::BARCODE); }),
                make<mirel::InputReply>([](auto &m) { m.set_input("4601234567890"); })),
         {}, {R"("input":"4601234567890")"}},
        {"PaymentQr",
         answer("getPaymentQr", &A::getPaymentQr, mirel::GetPaymentQrRequest(),
                make<mirel::GetPaymentQrReply>([](auto &m) {
                    // The QR payment input is masked whole.
                    m.set_result(true);
                    m.set_input("qr-payment-0001");
                })),
         {"qr-payment-0001"}, {R"("input":"***")"}},
    };
    for (const SecretRow &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        {
            // A fresh client per row, destroyed before the log is read.
            DravoMirelApi api;
            row.run(api, frontEnd);
        }
        // All log lines are joined, so a hidden value is caught in any line, event or reply.
        const QString all = lines().join(QLatin1Char('\n'));
        for (const char *hidden : row.hidden)
            EXPECT_FALSE(all.contains(QString::fromUtf8(hidden))) << hidden;
        for (const char *shown : row.shown)
            EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown << "\n" << all.toStdString();
    }
}

} // namespace
