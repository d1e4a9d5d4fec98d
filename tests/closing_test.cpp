// Closing the receipt, the cash drawer and gift-certificate sale on the
// bridge, against the stand-in core with single behaviours swapped.
#include "payment_fixture.h"

#include <basicexception.h>
#include <cashdrawer.h>
#include <documentlogic.h>
#include <documentsdao.h>
#include <frcollection.h>
#include <moneydocumentlogic.h>
#include <mockfactory.h>
#include <services.h>
#include <shiftdurationcontroller.h>
#include <valutcollection.h>
#include <simpleformatter.h>

#include "misc.pb.h"

namespace {

using namespace paymenttest;

// Sends an Event with this code and these arguments through the ActivityNotifier singleton, the
// way the core reports something during a run. The rows call it only for that side effect; it
// returns true so it has the same shape as the other bool helpers.
bool dispatch(int code, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
    return true;
}

// The core's close as a test tells it: what the register does when the
// receipt is closed in it (the close hook fires with register 1).
bool closeInRegister()
{
    // Builds action 178 with the argument frNumber set to 1 and runs it through the
    // ActionQueueController. Whatever listens to that action sees register 1. Returning true lets
    // a row use this call as a run that succeeded.
    control::Action closed(178);
    closed.appendArgument(1, QStringLiteral("frNumber"));
    Singleton<ActionQueueController>::getInstance()->exec(closed);
    return true;
}

class ClosingTest : public PaymentTest
{
protected:
    // Sends EvClose with the given barcode mask and counts the closeResult calls before and after.
    // An exception out of send is recorded in thrown instead of failing the test, because several
    // rows expect the failure to escape after the answer has already gone out. Every close must
    // add exactly one answer.
    mirel::CloseResultRequest close(const std::string &mask = std::string())
    {
        mirel::EvClose event;
        event.set_barcodemask(mask);
        const size_t before = sandbox.frontEnd.calls("closeResult").size();
        try {
            send(event);
        } catch (const std::exception &) {
            thrown = true;
        }
        const auto calls = sandbox.frontEnd.calls("closeResult");
        EXPECT_EQ(calls.size(), before + 1) << "exactly one answer per EvClose";
        // When no answer arrived, a default request is returned, so the field checks fail on their
        // values instead of reading back() from an empty list.
        return calls.size() > before ? calls.back().as<mirel::CloseResultRequest>() : mirel::CloseResultRequest();
    }

    // A paid receipt in the payment context, with its id given by the core.
    QSharedPointer<SaleDocument> paidReceipt()
    {
        // Opens a receipt of 45.5 and marks it fully paid, with status PAYMENT and a context stack
        // holding only PAYMENT. This is the starting point from which the bridge runs action 137
        // twice. The id stays the one the core gave unless a test overwrites it with setId.
        auto document = openReceipt(45.5);
        document->setPaidSum(45.5);
        document->setStatus(EDocument::PAYMENT);
        contexts()->setContextStack({EContext::PAYMENT});
        return document;
    }

