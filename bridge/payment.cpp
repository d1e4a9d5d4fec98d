// Payments: the front-end's payment event with the core's payment prompts
// that it answers itself, and the amount prompt of a gift certificate.
// Reads paymentFailMessages and paymentFailCustomerCodes (filled by init).
#include "dravomirel.h"
#include "moneyformat.h"

#include <actionqueuecontroller.h>
#include <certificatelayer.h>
#include <config.h>
#include <dialog.h>
#include <inputtextparams.h>
#include <mockfactory.h>
#include <scanbarcodeparams.h>
#include <session.h>
#include <singleton.h>
#include <valutcollection.h>

#include <QSharedPointer>

namespace {

// The action types this file runs through the queue: cash, card, QR and certificate payments share
// the first, and bonus payment uses the second.
const int kPayment = 4;
const int kBonusPayment = 83;

// Answers a dialog of the core through the action queue; used for the QR prompt and for the
// pending input of event 84.
void postAnswer(const control::Action &answer)
{
    Singleton<ActionQueueController>::getInstance()->addAction(answer, true);
}

// What the temporary handler of one payment works on; it lives as long as
// the handler is installed.
struct PaymentState
{
    // These point at locals of evAddPayment and of the run's lambda, and both outlive the
    // handler's Finally, which ends with that lambda.
    mirel::AddPaymentResultRequest *request; // not owned
    QString *pendingInput;                   // not owned
    EInput::Source source;
};

} // namespace

