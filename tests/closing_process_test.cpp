// bridge-launcher as a whole process closing receipts in its simulated
// fiscal register: the close with its barcode, e-mail receipts, failing
// closes, the cash drawer, the shift check, gift certificates sold, and a
// receipt just closed brought back for a return.
#include "launchersaletest.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kShop[] = R"([Tavro.goods.1001]
name = Хлеб белый
barcodes = 4600000000011
price = 45.50
unit = шт

[Tavro.tenders]
default = 1

[Tavro.tenders.1]
name = Наличные
type = 1

[Tavro.tenders.4]
name = Подарочный сертификат
type = 4
operation = 3

[DravoMirel]
cashCode = 1
certificateCode = 4

[Tavro.fiscal]
shift = 12
lastDocument = 41
fn = 9999078900012345

[Tavro.fiscal.cash]
1 = 1000

[Tavro.certificates.5000001]
nominal = 500

[Tavro.certificates.5000002]
nominal = 1000
)";

const char kMask[] = "fn={fiscalinfo.fn}&i={fiscalinfo.fd}&s={fiscalinfo.sum:.2}&n={fiscalinfo.operation}"
                     "&shift={fiscalinfo.shift}/{fiscalinfo.number:03}&id={abstractdocument.id}";

class ClosingProcessTest : public testsupport::LauncherSaleTest
{
protected:
    // extra: host configuration written after the shop's, so it wins.
    void start(const QByteArray &extra = QByteArray())
    {
        ASSERT_TRUE(launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/test.ini"), extra));
        LauncherSaleTest::start(kShop);
    }

    // The process ends by itself, having answered each close exactly once.
    void TearDown() override
    {
        shutDown();
        EXPECT_EQ(count("closeResult"), closes);
    }

    void addBread() { EXPECT_EQ(scan("4600000000011").result(), mirel::OK); }

    void payCash(qint64 sum)
    {
        EXPECT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(), mirel::OK);
        mirel::EvAddPayment payment;
        payment.mutable_type()->set_type(mirel::Check::Payment::CASH);
        payment.set_sum(sum);
        EXPECT_EQ(nextCall<mirel::AddPaymentResultRequest>(payment, "addPaymentResult").result(), mirel::OK);
    }

    mirel::CloseResultRequest close(const std::string &mask = kMask)
    {
        mirel::EvClose event;
        event.set_barcodemask(mask);
        ++closes;
        return nextCall<mirel::CloseResultRequest>(event, "closeResult");
    }

    qint64 cashBalance()
    {
        return nextCall<mirel::GetCashBalanceResultRequest>(mirel::EvGetCashBalance(), "getCashBalanceResult").sum();
    }

    mirel::MoneyOperationResultRequest moneyOperation(bool out, qint64 sum)
    {
        mirel::EvMoneyOperation event;
        event.set_out(out);
        event.set_sum(sum);
        return nextCall<mirel::MoneyOperationResultRequest>(event, "moneyOperationResult");
    }

    int closes = 0;
};

TEST_F(ClosingProcessTest, PaidReceiptsCloseWithTheirBarcodeAndTheNextStartsEmpty)
{
    start();

    // 1. Paid in cash with change, closed: the receipt's id and the
    //    register's data for it by the mask, on paper.
    addBread();
    payCash(10000);
    mirel::CloseResultRequest closed = close();
    EXPECT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.error(), "");
    EXPECT_EQ(closed.receipt(), mirel::CloseResultRequest::PAPER);
    EXPECT_EQ(closed.checkid(), "1-1");
    EXPECT_EQ(closed.barcode(), "fn=9999078900012345&i=42&s=45.50&n=1&shift=12/001&id=1-1");

    // 2. The cash stayed in the drawer, the change went back.
    EXPECT_EQ(cashBalance(), 100000 + 4550);

    // 3. The next receipt starts empty.
    addBread();
    const mirel::Check next = receipt();
    EXPECT_EQ(next.positions_size(), 1);
    EXPECT_EQ(next.total(), 4550);
    EXPECT_EQ(next.paid(), 0);

    // 4. Closed while unpaid: refused, the receipt stays as it is.
    EXPECT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(), mirel::OK);
    closed = close();
    EXPECT_EQ(closed.result(), mirel::CANCELED);
    EXPECT_EQ(closed.error(), "checkCloseError");
    EXPECT_EQ(closed.checkid(), "");

    // 5. Paid, with the customer's address: sent by e-mail.
    mirel::EvAddPayment payment;
    payment.mutable_type()->set_type(mirel::Check::Payment::CASH);
    payment.set_sum(4550);
    EXPECT_EQ(nextCall<mirel::AddPaymentResultRequest>(payment, "addPaymentResult").result(), mirel::OK);
    mirel::EvSetCustomerAddress address;
    address.set_address("anna@example.org");
    EXPECT_EQ(nextCall<mirel::SetCustomerAddressResultRequest>(address, "setCustomerAddressResult").result(), mirel::OK);
    closed = close("{fiscalinfo.fd}");
    EXPECT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.receipt(), mirel::CloseResultRequest::EMAIL);
    EXPECT_EQ(closed.checkid(), "1-2");
    EXPECT_EQ(closed.barcode(), "43");
    EXPECT_EQ(cashBalance(), 100000 + 4550 + 4550);
}