    // Set by close() when send threw. The fixture keeps it across rows, so each row clears it
    // before closing.
    bool thrown = false;
};

// Each row decides only what the second run of 137 does. The expected answer fields, closedId and
// throws then pin down exactly one closeResult for that outcome.
TEST_F(ClosingTest, EveryCloseOutcomeGetsExactlyOneAnswer)
{
    // How the second run of action 137 (the close in the register) ends.
    struct Row
    {
        const char *name;
        std::function<bool()> close;
        // The expected result, error text, error cause and receipt kind of the closeResult for
        // this row.
        mirel::Result result;
        const char *error;
        mirel::ErrorCause cause;
        mirel::CloseResultRequest::Receipt receipt;
        bool closedId; // the answer carries the receipt's id
        // Whether send, inside close(), must let an exception out after answering.
        bool throws;
    } rows[] = {
        {"closed", closeInRegister, mirel::OK, "", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, true, false},
        {"closed by e-mail", [] { dispatch(184); return closeInRegister(); }, mirel::OK, "", mirel::ERROR_UNDEFINED,
         mirel::CloseResultRequest::EMAIL, true, false},
        {"refused without a reason", [] { return false; }, mirel::CANCELED, "", mirel::ERROR_UNDEFINED,
         mirel::CloseResultRequest::PAPER, false, false},
        {"unpaid", [] { dispatch(41); return false; }, mirel::CANCELED, "checkCloseError", mirel::ERROR_UNDEFINED,
         mirel::CloseResultRequest::PAPER, false, false},
        {"register failed", [] { dispatch(43); return false; }, mirel::CANCELED, "checkCloseError",
         mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, false, false},
        // Answered at once by the event; the outcome of the run adds nothing.
        {"marking system refused, then failed",
         [] { dispatch(203, {{QStringLiteral("text"), QVariant::fromValue(tr::Tr(QStringLiteral("utm"), QStringLiteral("УТМ недоступен")))}}); return false; },
         mirel::ERROR, "УТМ недоступен", mirel::ERROR_EGAISUTM, mirel::CloseResultRequest::PAPER, false, false},
        {"marking system refused, then closed",
         [] { dispatch(203, {{QStringLiteral("text"), QVariant::fromValue(tr::Tr(QStringLiteral("utm"), QStringLiteral("УТМ недоступен")))}}); return closeInRegister(); },
         mirel::ERROR, "УТМ недоступен", mirel::ERROR_EGAISUTM, mirel::CloseResultRequest::PAPER, false, false},
        // A failure reported on the way, yet the run closed the receipt: the
        // answer carries both.
        {"register failed, then closed", [] { dispatch(43); return closeInRegister(); }, mirel::ERROR,
         "checkCloseError", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, true, false},
        // The register closed it: the front-end must not take it for open.
        {"refused after the register closed it", [] { closeInRegister(); return false; },
         mirel::OK, "", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, true, false},
        {"failure after the register closed it", [] { closeInRegister(); throw BasicException(QStringLiteral("printer")); return true; },
         mirel::OK, "", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, true, true},
        {"failure before the register closed it", []() -> bool { throw BasicException(QStringLiteral("Принтер не отвечает")); },
         mirel::ERROR, "Принтер не отвечает", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, false, true},
        {"dialog cancelled during the close", []() -> bool { throw InactivityTimeout(QStringLiteral("Вызов отменен")); },
         mirel::CANCELED, "", mirel::ERROR_UNDEFINED, mirel::CloseResultRequest::PAPER, false, true},
    };
    // Every row gets a fresh paid receipt with the fixed id 7-15, so checkid shows whether the
    // answer counted the receipt as closed.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto document = paidReceipt();
        document->setId(QStringLiteral("7-15"));
        int runs = 0;
        // The first run only moves the context to CLOSE and succeeds, so the row's lambda always
        // runs as the second run. runs counts both runs, and the test requires exactly 2.
        queue()->setBehaviour(control::EActionType(137), [&](const control::Action &) {
            if (++runs == 1) {
                contexts()->changeContext(EContext::CLOSE, false);
                return true;
            }
            return row.close();
        });
        // Cleared before each row because close() only ever sets it.
        thrown = false;
        const mirel::CloseResultRequest answer = close();
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(answer.result(), row.result);
        EXPECT_EQ(answer.error(), row.error);
        EXPECT_EQ(answer.errorcause(), row.cause);
        EXPECT_EQ(answer.receipt(), row.receipt);
        // The receipt's id appears only in answers that count it as closed; every other answer
        // carries an empty checkid.
        EXPECT_EQ(answer.checkid(), row.closedId ? "7-15" : "");
        EXPECT_EQ(thrown, row.throws);
        // Closing must not push any receipt update to the front-end, whatever the outcome.
        EXPECT_EQ(bridge.updates, 0) << "the close mirrors no receipt";
    }
}

// The receipt kind stored on the document alone decides the answer's receipt kind. Kind 1 gives
// EMAIL, while 0 and the unknown 2 both fall back to PAPER.
TEST_F(ClosingTest, ReceiptKindOfTheDocumentChoosesEmailWithoutAnEvent)
{
    struct Row
    {
        const char *name;
        int kind;
        mirel::CloseResultRequest::Receipt receipt;
    } rows[] = {
        {"paper", 0, mirel::CloseResultRequest::PAPER},
        {"e-mail", 1, mirel::CloseResultRequest::EMAIL},
        {"another kind", 2, mirel::CloseResultRequest::PAPER},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        paidReceipt()->setReceiptKind(row.kind);
        // Starting in CLOSE instead of PAYMENT means one run of 137 is enough, and here that run
        // fires the close hook.
        contexts()->setContextStack({EContext::CLOSE});
        queue()->setBehaviour(control::EActionType(137), [](const control::Action &) { return closeInRegister(); });
        const mirel::CloseResultRequest answer = close();
        EXPECT_EQ(answer.result(), mirel::OK);
        EXPECT_EQ(answer.receipt(), row.receipt);
    }
}

// DocumentLogic that tells whether a failed close goes back to payment, and
// keeps how it was asked.
class BackToPaymentLogic : public DocumentLogic
{
public:
    // Keeps a fixed answer and a pointer to a list owned by the test. The list must outlive every
    // logic the factory creates.
    BackToPaymentLogic(bool needed, QList<bool> *asked) : m_needed(needed), m_asked(asked) {}
    // Records each ask flag it is called with and returns the fixed answer, so a test can check
    // both the decision and how it was requested.
    bool isBackToPaymentNeeded(bool ask) override
    {
        m_asked->append(ask);
        return m_needed;
    }

private:
    bool m_needed;
    QList<bool> *m_asked; // not owned
};

