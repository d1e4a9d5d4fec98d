// Routing of both sides' events: front-end events by type name
// (eventHandlers), POS events through the stack of temporary handlers
// (posEventHandlers), then to the prompts or by event code. Owns
// posEventHandlers, lastHandlerId and waitingPosReady.
#include "dravomirel.h"

#include <dialog.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

#include "misc.pb.h"

namespace {
// The prefix removed from the body's type URL; what remains is the name looked up in
// eventHandlers, so a URL ending in "mirel.EvAddItem" is looked up as "EvAddItem", and a URL
// without the prefix is looked up whole.
const QString kTypeUrlPrefix = QStringLiteral("type.googleapis.com/mirel.");
}

void DravoMirel::onApiEvent(const mirel::Event &event)
{
    QString type = QString::fromStdString(event.body().type_url());
    type.remove(kTypeUrlPrefix, Qt::CaseSensitive);
    const auto handler = eventHandlers.constFind(type);
    // An event type with no registered handler is logged and dropped, and nothing is sent back to
    // the front-end from here.
    if (handler == eventHandlers.constEnd()) {
        logger->warn(QStringLiteral("Не найден обработчик события: %1").arg(type));
        return;
    }
    (*handler)(event);
}

Finally DravoMirel::setEventHandler(const PosEventHandler &handler)
{
    // Ids only grow, so a handler installed later always has a larger key than the ones before it,
    // and handleEvent's reverse walk offers it first. The guard removes by id, so guards may go in
    // any order.
    const int id = ++lastHandlerId;
    posEventHandlers.insert(id, handler);
    return Finally([this, id] { posEventHandlers.remove(id); });
}

void DravoMirel::handleEvent(const Event &event)
{
    // Handlers installed or removed while the event is offered (inside the
    // nested loop of a dialog call) must not disturb this walk.
    const QMap<int, PosEventHandler> snapshot = posEventHandlers;
    // Walks from the largest id down, newest handler first; the first handler that returns true
    // consumes the event, and neither handleDialog nor the code switch sees it.
    for (auto it = snapshot.cend(); it != snapshot.cbegin();) {
        --it;
        if (it.value()(event))
            return;
    }

    // Any event that carries "dialogId" is one of the core's dialogs and goes only to
    // handleDialog, whatever its code.
    if (event.contains(QStringLiteral("dialogId"))) {
        handleDialog(event);
        return;
    }

    switch (event.getEventCode()) {
    case 29: {
        const auto position = event.value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>();
        const QSharedPointer<Tmc> tmc = position ? position->getTmc() : QSharedPointer<Tmc>();
        // A missing position, or a position without goods, prompts for nothing.
        if (!tmc)
            break;
        // Option 32 is tested first, so goods with both options set get only the quantity prompt.
        if (tmc->isSetQuantityOption(32))
            quantityRequired(position);
        else if (tmc->isSetQuantityOption(64))
            weightRequired(position);
        break;
    }
    case 45:
        updateCheck();
        break;
    case 66:
        MockFactory<Dialog>::creator()->showNotice(event.value(QStringLiteral("text")).value<tr::Tr>(), false);
        break;
    case 71:
    case 111:
        setProgress(event.value(QStringLiteral("message")).value<tr::Tr>(), 0);
        break;
    case 91:
    case 92:
    case 140:
    case 141:
        shutdown(EActivityListener::Event(event.getEventCode()));
        break;
    case 95: {
        // waitingPosReady is cleared before any further step, so only the first code-95 event
        // while it is set runs the handshake, and later ones fall through.
        if (!waitingPosReady)
            break;
        waitingPosReady = false;
        // restoreCheck runs before the front-end is told that init is complete, and
        // restoredCheckPending is read only afterwards, as restoreCheck left it.
        restoreCheck();
        Session *session = Singleton<Session>::getInstance();
        mirel::SetPosInfoRequest info;
        info.set_cashcode(session->getCashCode().toStdString());
        info.set_posversion(session->getVersionInfo().text(4).toStdString());
        api->setPosInfo(info);
        api->initComplete();
        if (restoredCheckPending)
            setCheckContext();
        // The demo-mode request is sent only when session state 2 is set; otherwise no demo
        // request goes out at all.
        if (session->getState(2)) {
            mirel::DemoModeRequest demo;
            demo.set_enable(true);
            api->demoMode(demo);
        }
        break;
    }
    case 200:
        manualQuantityRequired(event.value(QStringLiteral("barcode")).toString(),
                               EInput::Source(event.value(QStringLiteral("source")).toInt()));
        break;
    default:
        break;
    }
}
