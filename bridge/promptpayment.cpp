// The core's dialogs around payment: text views, the payment QR code and
// the dialog close, the bonus payment and the client identification.
// Owns the record of the payment QR codes on the front-end.
#include "dravomirel.h"
#include "wirevalues.h"

#include <actionqueuecontroller.h>
#include <documentcardrecord.h>
#include <session.h>
#include <singleton.h>

#include <QHash>

#include <cmath>

namespace {

// The payment QR codes shown, by dialog id: whether the core has closed
// the dialog meanwhile.
QHash<int, bool> g_paymentQrClosed;

void postAnswer(const control::Action &answer)
{
    Singleton<ActionQueueController>::getInstance()->addAction(answer, true);
}

control::Action answerWith(int type, const QVariant &data)
{
    control::Action answer(type);
    answer.appendArgument(data, QStringLiteral("data"));
    return answer;
}

int dialogId(const Event &event)
{
    return event.value(QStringLiteral("dialogId")).toInt();
}

} // namespace

void DravoMirel::textView(const Event &event)
{
    mirel::TextRequest request;
    request.set_showcancel(true);
    request.set_showok(false);
    request.set_callid(dialogId(event));
    if (event.getEventCode() == 118) {
        request.set_title(QStringLiteral("ИНФОРМАЦИЯ О ПРОГРАММЕ").toStdString());
        request.set_text(Singleton<Session>::getInstance()->getProgramInfo().ui().toStdString());
    } else {
        request.set_title(event.value(QStringLiteral("title")).value<tr::Tr>().ui().toStdString());
        if (event.contains(QStringLiteral("text")))
            request.set_text(event.value(QStringLiteral("text")).value<tr::Tr>().ui().toStdString());
        else
            request.set_text(event.value(QStringLiteral("lines")).toStringList().join(QString()).toStdString());
    }
    mirel::TextReply reply;
    api->text(request, reply);
    postAnswer(control::Action(control::DIALOG_ACKNOWLEDGE));
}

void DravoMirel::showPaymentQr(const Event &event)
{
    const int id = dialogId(event);
    mirel::ShowPaymentQrRequest request;
    request.set_callid(id);
    request.set_data(event.value(QStringLiteral("qrCode")).toString().toStdString());
    request.set_timeout(event.value(QStringLiteral("timeout")).toInt());
    request.set_showcancel(event.value(QStringLiteral("canCancel")).toBool());

    g_paymentQrClosed.insert(id, false);
    mirel::ShowPaymentQrReply reply;
    api->showPaymentQr(request, reply);
    // Once the core has closed the dialog itself, an answer would reach
    // whatever dialog of the core waits next.
    if (g_paymentQrClosed.take(id))
        return;
    if (reply.usercancel())
        postAnswer(answerWith(control::DIALOG_ANSWER, false));
}

void DravoMirel::dialogClose(const Event &event)
{
    const int id = dialogId(event);
    if (g_paymentQrClosed.contains(id))
        g_paymentQrClosed.insert(id, true);
    // The front-end ends the pending call with this id as cancelled; its
    // handler then acts on that. Nothing is posted here.
    mirel::CancelCallRequest request;
    request.set_callid(id);
    api->cancelCall(request);
}

void DravoMirel::payWithBonus(const Event &event)
{
    if (!event.value(QStringLiteral("canInputBonusForSpend")).toBool()) {
        postAnswer(answerWith(control::DIALOG_ANSWER, QVariant()));
        updateCheck();
        return;
    }

    const auto record = event.value(QStringLiteral("card")).value<QSharedPointer<DocumentCardRecord>>();
    const QVariantMap info = record->getOperationInfo().toMap();
    const auto amount = [&info](const char *key) { return info.value(QLatin1String(key), 0.0).toDouble(); };

    mirel::PayWithBonusRequest request;
    request.set_due(wire::toHundredths(amount("SummDiscounted")));
    mirel::PayWithBonusRequest::Card *card = request.mutable_card();
    card->set_id(0);
    card->set_name(record->getName().toStdString());
    card->set_hasbalance(!record->getBonusBalance().isNull());
    if (card->hasbalance()) {
        card->set_balance(wire::toHundredths(amount("CardNormalActiveBalance")));
        card->set_canspend(wire::toHundredths(amount("AvailablePayment")));
    }
    card->set_earn(wire::toHundredths(amount("ChargedBonus") - amount("ChargedStatusBonus")));
    request.set_callid(dialogId(event));
    mirel::PayWithBonusReply reply;
    api->payWithBonus(request, reply);

    postAnswer(answerWith(control::DIALOG_ANSWER, std::round(reply.result()) / 100.0));
}

void DravoMirel::identifyClient(const Event &event)
{
    tr::Tr title = event.value(QStringLiteral("title")).value<tr::Tr>();
    if (title.isEmpty())
        title = tr::Tr(QStringLiteral("IdentifyClientTitle"), QStringLiteral("Идентификация клиента"));
    const auto text = [&event](const char *key) {
        return event.value(QLatin1String(key)).toString().toStdString();
    };

    mirel::IdentifyClientRequest request;
    request.set_title(title.ru().toStdString());
    request.set_text(text("identifyClientText"));
    request.set_clientfio(text("client"));
    request.set_checkedtext(text("checkedText"));
    request.set_checkedtextfontcolor(text("checkedTextFontColor"));
    request.set_checkedtextbackgroundcolor(text("checkedTextBackgroundColor"));
    request.set_okbutton(event.value(QStringLiteral("btn1")).value<tr::Tr>().ru().toStdString());
    request.set_cancelbutton(event.value(QStringLiteral("btn2")).value<tr::Tr>().ru().toStdString());
    request.set_attention(true);
    request.set_callid(dialogId(event));
    mirel::IdentifyClientReply reply;
    api->identifyClient(request, reply);

    postAnswer(answerWith(control::DIALOG_CONFIRM, reply.result()));
}