// Runs once with the logic answering yes and once with no, and checks that only that answer
// decides where the refused receipt is left.
TEST_F(ClosingTest, FailedCloseGoesBackToPaymentWhenTheDocumentLogicSaysSo)
{
    for (const bool needed : {true, false}) {
        SCOPED_TRACE(needed ? "back to payment" : "left where it is");
        QList<bool> asked;
        // The factory now creates this logic for the bridge. It is reset after the loop so later
        // tests get the default logic back.
        MockFactory<DocumentLogic>::creator = [&] {
            return QSharedPointer<DocumentLogic>(new BackToPaymentLogic(needed, &asked));
        };
        paidReceipt();
        contexts()->setContextStack({EContext::CLOSE});
        // Starting from CLOSE with action 137 refusing gives a single failed run and a CANCELED
        // answer.
        queue()->setBehaviour(control::EActionType(137), [](const control::Action &) { return false; });
        EXPECT_EQ(close().result(), mirel::CANCELED);
        // The logic must be consulted exactly once, and with false, which is the flag the test
        // expects when the operator is not asked.
        EXPECT_EQ(asked, QList<bool>{false}) << "asked without a question to the operator";
        // PAYMENT is active again only when the logic asked for it.
        EXPECT_EQ(contexts()->isActive(EContext::PAYMENT), needed);
    }
    MockFactory<DocumentLogic>::reset();
}

