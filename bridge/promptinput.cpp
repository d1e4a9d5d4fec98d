// The core's entry dialogs on the front-end: text, card and code input, and
// the access test by password.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <singleton.h>

void DravoMirel::accessTest(const Event &event)
{
    const bool customer = event.value(QStringLiteral("customer")).toBool();
    mirel::TextInputRequest request;
    request.set_forcustomer(customer);
    request.set_title(trd(event.value(QStringLiteral("title")).value<tr::Tr>(), customer).toStdString());
    request.set_text(trd(event.value(QStringLiteral("message")), customer).toStdString());
    request.set_hideinput(true);
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    mirel::TextInputReply reply;
    api->textInput(request, reply);

    // The entry is a password: it goes to the core only, never to a log.
    control::Action answer(control::DIALOG_ANSWER);
    answer.appendArgument(reply.input().empty() ? QVariant() : QVariant(QString::fromStdString(reply.input())),
                          QStringLiteral("data"));
    answer.appendArgument(int(posInputSource(reply.source())), QStringLiteral("source"));
    Singleton<ActionQueueController>::getInstance()->addAction(answer, true);
}