// The request starts as OK. The handler's events and a failed run may downgrade it, and
// resultAnswer sends whatever the run leaves in it, since the request is captured by reference.
void DravoMirel::evAddPayment(const mirel::Event &event)
{
    mirel::EvAddPayment payment;
    event.body().UnpackTo(&payment);
    mirel::AddPaymentResultRequest request;
    request.set_result(mirel::OK);
    runSaleEvent([&] {
        QString pendingInput = QString::fromStdString(payment.input());
        const EInput::Source source = posInputSource(payment.source());
        // The certificate step fails before anything was paid: answered as
        // it stands, with nothing run and nothing mirrored.
        const auto answerAtOnce = [&request](mirel::Result result, bool forCustomer, const std::string &text) {
            request.set_result(result);
            request.set_forcustomer(forCustomer);
            request.set_error(text);
        };

        control::Action action;
        switch (payment.type().type()) {
        case mirel::Check::Payment::CASH:
            action.setActionType(control::EActionType(kPayment));
            // The sum arrives in hundredths, so 12345 is paid as 123.45.
            action.appendArgument(payment.sum() * 0.01, QStringLiteral("amount"));
            action.appendArgument(cashValut().getCode(), QStringLiteral("valCode"));
            break;
        case mirel::Check::Payment::BANKCARD:
        case mirel::Check::Payment::QR:
        case mirel::Check::Payment::QRSCAN:
            action.setActionType(control::EActionType(kPayment));
            action.appendArgument(true, QStringLiteral("full"));
            action.appendArgument(true, QStringLiteral("credit"));
            // Card and QR payments are for the full open amount and always on credit. A positive
            // type code picks the currency; otherwise no currency code is passed.
            if (payment.type().code() > 0)
                action.appendArgument(int(payment.type().code()), QStringLiteral("valCode"));
            break;
        case mirel::Check::Payment::BONUS:
            action.setActionType(control::EActionType(kBonusPayment));
            break;
        case mirel::Check::Payment::GIFTCARD:
            action.setActionType(control::EActionType(kPayment));
            action.appendArgument(true, QStringLiteral("certificate"));
            try {
                // With partial spending allowed, the amount is asked before the action is built;
                // otherwise the certificate pays in full.
                if (Singleton<Config>::getInstance()->getBool(QStringLiteral("Check:allowPartialCertificateSpend"), false))
                    action.appendArgument(getCertificatePaymentSum(source, pendingInput), QStringLiteral("amount"));
                else
                    action.appendArgument(true, QStringLiteral("full"));
            } catch (const CanceledByUser &) {
                answerAtOnce(mirel::CANCELED, true, std::string());
                return;
            } catch (const InactivityTimeout &) {
                // The amount prompt was cancelled on the front-end.
                answerAtOnce(mirel::CANCELED, true, std::string());
                return;
            } catch (const DocumentException &e) {
                // A text for the customer is read in the customer's language.
                answerAtOnce(mirel::ERROR, e.isForCustomer(),
                             e.isForCustomer() ? e.tr().ui().toStdString() : std::string(e.what()));
                return;
            } catch (const BasicException &e) {
                // Any other core exception is answered with its raw text and is not for the
                // customer.
                answerAtOnce(mirel::ERROR, false, e.what());
                return;
            }
            break;
        default:
            break;
        }

        // Shared so that the copy of the handler kept by setEventHandler reaches the same request
        // and pending input as this scope.
        const auto state = QSharedPointer<PaymentState>::create(PaymentState{&request, &pendingInput, source});
        const Finally handler = setEventHandler([this, state](const Event &e) {
            mirel::AddPaymentResultRequest &request = *state->request;
            switch (e.getEventCode()) {
            // The text configured for tender code plus answer code wins over one for the answer
            // code alone, and either wins over the core's message; for tender 3 and answer 05 the
            // keys tried are "3.05", then "05". The result stays OK here, and a failed run turns
            // it into ERROR below because the error is no longer empty.
            case 40: {
                const QString answerCode = e.value(QStringLiteral("answerCode")).toString();
                const QString fullCode = e.value(QStringLiteral("tenderCode")).toString() + QLatin1Char('.') + answerCode;
                QString text = e.value(QStringLiteral("message")).value<tr::Tr>().ui();
                if (paymentFailMessages.contains(fullCode))
                    text = paymentFailMessages.value(fullCode);
                else if (paymentFailMessages.contains(answerCode))
                    text = paymentFailMessages.value(answerCode);
                request.set_error(text.toStdString());
                request.set_forcustomer(paymentFailCustomerCodes.contains(fullCode)
                                        || paymentFailCustomerCodes.contains(answerCode));
                return true;
            }
            // These set the error outright, with the core's own text and customer flag.
            case 46:
            case 60:
                request.set_result(mirel::ERROR);
                request.set_error(e.value(QStringLiteral("text")).value<tr::Tr>().ui().toStdString());
                request.set_forcustomer(e.value(QStringLiteral("forCustomer")).toBool());
                return true;
            case 58:
                updateCheck();
                return true;
            case 81: {
                const ScanBarcodeParams params = e.value(QStringLiteral("params")).value<ScanBarcodeParams>();
                mirel::GetPaymentQrRequest prompt;
                prompt.set_title(params.title.ui().toStdString());
                prompt.set_message(params.text.ui().toStdString());
                mirel::GetPaymentQrReply reply;
                // The request carries no call id: a close of the prompt can
                // only withdraw the call here. Once the core has closed it,
                // nobody waits for an answer any more, and the empty reply
                // says nothing of the payment, which the run and the core's
                // events tell.
                if (!showDialog(
                        e.value(QStringLiteral("dialogId")).toInt(),
                        [&](auto *withdrawal) { api->getPaymentQr(prompt, reply, withdrawal); }, false))
                    return true;
                // A declined QR prompt cancels only if no event has already set a result. The
                // input, even an empty one, is still answered to the core's dialog.
                if (!reply.result() && request.result() == mirel::OK)
                    request.set_result(mirel::CANCELED);
                control::Action answer(control::DIALOG_ANSWER);
                answer.appendArgument(QString::fromStdString(reply.input()), QStringLiteral("data"));
                postAnswer(answer);
                return true;
            }
            case 84: {
                // The payment event's input is given once. An empty one cancels the payment but is
                // still answered, and clearing it means a second ask gets an empty answer and
                // cancels too.
                if (state->pendingInput->isEmpty())
                    request.set_result(mirel::CANCELED);
                control::Action answer(control::DIALOG_ANSWER);
                answer.appendArgument(*state->pendingInput, QStringLiteral("data"));
                answer.appendArgument(int(state->source), QStringLiteral("source"));
                postAnswer(answer);
                state->pendingInput->clear();
                return true;
            }
            case 203:
                request.set_result(mirel::ERROR);
                // Marks the error cause as ERROR_EGAISUTM next to the core's text.
                request.set_errorcause(mirel::ERROR_EGAISUTM);
                request.set_error(trd(e.value(QStringLiteral("text")), false).toStdString());
                return true;
            default:
                return false;
            }
        });

        const bool ok = Singleton<ActionQueueController>::getInstance()->exec(action);
        // A failed run with no verdict yet becomes CANCELED when no event left a text, and ERROR
        // when one did.
        if (!ok && request.result() == mirel::OK)
            request.set_result(request.error().empty() ? mirel::CANCELED : mirel::ERROR);
        // The check is refreshed whether or not the payment went through.
        updateCheck();
    }, false, resultAnswer(request, &DravoMirelApi::addPaymentResult));
}

