// Dialog calls: outcomes, the nested wait and what runs inside it, calls
// started from inside it, and the end of the application while one waits.

#include "client_fixture.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"

#include <basicexception.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace {

using clienttest::ClientTest;

// Runs `action` once, inside whatever event loop runs, as soon as `condition`
// holds.
void whenever(std::function<bool()> condition, std::function<void()> action)
{
    auto *timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
        if (!condition())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// Waits for `condition` without running the event loop; false at the
// (scaled) deadline.
bool waitWithoutEvents(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(testsupport::scaled(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

struct ChoiceRow
{
    const char *name;
    grpc::Status status;
    bool answer;         // ChoiceReply.result sent with OK
    bool raises;
    bool expectedResult; // what the caller's reply holds afterwards
    const char *replyLine;
};

TEST_F(ClientTest, ChoiceOutcomes)
{
    const ChoiceRow rows[] = {
        {"AnsweredYes", grpc::Status::OK, true, false, true, R"(Ответ на choice, Статус: OK, Результат: {"result":true})"},
        {"AnsweredNo", grpc::Status::OK, false, false, false, R"(Ответ на choice, Статус: OK, Результат: {"result":false})"},
        {"Cancelled", grpc::Status(grpc::StatusCode::CANCELLED, "closed"), false, true, true,
         "Ответ на choice, Статус: CANCELLED, Сообщение: closed"},
        // Failed: the reply stays as the caller passed it (true here).
        {"Failed", grpc::Status(grpc::StatusCode::INTERNAL, "boom"), false, false, true,
         "Ответ на choice, Статус: INTERNAL, Сообщение: boom"},
    };
    DravoMirelApi api;
    for (const ChoiceRow &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        mirel::ChoiceReply answer;
        answer.set_result(row.answer);
        frontEnd.setHandler("choice", [&](const auto &, auto *reply, auto *) {
            reply->CopyFrom(answer);
            return row.status;
        });
        mirel::ChoiceRequest request;
        request.set_title("Продолжить?");
        request.set_callid(7);
        mirel::ChoiceReply reply;
        reply.set_result(true);

        std::optional<InactivityTimeout> raised;
        try {
            api.choice(request, reply);
        } catch (const InactivityTimeout &e) {
            raised = e;
        }

        EXPECT_EQ(raised.has_value(), row.raises);
        if (raised) {
            EXPECT_EQ(raised->tr().id(), QStringLiteral("undefined"));
            EXPECT_EQ(raised->tr().text(), QStringLiteral("Вызов отменен"));
        } else {
            EXPECT_EQ(reply.result(), row.expectedResult);
        }
        QStringList expected = {
            QStringLiteral(R"(Вызов choice, параметры: {"forCustomer":false,"title":"Продолжить?","text":"",)"
                           R"("okButton":"","cancelButton":"","attention":false,"callId":7})"),
            QString::fromUtf8(row.replyLine),
        };
        if (row.raises)
            expected << QStringLiteral("Вызов отменен choice");
        EXPECT_EQ(lines(), expected);
    }
}

TEST_F(ClientTest, CancelledPaymentQrCallsReturn)
{
    frontEnd.setStatus("showPaymentQr", grpc::Status(grpc::StatusCode::CANCELLED, "closed"));
    frontEnd.setStatus("getPaymentQr", grpc::Status(grpc::StatusCode::CANCELLED, "closed"));
    DravoMirelApi api;

    mirel::ShowPaymentQrReply shown;
    EXPECT_NO_THROW(api.showPaymentQr(mirel::ShowPaymentQrRequest(), shown));
    EXPECT_FALSE(shown.usercancel());

    mirel::GetPaymentQrReply read;
    read.set_input("kept");
    EXPECT_NO_THROW(api.getPaymentQr(mirel::GetPaymentQrRequest(), read));
    EXPECT_EQ(read.input(), "kept");
    EXPECT_EQ(lines().filter(QStringLiteral("Вызов отменен")).size(), 0);
}

// An event that the stream delivered before the call started is handled
// inside the call's nested loop, before the call's request goes out.
TEST_F(ClientTest, EventQueuedBeforeADialogCallIsHandledFirst)
{
    DravoMirelApi api;
    bool insideCall = false;
    std::optional<size_t> choicesSeenByHandler;
    QObject::connect(&api, &DravoMirelApi::apiEvent, &api, [&] {
        EXPECT_TRUE(insideCall);
        // Gives a request that went out too early the time to arrive; the
        // loop must not turn meanwhile.
        waitWithoutEvents([&] { return !frontEnd.calls("choice").empty(); }, 300);
        choicesSeenByHandler = frontEnd.calls("choice").size();
    }, Qt::QueuedConnection);
    // Connected after the queued handler, so that the count goes up only
    // once the event has been posted to the main thread.
    std::atomic<int> emitted{0};
    QObject::connect(&api, &DravoMirelApi::apiEvent, &api, [&] { ++emitted; }, Qt::DirectConnection);
    api.init({QStringLiteral("EvInit")});
    frontEnd.pushEvent(mirel::EvInit());

    // The event stays queued: the loop does not run until the call.
    ASSERT_TRUE(waitWithoutEvents([&] { return emitted == 1; }, 30000));

    insideCall = true;
    mirel::ChoiceReply reply;
    api.choice(mirel::ChoiceRequest(), reply);
    insideCall = false;

    ASSERT_TRUE(choicesSeenByHandler.has_value());
    EXPECT_EQ(*choicesSeenByHandler, 0u);
    EXPECT_EQ(frontEnd.calls("choice").size(), 1u);
}

// The front-end answers the outer call first; the inner one still returns
// first, and the outer one keeps its answer.
TEST_F(ClientTest, NestedDialogCallsReturnInnermostFirst)
{
    frontEnd.hold("choice");
    frontEnd.hold("multiChoice");
    DravoMirelApi api;
    QStringList returned;

    whenever([&] { return frontEnd.heldCount("choice") == 1; }, [&] {
        mirel::MultiChoiceReply inner;
        api.multiChoice(mirel::MultiChoiceRequest(), inner);
        EXPECT_EQ(inner.result(), 2);
        returned << QStringLiteral("inner");
    });
    whenever([&] { return frontEnd.heldCount("multiChoice") == 1; }, [&] {
        mirel::ChoiceReply yes;
        yes.set_result(true);
        frontEnd.release("choice", grpc::Status::OK, &yes);
    });
    whenever([&] { return lines().contains(QStringLiteral(R"(Ответ на choice, Статус: OK, Результат: {"result":true})")); },
             [&] {
                 mirel::MultiChoiceReply third;
                 third.set_result(2);
                 frontEnd.release("multiChoice", grpc::Status::OK, &third);
             });

    mirel::ChoiceReply outer;
    api.choice(mirel::ChoiceRequest(), outer);
    returned << QStringLiteral("outer");

    EXPECT_EQ(returned, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_TRUE(outer.result());
}

// Events queued before a dialog call's own start run first in its nested
// loop; their handlers may start further dialog calls and stop the stream.
TEST_F(ClientTest, HandlersQueuedBeforeADialogCallMayStartCallsAndStopTheStream)
{
    DravoMirelApi api;
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(frontEnd.waitStreams(1));

    bool innerReturned = false;
    bool stopped = false;
    QTimer::singleShot(0, [&] {
        mirel::TextReply reply;
        api.text(mirel::TextRequest(), reply);
        innerReturned = true;
    });
    QTimer::singleShot(0, [&] {
        api.stopEvents();
        stopped = true;
    });

    mirel::ChoiceReply reply;
    api.choice(mirel::ChoiceRequest(), reply);

    EXPECT_TRUE(innerReturned);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(frontEnd.calls("text").size(), 1u);
    EXPECT_EQ(frontEnd.calls("choice").size(), 1u);
    EXPECT_EQ(lines().count(QStringLiteral("Получение событий остановлено")), 1);
}

// The application ending while a dialog call waits ends every running loop.
// The call gives up as cancelled; its worker finishes later without touching
// the caller's request, reply or frame, and the client waits for it when it
// goes.
TEST_F(ClientTest, EndOfTheApplicationWhileADialogCallWaits)
{
    frontEnd.hold("choice");
    {
        DravoMirelApi api;
        whenever([&] { return frontEnd.heldCount("choice") == 1; }, [] { QCoreApplication::exit(0); });
        bool raised = false;
        {
            auto request = std::make_unique<mirel::ChoiceRequest>();
            request->set_title(std::string(4096, 't'));
            auto reply = std::make_unique<mirel::ChoiceReply>();
            try {
                api.choice(*request, *reply);
            } catch (const InactivityTimeout &) {
                raised = true;
            }
        }
        EXPECT_TRUE(raised);
        EXPECT_TRUE(lines().contains(QStringLiteral("Вызов отменен choice")));
    }
    EXPECT_EQ(linesStartingWith(QStringLiteral("Ответ на choice, Статус: CANCELLED")).size(), 1);

    // Lets later event loops of this process run again.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

// A handler that ran inside the nested loop failed: its exception leaves the
// dialog call, whose frame is gone before the front-end answers. The call
// is withdrawn, and the worker's late answer must not reach the dead loop.
TEST_F(ClientTest, ExceptionLeavingTheNestedLoopWithdrawsTheCall)
{
    frontEnd.hold("choice");
    {
        DravoMirelApi api;
        whenever([&] { return frontEnd.heldCount("choice") == 1; },
                 [] { throw std::runtime_error("a handler failed"); });
        mirel::ChoiceReply reply;
        EXPECT_THROW(api.choice(mirel::ChoiceRequest(), reply), std::runtime_error);
        // The front-end sees the call withdrawn and the worker ends.
        ASSERT_TRUE(testsupport::waitUntil([&] { return frontEnd.heldCount("choice") == 0; }));
    }
    EXPECT_EQ(linesStartingWith(QStringLiteral("Ответ на choice, Статус: CANCELLED")).size(), 1);
}

// The owner of a call withdraws it when the dialog that the call shows is
// gone. The front-end's answer may already be on its way back then, or even
// in: it belongs to nobody, and the caller must not take it for an answer.
TEST_F(ClientTest, AWithdrawnCallEndsCancelledEvenWhenItsAnswerIsIn)
{
    frontEnd.hold("choice");
    frontEnd.hold("showPaymentQr");
    DravoMirelApi api;

    // Inside the call's wait: the front-end answers, the answer comes in,
    // and then, before the wait has ended, the call is withdrawn.
    const auto answerThenWithdraw = [&](const char *method, const google::protobuf::Message &answer,
                                        DravoMirelApi::Withdrawal &withdrawal) {
        whenever([this, method] { return frontEnd.heldCount(method) == 1; }, [=, &answer, &withdrawal] {
            frontEnd.release(method, grpc::Status::OK, &answer);
            EXPECT_TRUE(waitWithoutEvents(
                [&] { return !linesStartingWith(QStringLiteral("Ответ на %1, Статус: OK").arg(method)).isEmpty(); },
                10000));
            withdrawal.withdraw();
        });
    };
    {
        mirel::ChoiceReply yes;
        yes.set_result(true);
        DravoMirelApi::Withdrawal withdrawal;
        answerThenWithdraw("choice", yes, withdrawal);
        mirel::ChoiceReply reply;
        EXPECT_THROW(api.choice(mirel::ChoiceRequest(), reply, &withdrawal), InactivityTimeout);
        EXPECT_FALSE(reply.result());
    }
    {
        mirel::ShowPaymentQrReply declined;
        declined.set_usercancel(true);
        DravoMirelApi::Withdrawal withdrawal;
        answerThenWithdraw("showPaymentQr", declined, withdrawal);
        mirel::ShowPaymentQrReply reply;
        EXPECT_NO_THROW(api.showPaymentQr(mirel::ShowPaymentQrRequest(), reply, &withdrawal));
        EXPECT_FALSE(reply.usercancel());
    }
}

} // namespace
