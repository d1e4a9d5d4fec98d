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

const EContext::Code kMenuContext = EContext::MAIN_MENU;
const EContext::Code kFormingContext = EContext::FORMING;
const EContext::Code kReturnContext = EContext::Code(BackBySaleLogic::kReturnContext);

const int kReturnBySale = 7;
const int kSubtotal = 126;
// The scanner, as the core numbers input sources.
const int kScannerSource = 2;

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
            // Only the attendant's menu makes way for the return, and only
            // it comes back when no return was started.
            const bool menuLeft = contexts->currentContext() == kMenuContext;
            if (menuLeft)
                contexts->leaveContext();
            try {
                MockFactory<BackBySaleLogic>::creator()->backBySale(control::Action(kReturnBySale));
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Возврат по чеку продажи отменен"));
            }

            const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
            const bool started = contexts->isActive(kReturnContext) || (document && document->isOpen());
            if (started && contexts->isActive(kFormingContext))
                run(control::Action(kSubtotal));
            request.set_selectitems(contexts->isActive(kReturnContext));
            request.set_result(started ? mirel::OK : mirel::CANCELED);
            if (started)
                updateCheck();
            else if (menuLeft && !contexts->isActive(kMenuContext))
                contexts->changeContext(kMenuContext, true);
        },
        false,
        [&](bool failed) {
            if (failed)
                request.set_result(mirel::ERROR);
            api->returnResult(request);
        });
}

void DravoMirel::evReturnSelect(const mirel::Event &event)
{
    mirel::EvReturnSelect select;
    event.body().UnpackTo(&select);
    mirel::ReturnSelectResultRequest request;
    request.set_result(mirel::OK);

    runSaleEvent(
        [&] {
            bool done = true;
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
            // A refused selection is told as such; the core's own dialogs
            // have said why.
            request.set_result(done ? mirel::OK : mirel::ERROR);
        },
        true,
        [&](bool failed) {
            if (failed)
                request.set_result(mirel::ERROR);
            api->returnSelectResult(request);
        });
}

void DravoMirel::evReturnSelected(const mirel::Event &event)
{
    mirel::EvReturnSelected selected;
    event.body().UnpackTo(&selected);
    mirel::ReturnSelectedResultRequest request;
    request.set_result(mirel::OK);

    runSaleEvent(
        [&] {
            const bool confirmed = run(control::Action(kReturnBySale));
            if (confirmed)
                run(control::Action(kSubtotal));
            request.set_result(confirmed ? mirel::OK : mirel::CANCELED);
        },
        true,
        [&](bool failed) {
            if (failed)
                request.set_result(mirel::ERROR);
            api->returnSelectedResult(request);
        });
}