// Loops until a valid amount is entered. The amount is capped by the document's open amount in the
// certificate currency and by the certificate's balance. An unusable certificate throws
// DocumentException for the customer; an unavailable layer throws one that is not for the
// customer.
double DravoMirel::getCertificatePaymentSum(EInput::Source source, const QString &number)
{
    CertificateLayer *layer = Singleton<CertificateLayer>::getInstance();
    if (!layer->isAvailable())
        throw DocumentException(layer->getErrorText(), false);

    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    const int code = Singleton<ValutCollection>::getInstance()->getCertificateValut().getCode();
    double limit = document->getOpenAmount(code);
    for (;;) {
        // The certificate is built again on every pass, so its checks and balance are read afresh
        // after each wrong entry.
        const Certificate certificate(source, number, document->getType() == 1);
        if (!layer->checkExists(certificate) || !layer->checkNotBlocked(certificate))
            throw DocumentException(layer->getErrorText(), true);
        if (!certificate.canBeSpent()) {
            throw DocumentException(tr::Tr(QStringLiteral("inputCertificateCantSpend"), QStringLiteral("Статус сертификата: '%1'"))
                                        .arg(certificate.getStatusText()),
                                    true);
        }
        const tr::Tr nothingToPay(QStringLiteral("inputCertificateBalanceIsNull"), QStringLiteral("Нет средств для оплаты"));
        if (certificate.getBalance() < 0.005)
            throw DocumentException(nothingToPay, true);
        // The limit only shrinks from one pass to the next.
        limit = qMin(limit, certificate.getBalance());
        // Amounts are entered in hundredths: a limit below one could never
        // be met, and the prompt would ask for ever.
        const qint64 limitHundredths = qRound64(limit * 100);
        if (limitHundredths < 1)
            throw DocumentException(nothingToPay, true);

        InputTextParams params(tr::Tr(QStringLiteral("inputCertificateSumTitle"), QStringLiteral("Ввод суммы оплаты сертификатом")),
                               tr::Tr(QStringLiteral("inputCertificateSumAllow"),
                                      QStringLiteral("Баланс сертификата: %1\nДоступно для списания: %2"))
                                   .arg(formatMoneyItem(certificate.getBalance()))
                                   .arg(formatMoneyItem(limit)));
        // The initial text must pass the pattern: plain digits, two decimals.
        params.pattern = QStringLiteral("\\d{1,9}(\\.\\d{0,2})?");
        // The initial text is the limit in whole hundredths: a limit of 123.456 gives 12346 and
        // the text "123.46".
        params.initialText = QString::number(limitHundredths / 100.0, 'f', 2);
        params.inputRequest = true;
        params.sourceMask = EInput::KEYBOARD;
        params.flags[2] = true;
        params.numbers[1] = 11;

        core::BasicDialog::Result result = MockFactory<Dialog>::creator()->inputText(params);
        if (result.canceled())
            throw CanceledByUser(tr::Tr());
        bool ok = false;
        const double amount = result.getData().toString().toDouble(&ok);
        // An entry that does not parse counts as zero and is refused like one out of range. With a
        // limit of 50.00 (5000), 50.00 passes and 50.01 (5001) is refused with an error, after
        // which the prompt is shown again.
        const qint64 hundredths = ok ? qRound64(amount * 100) : 0;
        if (hundredths < 1 || hundredths > limitHundredths) {
            const tr::Tr error(QStringLiteral("inputCertificateSumError"), QStringLiteral("Введена некорректная сумма\nПовторите ввод"));
            result.dispatchEvent(error);
            MockFactory<Dialog>::creator()->showError(error, true);
            continue;
        }
        // Returns the rounded hundredths rather than the typed text, so the amount matches what
        // was checked.
        return hundredths / 100.0;
    }
}