TEST_F(ClosingProcessTest, FailedCloseIsCanceledAndARetryCloses)
{
    start("[Tavro.fiscal]\nfailCloses = 1\n");
    addBread();
    payCash(4550);

    mirel::CloseResultRequest closed = close();
    EXPECT_EQ(closed.result(), mirel::CANCELED);
    EXPECT_EQ(closed.error(), "checkCloseError");
    EXPECT_EQ(closed.barcode(), "");

    // The failed close took no fiscal number.
    closed = close("{fiscalinfo.fd}");
    EXPECT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.checkid(), "1-1");
    EXPECT_EQ(closed.barcode(), "42");
}

// After a failed close the receipt can still be changed: a payment taken
// back, back to forming, cancelled. Each answer agrees with the receipt
// that the front-end is shown.
TEST_F(ClosingProcessTest, FailedCloseLeavesTheReceiptToChange)
{
    start("[Tavro.fiscal]\nfailCloses = 3\n");
    const auto failClose = [this] {
        const mirel::CloseResultRequest closed = close();
        EXPECT_EQ(closed.result(), mirel::CANCELED);
        EXPECT_EQ(closed.error(), "checkCloseError");
    };

    // 1. The second payment taken back: the first one stays.
    addBread();
    payCash(2000);
    payCash(2550);
    failClose();
    mirel::EvRemoveItem remove;
    remove.set_type(mirel::Check::PAYMENT);
    remove.set_id(1);
    const auto removed = nextCall<mirel::RemoveItemResultRequest>(remove, "removeItemResult");
    EXPECT_EQ(removed.result(), mirel::OK);
    EXPECT_EQ(removed.error(), "");
    mirel::Check check = receipt();
    ASSERT_EQ(check.payments_size(), 1);
    EXPECT_EQ(check.payments(0).sum(), 2000);
    EXPECT_EQ(check.paid(), 2000);

    // 2. Back to forming: the payments are given back and goods can be added.
    payCash(2550);
    failClose();
    const auto backed = nextCall<mirel::BackToFormingResultRequest>(mirel::EvBackToForming(), "backToFormingResult");
    EXPECT_EQ(backed.result(), mirel::OK);
    EXPECT_EQ(receipt().payments_size(), 0);
    EXPECT_EQ(receipt().paid(), 0);
    addBread();
    EXPECT_EQ(receipt().positions_size(), 2);

    // 3. Cancelled: the next scan starts a new receipt.
    payCash(9100);
    failClose();
    const auto cancelled = nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult");
    EXPECT_EQ(cancelled.result(), mirel::OK);
    addBread();
    EXPECT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().paid(), 0);

    // None of it reached the drawer; the next close does.
    payCash(4550);
    EXPECT_EQ(close().result(), mirel::OK);
    EXPECT_EQ(cashBalance(), 100000 + 4550);
}

TEST_F(ClosingProcessTest, CashInAndOutMoveTheDrawerWithinItsBalance)
{
    start();
    EXPECT_EQ(nextCall<mirel::CanOpenCheckResultRequest>(mirel::EvCanOpenCheck(), "canOpenCheckResult").result(),
              mirel::OK);
    EXPECT_EQ(cashBalance(), 100000);

    struct Row
    {
        const char *name;
        bool out;
        qint64 sum;
        mirel::Result result;
        qint64 balance; // after the operation
    } rows[] = {
        {"cash out within the balance", true, 30000, mirel::OK, 70000},
        {"cash out over the balance", true, 70001, mirel::CANCELED, 70000},
        {"cash out of all of it", true, 70000, mirel::OK, 0},
        {"cash in", false, 5050, mirel::OK, 5050},
        {"cash in of nothing", false, 0, mirel::CANCELED, 5050},
        {"cash out below zero", true, -100, mirel::CANCELED, 5050},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const mirel::MoneyOperationResultRequest result = moneyOperation(row.out, row.sum);
        EXPECT_EQ(result.result(), row.result);
        EXPECT_EQ(result.error(), "");
        EXPECT_EQ(cashBalance(), row.balance);
    }

    // The money documents left no document open: a sale starts as usual.
    addBread();
    EXPECT_EQ(receipt().positions_size(), 1);
}

