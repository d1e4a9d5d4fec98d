// The attendant's cash: the drawer's balance, cash in and out, and whether a
// receipt may be opened now. Owns no member state.
#include "dravomirel.h"

#include <basicexception.h>
#include <cashdrawer.h>
#include <config.h>
#include <currenttime.h>
#include <frcollection.h>
#include <mockfactory.h>
#include <moneydocumentlogic.h>
#include <services.h>
#include <session.h>
#include <shiftdurationcontroller.h>
#include <singleton.h>
#include <valut.h>

#include "wirevalues.h"

#include "misc.pb.h"

#include <QWeakPointer>

namespace {

// Both action types serve only to pick the kind of money document for newMoneyDocument: kCashIn
// for a deposit, kCashOut when operation.out() is set. Neither is executed through the action
// queue here.
const int kCashIn = 70;
const int kCashOut = 72;

} // namespace

// The completion lambda always sends the answer. The sum is -1 when the balance could not be read:
// either getBalance threw a ValutException, or runSaleEvent reported a failure.
void DravoMirel::evGetCashBalance(const mirel::Event &)
{
    mirel::GetCashBalanceResultRequest request;
    runSaleEvent(
        [&] {
            try {
                const QVariant balance = MockFactory<CashDrawer>::creator()->getBalance(cashValut().getCode());
                request.set_sum(wire::toHundredths(balance.toDouble()));
            } catch (const ValutException &) {
                request.set_sum(-1);
            }
        },
        false,
        [&](const EvResult *failure) {
            // A reported failure overrides any sum the run already set.
            if (failure)
                request.set_sum(-1);
            api->getCashBalanceResult(request);
        });
}

// The sum arrives in hundredths and is scaled by 0.01 both for the log and for addMoney. For
// example, sum 15050 is logged as "150.50" and added as 150.5.
void DravoMirel::evMoneyOperation(const mirel::Event &event)
{
    mirel::EvMoneyOperation operation;
    event.body().UnpackTo(&operation);
    logger->info(QStringLiteral("Операция %1 на сумму %2")
                     .arg(operation.out() ? QStringLiteral("выема") : QStringLiteral("внесения"))
                     .arg(QString::number(operation.sum() * 0.01, 'f', 2)));

    mirel::MoneyOperationResultRequest request;
    // CANCELED is the default answer. It stays when newMoneyDocument refuses or when addMoney
    // returns false, because those paths return without touching the result.
    request.set_result(mirel::CANCELED);
    runSaleEvent(
        [&] {
            DocumentFacade *facade = Singleton<DocumentFacade>::getInstance();
            Session *session = Singleton<Session>::getInstance();
            const QSharedPointer<MoneyDocumentLogic> logic = MockFactory<MoneyDocumentLogic>::creator();
            if (!logic->newMoneyDocument(control::Action(operation.out() ? kCashOut : kCashIn)))
                return;

            // However the operation ends, the money document does not stay
            // the current one: closed or dropped, a new document follows.
            const QWeakPointer<AbstractDocument> moneyDocument = session->getDocument();
            // The guard compares the session's current document with the money document through
            // the weak pointer. If closeDocument already moved the session on, nothing happens. If
            // the money document is still current (early return or exception), newDocument drops
            // it.
            const Finally leave([session, facade, moneyDocument] {
                const QSharedPointer<AbstractDocument> current = session->getDocument();
                if (current && current == moneyDocument.toStrongRef())
                    facade->newDocument();
            });

            // The shift limit is checked after the money document exists, so on an exceeded shift
            // the guard still drops that document.
            const ShiftDurationStatus status = Singleton<ShiftDurationController>::getInstance()->check(
                MockFactory<CurrentTime>::creator()->currentDateTime());
            if (status.isExceeded()) {
                request.set_result(mirel::ERROR);
                request.set_error(tr::Tr(status).ru().toStdString());
                return;
            }

            try {
                // Example: 15050 hundredths becomes 150.5 here. A ValutException's translated text
                // becomes the error, while a false return leaves CANCELED.
                if (!logic->addMoney(cashValut().getCode(), operation.sum() * 0.01))
                    return;
            } catch (const ValutException &e) {
                request.set_result(mirel::ERROR);
                request.set_error(e.tr().ui().toStdString());
                return;
            }
            // The document closed is whatever the session holds now, which is the money document
            // just filled.
            facade->closeDocument(session->getDocument(), true, true, false);
            request.set_result(mirel::OK);
        },
        false, [&](const EvResult *) { api->moneyOperationResult(request); });
}

void DravoMirel::evCanOpenCheck(const mirel::Event &)
{
    mirel::CanOpenCheckResultRequest request;
    request.set_result(mirel::OK);
    runSaleEvent(
        [&] {
            // When this setting is true, the answer is OK without asking the registers.
            if (Singleton<Config>::getInstance()->getBool(QStringLiteral("Misc:openShiftInFrOnOpenCheck"), false))
                return;
            tr::Tr text;
            try {
                FRCollection *registers = Singleton<FRCollection>::getInstance();
                // Only a fiscal register with a closed shift blocks the receipt. A DriverException
                // from either query supplies its own text instead.
                if (registers->isFiscal() && !registers->isShiftOpen())
                    text = tr::Tr(QStringLiteral("mainMenuShiftNotOpen"), QStringLiteral("Смена не открыта"));
            } catch (const DriverException &e) {
                text = e.tr();
            }
            // An empty text means nothing blocks opening a receipt.
            if (!text.isEmpty()) {
                request.set_result(mirel::ERROR);
                request.set_error(text.ui().toStdString());
            }
        },
        false,
        [&](const EvResult *failure) {
            // A reported failure replaces the OK with its own result code and error text.
            if (failure) {
                request.set_result(mirel::Result(failure->result));
                request.set_error(failure->error.toStdString());
            }
            api->canOpenCheckResult(request);
        });
}
