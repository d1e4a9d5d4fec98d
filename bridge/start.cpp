// The start handshake: EvInit, the POS ready report (see handleEvent) and
// the unfinished receipt of an earlier run. Owns restoredCheckPending and
// the connections of the notification feed to the front-end.
#include "dravomirel.h"

#include "dravonotifier.h"

#include <actionqueuecontroller.h>
#include <certificatelayer.h>
#include <contextmanager.h>
#include <dialog.h>
#include <loyaltysystemlayer.h>
#include <mockfactory.h>
#include <services.h>
#include <session.h>
#include <singleton.h>
#include <uncloseddocumentlogic.h>

#include "misc.pb.h"

// Does nothing unless waitingPosReady is set. Otherwise it connects the notifications, sends the
// current ones and queues START_POS.
void DravoMirel::evInit(const mirel::Event &)
{
    if (!waitingPosReady)
        return;
    // Each change sends the whole list again as one request, with every message titled
    // "Предупреждение". An empty list sends a request with no messages.
    connect(notifier, &DravoNotifier::messagesChanged, this, [this](const QStringList &messages) {
        mirel::SetNotificationRequest request;
        for (const QString &text : messages) {
            mirel::SetNotificationRequest::Message *message = request.add_messages();
            message->set_title(QStringLiteral("Предупреждение").toStdString());
            message->set_text(text.toStdString());
        }
        api->setNotification(request);
    });
    // This is called after the connection so that the messages already held reach the front-end
    // through it.
    notifier->send();
    Singleton<ActionQueueController>::getInstance()->addAction(control::Action(control::START_POS), true);
}

void DravoMirel::demoMode(bool enable)
{
    mirel::DemoModeRequest request;
    request.set_enable(enable);
    api->demoMode(request);
}
// Goes on when the stored receipt was restored or the session's document was already open.
// Otherwise the front-end is told nothing.
void DravoMirel::restoreCheck()
{
    const QSharedPointer<UnclosedDocumentLogic> unclosed = MockFactory<UnclosedDocumentLogic>::creator();
    Session *session = Singleton<Session>::getInstance();
    const QSharedPointer<AbstractDocument> before = session->getDocument();
    if (!unclosed->restore(true) && !(before && before->isOpen()))
        return;

    const QSharedPointer<AbstractDocument> document = session->getDocument();
    // A document marked to drop is replaced by a new one and never reported to the front-end.
    if (document->isDropOnRestore()) {
        Singleton<DocumentFacade>::getInstance()->newDocument();
        return;
    }
    // completeRestoring reads this flag to finish the restoring once.
    restoredCheckPending = true;
    const int status = document->getStatus();
    mirel::CheckRestoredRequest request;
    // Document type 25 sets return mode. Statuses 2 and 3, the ones setCheckContext maps to
    // contexts, set in-payment.
    request.set_returnmode(document->getType() == 25);
    request.set_inpayment(status == 2 || status == 3);
    api->checkRestored(request);
    // The receipt is sent right after the checkRestored call.
    updateCheck();
}

void DravoMirel::setCheckContext()
{
    // Status 2 enters context 7 and status 3 enters context 8, the one evRemoveItem checks as
    // kSecondPaymentContext. Any other status leaves the contexts unchanged.
    const QMap<int, EContext::Code> contextOfStatus = {{2, EContext::Code(7)}, {3, EContext::Code(8)}};
    const int status = Singleton<Session>::getInstance()->getDocument()->getStatus();
    if (!contextOfStatus.contains(status))
        return;
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    const EContext::Code menu = EContext::Code(4);
    // An active context 4 is left first and entered again afterwards, so it stays on top of the
    // context entered beneath it.
    const bool menuLeft = contexts->isActive(menu);
    if (menuLeft)
        contexts->leaveContext();
    contexts->changeContext(contextOfStatus.value(status), false);
    if (menuLeft)
        contexts->changeContext(menu, true);
}

void DravoMirel::completeRestoring()
{
    if (!restoredCheckPending)
        return;
    // The flag is cleared before the work, so a second call does nothing even if the restoring
    // below throws.
    restoredCheckPending = false;
    Session *session = Singleton<Session>::getInstance();
    const QSharedPointer<AbstractDocument> document = session->getDocument();
    session->restoreDocument(document);
    Singleton<LoyaltySystemLayer>::getInstance()->restoreCards();
    Singleton<CertificateLayer>::getInstance()->restoreCertificates(document);
    MockFactory<Dialog>::creator()->showInfo(
        tr::Tr(QStringLiteral("unclosedDocumentRestored"), QStringLiteral("Восстановлен незавершенный чек")), false);
}