TEST_F(ClosingProcessTest, ClosedShiftRefusesReceiptsAndCash)
{
    start("[Tavro.fiscal]\nshiftOpen = false\n");
    const auto canOpen = nextCall<mirel::CanOpenCheckResultRequest>(mirel::EvCanOpenCheck(), "canOpenCheckResult");
    EXPECT_EQ(canOpen.result(), mirel::ERROR);
    EXPECT_EQ(canOpen.error(), "Смена не открыта");

    EXPECT_EQ(moneyOperation(false, 5000).result(), mirel::CANCELED);
    EXPECT_EQ(moneyOperation(true, 5000).result(), mirel::CANCELED);
    EXPECT_EQ(cashBalance(), 100000);
}

TEST_F(ClosingProcessTest, CertificateSoldThenPaidFor)
{
    start();

    // The customer picks the first face value offered.
    mirel::MultiChoiceReply choice;
    choice.set_result(0);
    frontEnd.setReply("multiChoice", choice);
    const int mirrors = count("updateCheck");
    const auto sold = nextCall<mirel::SaleCertificateRequest>(mirel::EvSaleCertificate(), "saleCertificate");
    EXPECT_EQ(sold.result(), mirel::OK);
    ASSERT_EQ(frontEnd.calls("multiChoice").size(), 1u);
    const auto offer = frontEnd.calls("multiChoice")[0].as<mirel::MultiChoiceRequest>();
    ASSERT_EQ(offer.buttons_size(), 3);
    EXPECT_EQ(offer.buttons(0), "Сертификат на 500.00");
    EXPECT_EQ(offer.buttons(1), "Сертификат на 1000.00");

    // Mirrored after the answer.
    ASSERT_TRUE(frontEnd.waitCalls("updateCheck", mirrors + 1, kStepTimeoutMs));
    const mirel::Check check = receipt();
    ASSERT_EQ(check.positions_size(), 1);
    EXPECT_EQ(check.positions(0).name(), "Подарочный сертификат 5000001");
    EXPECT_EQ(check.total(), 50000);

    payCash(50000);
    const mirel::CloseResultRequest closed = close();
    EXPECT_EQ(closed.result(), mirel::OK);
    EXPECT_EQ(closed.checkid(), "1-1");
    EXPECT_EQ(cashBalance(), 150000);

    // Once sold, it is not offered again; a refused choice sells nothing.
    choice.set_result(1); // "Отмена"
    frontEnd.setReply("multiChoice", choice);
    const auto declined = nextCall<mirel::SaleCertificateRequest>(mirel::EvSaleCertificate(), "saleCertificate");
    EXPECT_EQ(declined.result(), mirel::CANCELED);
    const auto second = frontEnd.calls("multiChoice").back().as<mirel::MultiChoiceRequest>();
    ASSERT_EQ(second.buttons_size(), 2);
    EXPECT_EQ(second.buttons(0), "Сертификат на 1000.00");
}

TEST_F(ClosingProcessTest, ReceiptJustClosedIsReturnedFrom)
{
    start();
    addBread();
    addBread();
    payCash(10000);
    const mirel::CloseResultRequest closed = close("{fiscalinfo.number}");
    ASSERT_EQ(closed.result(), mirel::OK);

    // The checkout waits for its next customer; the customer comes back
    // with the receipt's number instead.
    mirel::TextInputReply number;
    number.set_result(true);
    number.set_input(closed.barcode());
    frontEnd.setReply("textInput", number);
    const auto started = nextCall<mirel::ReturnResultRequest>(mirel::EvReturn(), "returnResult");
    EXPECT_EQ(started.result(), mirel::OK);
    EXPECT_TRUE(started.selectitems());
    ASSERT_EQ(receipt().positions_size(), 2);

    // One bread of the two, by its barcode: chosen, nothing added.
    mirel::EvReturnSelect select;
    select.set_type(mirel::EvReturnSelect::INPUT);
    select.set_input("4600000000011");
    EXPECT_EQ(nextCall<mirel::ReturnSelectResultRequest>(select, "returnSelectResult").result(), mirel::OK);
    ASSERT_EQ(receipt().positions_size(), 2);
    EXPECT_EQ(receipt().positions(0).returnquantity(), 1);
    EXPECT_EQ(receipt().positions(1).returnquantity(), 0);

    // Confirmed: the return holds that bread; the receipt is not asked again.
    const auto selected =
        nextCall<mirel::ReturnSelectedResultRequest>(mirel::EvReturnSelected(), "returnSelectedResult");
    EXPECT_EQ(selected.result(), mirel::OK);
    EXPECT_EQ(count("textInput"), 1);
    ASSERT_EQ(receipt().positions_size(), 1);
    EXPECT_EQ(receipt().total(), 4550);
}

} // namespace