// A run of the close may fail or throw after the register has closed the
// receipt (its hook named the register), in either of the two runs: the
// receipt is closed all the same. The answer says so, as a successful
// close's would, with the receipt's kind and barcode, and the core goes on as
// after any close; a receipt that the core still holds open is never taken
// back to payment.
TEST_F(ClosingTest, AReceiptClosedInTheRegisterIsAnsweredClosedWhenTheRunFails)
{
    // This logic always asks to go back to payment. Any row where PAYMENT stays inactive therefore
    // shows that the bridge kept the receipt out of payment despite this answer.
    struct BackToPayment : DocumentLogic
    {
        bool isBackToPaymentNeeded(bool) override { return true; }
    };
    MockFactory<DocumentLogic>::creator = [] { return QSharedPointer<DocumentLogic>(new BackToPayment); };
    // Register 1 reports fd 42. The mask "{fiscalinfo.fd}" yields "42" only when the close hook
    // named that register.
    FiscalInfo info;
    info.fd = 42;
    Singleton<FRCollection>::getInstance()->getFr(1)->setLastFiscalInfo(info);

    const auto paper = mirel::CloseResultRequest::PAPER;
    const auto email = mirel::CloseResultRequest::EMAIL;
    struct Row
    {
        const char *name;
        int failingRun;       // the run of action 137 that fails
        bool throws;          // it fails by throwing, not by returning false
        bool registerClosed;  // the close hook fired before the failure
        bool documentClosed;  // the core has done with the document
        int receiptKind;      // the document's; 1: by e-mail
        // The result and receipt kind expected in the answer.
        mirel::Result result;
        mirel::CloseResultRequest::Receipt receipt;
        bool backToForming;   // action 149 ran after the close
        EContext::Code context;
    } rows[] = {
        {"first run, the receipt closed", 1, false, true, true, 0, mirel::OK, paper, true, EContext::FORMING},
        {"second run, the receipt closed", 2, false, true, true, 0, mirel::OK, paper, true, EContext::FORMING},
        {"first run, the core still holds the receipt", 1, false, true, false, 0, mirel::OK, paper, false,
         EContext::CLOSE},
        {"second run, the core still holds the receipt", 2, false, true, false, 0, mirel::OK, paper, false,
         EContext::CLOSE},
        {"first run refused before the register", 1, false, false, false, 0, mirel::CANCELED, paper, false,
         EContext::PAYMENT},
        {"second run refused before the register", 2, false, false, false, 0, mirel::CANCELED, paper, false,
         EContext::PAYMENT},
        {"first run, an e-mail receipt closed", 1, false, true, true, 1, mirel::OK, email, true, EContext::FORMING},
        {"second run, an e-mail receipt closed", 2, false, true, true, 1, mirel::OK, email, true, EContext::FORMING},
        {"first run throws, the receipt closed", 1, true, true, true, 0, mirel::OK, paper, true, EContext::FORMING},
        {"second run throws, the receipt closed", 2, true, true, true, 0, mirel::OK, paper, true, EContext::FORMING},
        {"first run throws, an e-mail receipt closed", 1, true, true, true, 1, mirel::OK, email, true,
         EContext::FORMING},
        {"second run throws, the core still holds the receipt", 2, true, true, false, 0, mirel::OK, paper, false,
         EContext::CLOSE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto document = paidReceipt();
        document->setId(QStringLiteral("7-16"));
        document->setReceiptKind(row.receiptKind);
        int runs = 0;
        queue()->setBehaviour(control::EActionType(137), [&](const control::Action &) {
            // Runs before failingRun succeed by moving to CLOSE. When failingRun is 1, the very
            // first run is the one that fails.
            if (++runs < row.failingRun) {
                contexts()->changeContext(EContext::CLOSE, false);
                return true;
            }
            // The context is switched to CLOSE before the hook fires, so the hook runs in the
            // closing context even when the first run fails.
            if (row.registerClosed) {
                // The register's hook is the closing context's.
                contexts()->changeContext(EContext::CLOSE, false);
                closeInRegister();
            }
            dispatch(43); // the register's failure, reported as the close goes on
            // Marks the document CLOSED and starts a new document in the DocumentFacade. Rows
            // without this leave the core still holding the receipt.
            if (row.documentClosed) {
                document->setStatus(EDocument::CLOSED);
                Singleton<DocumentFacade>::getInstance()->newDocument();
            }
            if (row.throws)
                throw BasicException(QStringLiteral("Принтер не отвечает"));
            return false;
        });
        // Clears the action history so that actions(149) counts only what this row caused.
        queue()->clearHistory();
        thrown = false;
        const mirel::CloseResultRequest answer = close("{fiscalinfo.fd}");
        // A failing run is never followed by another run of 137.
        EXPECT_EQ(runs, row.failingRun);
        EXPECT_EQ(thrown, row.throws);
        EXPECT_EQ(answer.result(), row.result);
        EXPECT_EQ(answer.receipt(), row.receipt);
        // With the hook fired, the answer looks like a clean close: no error, the id 7-16 and the
        // barcode 42. Without it, the answer carries checkCloseError and neither id nor barcode.
        if (row.registerClosed) {
            EXPECT_EQ(answer.error(), "");
            EXPECT_EQ(answer.errorcause(), mirel::ERROR_UNDEFINED);
            EXPECT_EQ(answer.checkid(), "7-16");
            EXPECT_EQ(answer.barcode(), "42");
        } else {
            EXPECT_EQ(answer.error(), "checkCloseError");
            EXPECT_EQ(answer.checkid(), "");
            EXPECT_EQ(answer.barcode(), "");
        }
        // Action 149 runs once only when the core has finished with the document. A receipt the
        // core still holds stays in CLOSE with no 149 run.
        EXPECT_EQ(actions(149).size(), row.backToForming ? 1 : 0);
        // The expected context is FORMING after a finished close, CLOSE while the core still holds
        // the receipt, and PAYMENT when the run refused before the register.
        EXPECT_EQ(contexts()->currentContext(), row.context);
        if (row.registerClosed) {
            EXPECT_FALSE(contexts()->isActive(EContext::PAYMENT)) << "a closed receipt taken back to payment";
        }
    }
    MockFactory<DocumentLogic>::reset();
}

// Back to forming, after the close has been answered, fails: the answer that
// the close built is the one sent, and back to forming is not tried again.
// A run that failed first has its own failure in the log as well: only back
// to forming's goes on.
TEST_F(ClosingTest, AFailureAfterTheCloseWasAnsweredLeavesTheAnswer)
{
    // Register 1 reports fd 42, so every row's mask yields the barcode "42".
    FiscalInfo info;
    info.fd = 42;
    Singleton<FRCollection>::getInstance()->getFr(1)->setLastFiscalInfo(info);
    struct Row
    {
        const char *name;
        std::function<bool(const QSharedPointer<SaleDocument> &)> close; // the second run of action 137
        mirel::Result result;
        const char *error;
        const char *runFailure; // the run's own failure, which the log must hold; "" for none
    } rows[] = {
        {"closed", [](const QSharedPointer<SaleDocument> &) { return closeInRegister(); }, mirel::OK, "", ""},
        {"register failed, then closed",
         [](const QSharedPointer<SaleDocument> &) { dispatch(43); return closeInRegister(); }, mirel::ERROR,
         "checkCloseError", ""},
        {"refused after the register closed it",
         [](const QSharedPointer<SaleDocument> &document) {
             // The lambda sets the status to CLOSED itself, so the receipt counts as finished even
             // though the run returns false.
             closeInRegister();
             document->setStatus(EDocument::CLOSED);
             return false;
         },
         mirel::OK, "", ""},
        {"failure after the register closed it",
         [](const QSharedPointer<SaleDocument> &document) -> bool {
             closeInRegister();
             document->setStatus(EDocument::CLOSED);
             throw BasicException(QStringLiteral("Принтер не отвечает"));
         },
         mirel::OK, "", "Принтер не отвечает"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sandbox.log.clear();
        auto document = paidReceipt();
        document->setId(QStringLiteral("7-17"));
        int runs = 0;
        queue()->setBehaviour(control::EActionType(137), [&](const control::Action &) {
            if (++runs == 1) {
                contexts()->changeContext(EContext::CLOSE, false);
                return true;
            }
            return row.close(document);
        });
        // Action 149 always throws. Every row therefore fails after its answer has been built,
        // which is the case this test checks.
        queue()->setBehaviour(control::EActionType(149), [](const control::Action &) -> bool {
            throw BasicException(QStringLiteral("Документ не найден"));
        });
        queue()->clearHistory();
        thrown = false;
        const mirel::CloseResultRequest answer = close("{fiscalinfo.fd}");
        // The exception from action 149 escapes send in every row, including rows where the run
        // itself succeeded.
        EXPECT_TRUE(thrown) << "the failure goes on to the log";
        EXPECT_EQ(answer.result(), row.result);
        EXPECT_EQ(answer.error(), row.error);
        // Every row fires the hook, so each answer keeps the id and the barcode despite the
        // failure that comes afterwards.
        EXPECT_EQ(answer.checkid(), "7-17");
        EXPECT_EQ(answer.barcode(), "42");
        // Action 149 is attempted exactly once; the bridge does not retry it after it throws.
        EXPECT_EQ(actions(149).size(), 1);
        // Only rows whose run threw check the log. The run's own failure text must appear exactly
        // once next to the failure from action 149.
        if (*row.runFailure) {
            EXPECT_EQ(sandbox.log.count(QString::fromUtf8(row.runFailure)), 1) << sandbox.log.dump();
        }
    }
}

// No behaviour is set for 137, so it runs as the fixture leaves it. Starting in CLOSE, the close
// succeeds with a single run followed by one back to forming.
TEST_F(ClosingTest, OutsidePaymentTheCloseRunsOnceAndAFailedFirstStepStops)
{
    auto document = paidReceipt();
    contexts()->setContextStack({EContext::CLOSE});
    queue()->clearHistory();
    EXPECT_EQ(close().result(), mirel::OK);
    EXPECT_EQ(actions(137).size(), 1);
    EXPECT_EQ(actions(149).size(), 1) << "back to forming after the close";

    // paidReceipt resets the stack to PAYMENT, and a paid sum of 0 leaves the receipt unpaid. The
    // first run is refused with checkCloseError, no second run and no 149 follow, and PAYMENT
    // stays active.
    paidReceipt()->setPaidSum(0);
    queue()->clearHistory();
    const mirel::CloseResultRequest unpaid = close();
    EXPECT_EQ(unpaid.result(), mirel::CANCELED);
    EXPECT_EQ(unpaid.error(), "checkCloseError");
    EXPECT_EQ(actions(137).size(), 1);
    EXPECT_EQ(actions(149).size(), 0);
    EXPECT_TRUE(contexts()->isActive(EContext::PAYMENT));
}

TEST_F(ClosingTest, TheHookNamesTheRegisterOfEachCloseOnce)
{
    // 1. Two receipts closed in the stand-in's register: one close hook
    //    each, and each barcode carries its own receipt's fiscal number.
    for (int fd : {1, 2}) {
        SCOPED_TRACE(fd);
        paidReceipt();
        queue()->clearHistory();
        // Clearing frNumber to -1 first means that reading 1 afterwards proves this close's hook
        // set it.
        bridge.frNumber = -1;
        const mirel::CloseResultRequest answer = close("{fiscalinfo.fd}/{fiscalinfo.frNumber}");
        // ASSERT ends the pass before [0] would read from an empty list.
        ASSERT_EQ(actions(178).size(), 1);
        EXPECT_EQ(actions(178)[0].getArgument(QStringLiteral("frNumber")).toInt(), 1);
        EXPECT_EQ(bridge.frNumber, 1);
        // For fd 2, the mask "{fiscalinfo.fd}/{fiscalinfo.frNumber}" must give "2/1".
        EXPECT_EQ(answer.barcode(), QStringLiteral("%1/1").arg(fd).toStdString());
        EXPECT_EQ(answer.checkid(), QStringLiteral("1-%1").arg(fd).toStdString());
    }

    // 2. A close that the register did not mark leaves no register from an
    //    earlier receipt behind: no barcode.
    paidReceipt();
    contexts()->setContextStack({EContext::CLOSE});
    // The run succeeds but never fires action 178, so no register is named for this close.
    queue()->setBehaviour(control::EActionType(137), [](const control::Action &) { return true; });
    const mirel::CloseResultRequest unmarked = close("{fiscalinfo.fd}");
    EXPECT_EQ(unmarked.result(), mirel::OK);
    EXPECT_EQ(unmarked.barcode(), "");
    // The bridge drops the register number left by the second receipt, so no barcode is built from
    // stale fiscal info.
    EXPECT_EQ(bridge.frNumber, -1);

    // 3. The receipts that the register closed are kept for later readers.
    EXPECT_EQ(Singleton<DocumentsDao>::getInstance()->documentCount(), 2);
    EXPECT_TRUE(Singleton<DocumentsDao>::getInstance()->findDocument(QStringLiteral("1-2")));
}

TEST_F(ClosingTest, MaskMakesTheBarcode)
{
    // Every field any mask reads is filled. Action 137 writes this info to register 1 just before
    // the hook fires, so each barcode reads exactly these values.
    FiscalInfo info;
    info.frNumber = 1;
    info.fn = QStringLiteral("9999078900012345");
    info.fd = 42;
    info.fp = QStringLiteral("0123456789");
    info.shift = 7;
    info.number = 3;
    info.operation = 1;
    info.sum = 1234.5;
    info.dateTime = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 30));

    // The padding bound of 64 applied to fd 42 gives 62 zeros followed by "42", 64 characters in
    // all. The decimal bound gives "42." followed by 64 zeros.
    const std::string kWidest = std::string(62, '0') + "42";
    const std::string kMostDecimals = "42." + std::string(64, '0');
    struct Row
    {
        const char *name;
        const char *mask;
        const char *barcode; // empty: none
    } rows[] = {
        {"plain text", "receipt", "receipt"},
        // The fiscal QR code of a Russian receipt.
        {"fiscal QR code", "t={fiscalinfo.dateTime:yyyyMMddTHHmm}&s={fiscalinfo.sum:.2}&fn={fiscalinfo.fn}"
                           "&i={fiscalinfo.fd}&fp={fiscalinfo.fp}&n={fiscalinfo.operation}",
         "t=20240309T1405&s=1234.50&fn=9999078900012345&i=42&fp=0123456789&n=1"},
        {"zero padding", "{fiscalinfo.shift:04}{fiscalinfo.number:05}", "000700003"},
        {"padding and decimals", "{fiscalinfo.sum:09.2}", "001234.50"},
        {"source names ignore case", "{FiscalInfo.fd}", "42"},
        {"the receipt's own fields", "{abstractdocument.id}:{saledocument.total:.2}", "5-9:45.50"},
        {"braces", "{{{fiscalinfo.fd}}}", "{42}"},
        {"empty mask", "", ""},
        // Masks that cannot be filled: the receipt is closed all the same.
        {"unknown field", "{fiscalinfo.nothing}", ""},
        {"unknown source", "{printer.fd}", ""},
        {"unclosed brace", "{fiscalinfo.fd", ""},
        {"stray brace", "fd}", ""},
        {"no field", "{fiscalinfo}", ""},
        {"decimals of a text", "{abstractdocument.id:.2}", ""},
        {"bad format", "{fiscalinfo.fd:x}", ""},
        // The mask is the front-end's: widths and decimals are bounded.
        {"the widest padding", "{fiscalinfo.fd:064}", kWidest.c_str()},
        {"the most decimals", "{fiscalinfo.fd:.64}", kMostDecimals.c_str()},
        {"padding beyond the bound", "{fiscalinfo.fd:065}", ""},
        {"padding of 50 million", "{fiscalinfo.fd:050000000}", ""},
        {"padding beyond an int", "{fiscalinfo.fd:099999999999}", ""},
        {"decimals beyond the bound", "{fiscalinfo.sum:.65}", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto document = paidReceipt();
        document->setId(QStringLiteral("5-9"));
        contexts()->setContextStack({EContext::CLOSE});
        // The behaviour captures info by reference, so every row reads the same values that were
        // set above.
        queue()->setBehaviour(control::EActionType(137), [&info](const control::Action &) {
            Singleton<FRCollection>::getInstance()->getFr(1)->setLastFiscalInfo(info);
            return closeInRegister();
        });
        sandbox.log.clear();
        const mirel::CloseResultRequest answer = close(row.mask);
        EXPECT_EQ(answer.result(), mirel::OK);
        EXPECT_EQ(answer.checkid(), "5-9");
        EXPECT_EQ(answer.barcode(), row.barcode);
        // A mask that fills no barcode says why.
        EXPECT_EQ(sandbox.log.contains(QStringLiteral("Штрих-код чека не построен: Ошибка в маске")),
                  *row.mask != 0 && *row.barcode == 0);
    }
}

TEST_F(ClosingTest, FaceEventOncePerReceipt)
{
    int faces = 0;
    QStringList ids;
    // The handler counts only event 185 and records its id argument. The returned Finally is kept
    // in counter for the whole test.
    const Finally counter = bridge.setEventHandler([&](const Event &e) {
        if (e.getEventCode() != 185)
            return false;
        ++faces;
        ids.append(e.value(QStringLiteral("id")).toString());
        return true;
    });
    // Builds an EvClose with one findFaceEvent entry per value, plus an entry named "other" that
    // must not produce event 185.
    const auto closeWithFace = [&](const std::vector<std::string> &values) {
        mirel::EvClose event;
        for (const std::string &value : values) {
            auto *entry = event.add_events();
            entry->set_name("findFaceEvent");
            entry->set_value(value);
        }
        event.add_events()->set_name("other");
        send(event);
    };
    // Action 137 refuses, so the same receipt stays open across several closes.
    queue()->setBehaviour(control::EActionType(137), [](const control::Action &) { return false; });

    paidReceipt();
    closeWithFace({"face-1", "face-2"});
    closeWithFace({"face-3"});
    // Only the first value from the first close reaches event 185. The second close of the same
    // receipt sends none.
    EXPECT_EQ(ids, QStringList{QStringLiteral("face-1")});

    // A new receipt, even one made where the old one lay, is another one.
    paidReceipt();
    // A receipt from a new paidReceipt call counts as another receipt, so face-4 produces event
    // 185 again.
    closeWithFace({"face-4"});
    EXPECT_EQ(ids, (QStringList{QStringLiteral("face-1"), QStringLiteral("face-4")}));
    EXPECT_EQ(faces, 2);
}

// A money document logic whose add fails as a test tells it.
class FailingMoneyLogic : public MoneyDocumentLogic
{
public:
    // Every add into the money document fails with a driver error.
    bool addMoney(int, double) override { throw DriverException("drawer jammed"); }
};

TEST_F(ClosingTest, MoneyOperationAnswersOnceAndDropsWhatItLeftHalfMade)
{
    // A closed receipt with 100 in the cash drawer, so the money operation starts with no open
    // sale.
    openReceipt()->setStatus(EDocument::CLOSED);
    Singleton<FRCollection>::getInstance()->getFr(1)->addCash(kCash, 100);

    MockFactory<MoneyDocumentLogic>::creator = [] { return QSharedPointer<MoneyDocumentLogic>(new FailingMoneyLogic); };
    mirel::EvMoneyOperation operation;
    operation.set_out(true);
    operation.set_sum(500);
    // The exception escapes send, yet exactly one CANCELED answer has already been sent.
    EXPECT_THROW(send(operation), DriverException);
    MockFactory<MoneyDocumentLogic>::reset();
    ASSERT_EQ(sandbox.frontEnd.calls("moneyOperationResult").size(), 1u);
    EXPECT_EQ(last<mirel::MoneyOperationResultRequest>("moneyOperationResult").result(), mirel::CANCELED);
    const QSharedPointer<AbstractDocument> current = Singleton<Session>::getInstance()->getDocument();
    // The session's document is back to type 1, which is the same check this file makes after
    // every dropped money document.
    EXPECT_EQ(current->getType(), 1) << "the half-made money document was dropped";
    // The sum of 500 is read in hundredths and logged as 5.00.
    EXPECT_TRUE(sandbox.log.contains(QStringLiteral("Операция выема на сумму 5.00")));

    // Over the shift's length: the money document is dropped unclosed.
    struct Exceeded : ShiftDurationChecker
    {
        ShiftDurationStatus check(const QDateTime &) const override
        {
            return ShiftDurationStatus(ShiftDurationStatus::Exceeded, tr::Tr(QStringLiteral("shiftOver"), QStringLiteral("Смена превысила 24 часа")));
        }
    };
    Singleton<ShiftDurationController>::getInstance()->setChecker(QSharedPointer<Exceeded>::create());
    // This time send does not throw. The answer is ERROR with the checker's text, no document is
    // stored, and the drawer still holds the 100 it started with.
    send(operation);
    const auto refused = last<mirel::MoneyOperationResultRequest>("moneyOperationResult");
    EXPECT_EQ(refused.result(), mirel::ERROR);
    EXPECT_EQ(refused.error(), "Смена превысила 24 часа");
    EXPECT_EQ(Singleton<Session>::getInstance()->getDocument()->getType(), 1);
    EXPECT_TRUE(Singleton<DocumentsDao>::getInstance()->documentCount() == 0);
    EXPECT_DOUBLE_EQ(MockFactory<CashDrawer>::creator()->getBalance(kCash).toDouble(), 100);
}

// A money document logic that holds no currency for the amount.
class CurrencyRefusingMoneyLogic : public MoneyDocumentLogic
{
public:
    bool addMoney(int, double) override
    {
        // The error carries a translatable text, which the answer must render in the interface
        // language.
        throw ValutException(tr::Tr(QStringLiteral("currencyClosed"), QStringLiteral("Валюта закрыта")));
    }
};

TEST_F(ClosingTest, CurrencyFailureOfAMoneyOperationAnswersErrorWithItsText)
{
    // English becomes the interface language, with an English text for currencyClosed.
    tr::Tr::addTranslation(QStringLiteral("en"), QStringLiteral("currencyClosed"), QStringLiteral("Currency closed"));
    tr::Tr::setUiLanguage(QStringLiteral("en"));
    struct Row
    {
        const char *name;
        std::function<void()> prepare;
        const char *error;
    } rows[] = {
        {"no cash currency", [] { Singleton<ValutCollection>::getInstance()->setDefaultCode(99); },
         "Валюта 99 не найдена"},
        // Its text in the interface language.
        {"the amount refused", [] {
             MockFactory<MoneyDocumentLogic>::creator = [] {
                 return QSharedPointer<MoneyDocumentLogic>(new CurrencyRefusingMoneyLogic);
             };
         }, "Currency closed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        openReceipt()->setStatus(EDocument::CLOSED);
        row.prepare();
        mirel::EvMoneyOperation operation;
        operation.set_sum(500);
        const size_t before = sandbox.frontEnd.calls("moneyOperationResult").size();
        // Unlike the driver error earlier, a currency failure is answered with ERROR and does not
        // escape send.
        EXPECT_NO_THROW(send(operation));
        ASSERT_EQ(sandbox.frontEnd.calls("moneyOperationResult").size(), before + 1);
        const auto answer = last<mirel::MoneyOperationResultRequest>("moneyOperationResult");
        EXPECT_EQ(answer.result(), mirel::ERROR);
        EXPECT_EQ(answer.error(), row.error);
        EXPECT_EQ(Singleton<Session>::getInstance()->getDocument()->getType(), 1) << "the money document was dropped";
        EXPECT_EQ(Singleton<DocumentsDao>::getInstance()->documentCount(), 0);
        // Both overrides are undone after each row, so the next row starts from the fixture's
        // factory and cash code.
        MockFactory<MoneyDocumentLogic>::reset();
        Singleton<ValutCollection>::getInstance()->setDefaultCode(kCash);
    }
}

TEST_F(ClosingTest, CashBalanceInHundredths)
{
    // 0.125 in hundredths is 12.5, and the answer must be 13.
    Singleton<FRCollection>::getInstance()->getFr(1)->addCash(kCash, 0.125);
    send(mirel::EvGetCashBalance());
    EXPECT_EQ(last<mirel::GetCashBalanceResultRequest>("getCashBalanceResult").sum(), 13);

    // No currency for cash at all.
    Singleton<ValutCollection>::getInstance()->setDefaultCode(99);
    send(mirel::EvGetCashBalance());
    // With no cash currency the balance comes back as -1, but it is still answered: two answers in
    // total.
    EXPECT_EQ(last<mirel::GetCashBalanceResultRequest>("getCashBalanceResult").sum(), -1);
    EXPECT_EQ(sandbox.frontEnd.calls("getCashBalanceResult").size(), 2u);
}

TEST_F(ClosingTest, CanOpenCheck)
{
    struct Row
    {
        const char *name;
        // The config flag for opening the shift when a check is opened.
        bool openShiftOnOpenCheck;
        bool shiftOpen;
        bool absent; // no fiscal register
        mirel::Result result;
        // The expected result and error text for this row.
        const char *error;
    } rows[] = {
        {"shift open", false, true, false, mirel::OK, ""},
        {"shift closed", false, false, false, mirel::ERROR, "Смена не открыта"},
        {"the core opens the shift", true, false, false, mirel::OK, ""},
        {"no fiscal register", false, false, true, mirel::OK, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Config *config = Singleton<Config>::getInstance();
        config->setValue(QStringLiteral("Misc:openShiftInFrOnOpenCheck"), row.openShiftOnOpenCheck);
        config->setValue(QStringLiteral("Tavro.fiscal:absent"), row.absent);
        // The collection is reset so each row starts without the previous row's register. When the
        // register is absent, no shift state is set and the answer is OK.
        Singleton<FRCollection>::reset();
        if (!row.absent)
            Singleton<FRCollection>::getInstance()->getFr(1)->setShiftOpen(row.shiftOpen);
        send(mirel::EvCanOpenCheck());
        const auto answer = last<mirel::CanOpenCheckResultRequest>("canOpenCheckResult");
        EXPECT_EQ(answer.result(), row.result);
        EXPECT_EQ(answer.error(), row.error);
    }
}

TEST_F(ClosingTest, CertificateSaleOutcome)
{
    const tr::Tr soldOut(QStringLiteral("certificatesSoldOut"), QStringLiteral("Сертификаты закончились"));
    tr::Tr::addTranslation(QStringLiteral("en"), soldOut.id(), QStringLiteral("Certificates sold out"));
    tr::Tr::setUiLanguage(QStringLiteral("en"));
    // Dispatches an error event with the text. forCustomer is inserted only when given, so the
    // attendant row sends the event without that key.
    const auto error = [](int code, const char *text, QVariant forCustomer) {
        QVariantMap arguments{{QStringLiteral("text"), QVariant::fromValue(tr::Tr(QStringLiteral("certificateError"), QString::fromUtf8(text)))}};
        if (forCustomer.isValid())
            arguments.insert(QStringLiteral("forCustomer"), forCustomer);
        dispatch(code, arguments);
    };
    struct Row
    {
        const char *name;
        std::function<bool()> sale;
        mirel::Result result;
        const char *error;
        bool forCustomer;
        // Whether a sale must push exactly one receipt update, counted through bridge.updates.
        bool mirrored;
    } rows[] = {
        {"sold", [] { return true; }, mirel::OK, "", false, true},
        {"refused without a reason", [] { return false; }, mirel::CANCELED, "", false, false},
        {"for the customer", [&] { error(60, "Нет сертификатов", true); return false; }, mirel::ERROR, "Нет сертификатов", true, false},
        {"for the attendant", [&] { error(66, "Не в этом режиме", QVariant()); return false; }, mirel::ERROR, "Не в этом режиме", false, false},
        {"the last error wins", [&] { error(24, "первая", true); error(60, "вторая", false); return false; }, mirel::ERROR, "вторая", false, false},
        {"error then success", [&] { error(24, "Сервер сертификатов недоступен", false); return true; }, mirel::ERROR,
         "Сервер сертификатов недоступен", false, false},
        // A text with a translation: the customer reads it in the interface
        // language, the attendant in Russian.
        {"translated for the customer", [&] { dispatch(60, {{"text", QVariant::fromValue(soldOut)}, {"forCustomer", true}}); return false; },
         mirel::ERROR, "Certificates sold out", true, false},
        {"translated, for the attendant", [&] { dispatch(60, {{"text", QVariant::fromValue(soldOut)}, {"forCustomer", false}}); return false; },
         mirel::ERROR, "Сертификаты закончились", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        openReceipt();
        // Reset so this row's update count stands alone.
        bridge.updates = 0;
        // Action 26 runs the row's sale. The row is captured by reference and outlives the call.
        queue()->setBehaviour(control::EActionType(26), [&row](const control::Action &) { return row.sale(); });
        const size_t before = sandbox.frontEnd.calls("saleCertificate").size();
        send(mirel::EvSaleCertificate());
        ASSERT_EQ(sandbox.frontEnd.calls("saleCertificate").size(), before + 1);
        const auto answer = last<mirel::SaleCertificateRequest>("saleCertificate");
        EXPECT_EQ(answer.result(), row.result);
        EXPECT_EQ(answer.error(), row.error);
        // In the "last error wins" row, the second error's false overrides the first error's true.
        EXPECT_EQ(answer.forcustomer(), row.forCustomer);
        // Only a sale with no reported error pushes an update; an error followed by success pushes
        // none and answers ERROR.
        EXPECT_EQ(bridge.updates, row.mirrored ? 1 : 0);
    }
}

} // namespace
