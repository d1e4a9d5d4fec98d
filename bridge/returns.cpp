// Returns by sale receipt: starting one (the core asks for the sale receipt
// through its own dialogs), choosing what goes back, and confirming it.
// Owns no state; each handler answers through runSaleEvent().
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <backbysalelogic.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

namespace {

const EContext::Code kFormingContext = EContext::FORMING;
const EContext::Code kReturnContext = EContext::Code(BackBySaleLogic::kReturnContext);

const int kReturnBySale = 7;
const int kSubtotal = 126;
// The scanner, as the core numbers input sources.
const int kScannerSource = 2;
// The core's message dialog, and its type of an error message.
const int kMessageDialog = 77;
const int kErrorMessage = 1;

bool run(const control::Action &action)
{
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

control::Action positionAction(int type, qint32 position)
{
    control::Action action(type);
    action.appendArgument(position, QStringLiteral("position"));
    return action;
}

// The `answer` of runSaleEvent for the return's result requests, which
// carry a result and an error text only.
template <typename Request>
std::function<void(const DravoMirel::EvResult *failure)> returnAnswer(DravoMirelApi *client, Request &request,
                                                                      void (DravoMirelApi::*send)(const Request &))
{
    return [client, &request, send](const DravoMirel::EvResult *failure) {
        if (failure) {
            request.set_result(mirel::Result(failure->result));
            request.set_error(failure->error.toStdString());
        }
        (client->*send)(request);
    };
}

} // namespace

void DravoMirel::evReturn(const mirel::Event &event)
{
    mirel::EvReturn ret;
    event.body().UnpackTo(&ret);
    mirel::ReturnResultRequest request;
    request.set_result(mirel::OK);

    runSaleEvent(
        [&] {
            ContextManager *contexts = Singleton<ContextManager>::getInstance();
            // The return starts from beneath whatever the core was in.
            const EContext::Code left = contexts->currentContext();
            contexts->leaveContext();
            try {
                MockFactory<BackBySaleLogic>::creator()->backBySale(control::Action(kReturnBySale));
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Возврат по чеку продажи отменен"));
            } catch (...) {
                // The return logic failed outright and started nothing: the
                // core goes on in the context it was in.
                if (left != EContext::NONE)
                    contexts->changeContext(left, true);
                throw;
            }

            const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
            const bool started = contexts->isActive(kReturnContext) || (document && document->isOpen());
            if (started && contexts->isActive(kFormingContext))
                run(control::Action(kSubtotal));
            request.set_selectitems(contexts->isActive(kReturnContext));
            request.set_result(started ? mirel::OK : mirel::CANCELED);
            if (started)
                updateCheck();
            else
                pushMenu();
        },
        false, returnAnswer(api, request, &DravoMirelApi::returnResult));
}

void DravoMirel::evReturnSelect(const mirel::Event &event)
{
    mirel::EvReturnSelect select;
    event.body().UnpackTo(&select);
    mirel::ReturnSelectResultRequest request;
    request.set_result(mirel::OK);

    runSaleEvent(
        [&] {
            // The core tells why it refuses a selection in an error message
            // of its own; the message is still shown as it comes.
            QString refusal;
            const Finally handler = setEventHandler([this, &refusal](const Event &e) {
                if (e.getEventCode() == kMessageDialog && e.value(QStringLiteral("type")).toInt() == kErrorMessage)
                    refusal = trd(e.value(QStringLiteral("message")), e.value(QStringLiteral("customer")).toBool());
                return false;
            });

            bool done = true;
            try {
                switch (select.type()) {
                case mirel::EvReturnSelect::ALL: done = run(control::Action(151)); break;
                case mirel::EvReturnSelect::RESET: done = run(control::Action(124)); break;
                case mirel::EvReturnSelect::INPUT: {
                    control::Action action(163);
                    action.appendArgument(QString::fromStdString(select.input()), QStringLiteral("data"));
                    action.appendArgument(QString::fromStdString(select.rawdata()), QStringLiteral("rawdata"));
                    action.appendArgument(kScannerSource, QStringLiteral("source"));
                    done = run(action);
                    break;
                }
                case mirel::EvReturnSelect::QUANTITY: done = run(positionAction(95, select.id())); break;
                case mirel::EvReturnSelect::CLEAR: done = run(positionAction(125, select.id())); break;
                default: break;
                }
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Выбор товаров для возврата отменен"));
                request.set_result(mirel::CANCELED);
                return;
            }
            if (!done) {
                request.set_result(mirel::ERROR);
                request.set_error(refusal.toStdString());
            }
        },
        true, returnAnswer(api, request, &DravoMirelApi::returnSelectResult));
}

void DravoMirel::evReturnSelected(const mirel::Event &event)
{
    mirel::EvReturnSelected selected;
    event.body().UnpackTo(&selected);
    mirel::ReturnSelectedResultRequest request;
    request.set_result(mirel::OK);

    runSaleEvent(
        [&] {
            try {
                const bool confirmed = run(control::Action(kReturnBySale));
                if (confirmed)
                    run(control::Action(kSubtotal));
                request.set_result(confirmed ? mirel::OK : mirel::CANCELED);
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Подтверждение возврата отменено"));
                request.set_result(mirel::CANCELED);
            }
        },
        true, returnAnswer(api, request, &DravoMirelApi::returnSelectedResult));
}
