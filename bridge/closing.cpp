// Closing the receipt: the front-end's close event with the face event that
// it may carry, and the barcode of the closed receipt. Reads frNumber
// (written by the close hook in core.cpp); owns the last face-event
// document.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <contextmanager.h>
#include <documentlogic.h>
#include <fiscalinfo.h>
#include <frcollection.h>
#include <gadgetserialize.h>
#include <mockfactory.h>
#include <session.h>
#include <simpleformatter.h>
#include <singleton.h>

#include <QWeakPointer>

namespace {

const int kClose = 137;
const int kBackToForming = 149;
const int kFaceEvent = 185;
const EContext::Code kPayment = EContext::Code(7);

// The document whose face event was dispatched last. Held weakly: a later
// document made at the same address is a different document.
QWeakPointer<AbstractDocument> g_lastFaceDocument;

bool exec(int type)
{
    return Singleton<ActionQueueController>::getInstance()->exec(control::Action(type));
}

// The barcode of a receipt closed in the register `frNumber`, from the
// register's fiscal data by the front-end's mask; empty without a register
// or a mask. Throws what the formatter throws for a mask it cannot fill.
QString receiptBarcode(int frNumber, const QString &mask, const QSharedPointer<AbstractDocument> &document)
{
    const FiscalRegister *fr = Singleton<FRCollection>::getInstance()->getFr(frNumber);
    if (!fr || mask.isEmpty())
        return QString();
    const FiscalInfo info = fr->getFiscalInfo(0, 0);
    QMap<QString, QMap<QString, QVariant>> values;
    values.insert(QString::fromLatin1(FiscalInfo::staticMetaObject.className()).toLower(),
                  gadgetserialize::g2v<FiscalInfo>(info, true, QStringList()).toMap());
    return MockFactory<SimpleFormatter>::creator()->formatText(mask, {document.data()}, 0, values);
}

} // namespace

void DravoMirel::evClose(const mirel::Event &event)
{
    mirel::EvClose close;
    event.body().UnpackTo(&close);
    mirel::CloseResultRequest request;
    request.set_result(mirel::OK);

    // The answer may go from inside the close (event 203); never twice.
    bool pending = true;
    const auto send = [&] {
        if (pending) {
            pending = false;
            api->closeResult(request);
        }
    };
    QSharedPointer<AbstractDocument> document;
    // Set once the close has been answered as a close: a failure after that
    // changes the answer no more.
    bool closed = false;
    // The receipt kind is read before the second run, or for a receipt that
    // the register closed in the first.
    bool kindRead = false;
    const auto readReceiptKind = [&] {
        kindRead = true;
        if (document && document->getReceiptKind() == 1)
            request.set_receipt(mirel::CloseResultRequest::EMAIL);
    };

    runSaleEvent(
        [&] {
            Session *session = Singleton<Session>::getInstance();
            for (const mirel::EvClose::Event &entry : close.events()) {
                if (entry.name() != "findFaceEvent")
                    continue;
                const QSharedPointer<AbstractDocument> current = session->getDocument();
                if (g_lastFaceDocument.toStrongRef() == current)
                    continue;
                g_lastFaceDocument = current;
                Event face(kFaceEvent);
                face.addArgument(QStringLiteral("id"), QString::fromStdString(entry.value()));
                Singleton<ActivityNotifier>::getInstance()->dispatch(face);
            }

            const Finally handler = setEventHandler([this, &request, &send](const Event &e) {
                switch (e.getEventCode()) {
                case 41:
                case 43:
                    request.set_result(mirel::ERROR);
                    request.set_error("checkCloseError");
                    return true;
                case 184:
                    request.set_receipt(mirel::CloseResultRequest::EMAIL);
                    return true;
                case 203:
                    request.set_result(mirel::ERROR);
                    request.set_errorcause(mirel::ERROR_EGAISUTM);
                    request.set_error(trd(e.value(QStringLiteral("text")), false).toStdString());
                    send();
                    return true;
                default:
                    return false;
                }
            });

            // The barcode and the id are this receipt's: the core may start
            // the next document inside the close, and only this close's hook
            // may name the register.
            document = session->getDocument();
            frNumber = -1;
            // What follows a close, also one that the register completed
            // while the run failed or threw afterwards. Runs once: a failure
            // inside it (back to forming) is not followed by it again.
            const auto completeClose = [&](bool runFailed) {
                closed = true;
                if (runFailed) {
                    // The failure came after the register had closed the
                    // receipt: it no longer says anything about the receipt,
                    // and the front-end must not take it for an open one.
                    request.set_result(mirel::OK);
                    request.clear_error();
                    request.set_errorcause(mirel::ERROR_UNDEFINED);
                    if (!kindRead)
                        readReceiptKind();
                }
                request.set_checkid(document ? document->getId().toStdString() : std::string());
                try {
                    request.set_barcode(
                        receiptBarcode(frNumber, QString::fromStdString(close.barcodemask()), document).toStdString());
                } catch (const std::exception &e) {
                    logger->error(QStringLiteral("Штрих-код чека не построен: %1").arg(QString::fromUtf8(e.what())));
                }
                // Back to forming takes a receipt that is still open back to
                // payment; a closed one must never go there.
                const QSharedPointer<AbstractDocument> current = session->getDocument();
                if (!runFailed || !current || !current->isOpen())
                    exec(kBackToForming);
            };

            try {
                ContextManager *contexts = Singleton<ContextManager>::getInstance();
                if (contexts->isActive(kPayment) && !exec(kClose)) {
                    if (frNumber != -1)
                        completeClose(true);
                    else
                        request.set_result(mirel::CANCELED);
                    return;
                }
                readReceiptKind();

                if (!exec(kClose)) {
                    if (frNumber != -1) {
                        completeClose(true);
                        return;
                    }
                    if (MockFactory<DocumentLogic>::creator()->isBackToPaymentNeeded(false))
                        contexts->changeContext(kPayment, false);
                    request.set_result(mirel::CANCELED);
                    return;
                }
                completeClose(false);
            } catch (...) {
                // The register closed the receipt before the failure: the
                // close goes on as after a run that failed there, and the
                // failure then goes on to the log. Completing the close may
                // fail as well, and only the last failure goes on: this one,
                // with the receipt's story in it, is logged first.
                if (!closed && frNumber != -1) {
                    QString failure = QStringLiteral("неизвестная ошибка");
                    try {
                        throw;
                    } catch (const std::exception &e) {
                        failure = exceptionText(e, false);
                    } catch (...) {
                    }
                    logger->error(QStringLiteral("Ошибка закрытия чека после его закрытия в ФР: %1").arg(failure));
                    completeClose(true);
                }
                throw;
            }
        },
        false,
        [&](const EvResult *failure) {
            // Once answered as a close, the answer stands.
            if (failure && !closed)
                failure->copyTo(request);
            send();
        });
}
