// The core's dialogs around payment: text views, the payment QR code and
// the dialog close, the bonus payment and the client identification.
// Owns offeredWithdrawals, the dialog calls that a close withdraws.
#include "dravomirel.h"
#include "wirevalues.h"

#include <actionqueuecontroller.h>
#include <documentcardrecord.h>
#include <session.h>
#include <singleton.h>

#include <cmath>
#include <optional>

namespace {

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
    showDialog(request.callid(), [&](auto *withdrawal) { api->text(request, reply, withdrawal); });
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

    mirel::ShowPaymentQrReply reply;
    // Once the core has closed the dialog itself, an answer would reach
    // whatever dialog of the core waits next.
    if (!showDialog(id, [&](auto *withdrawal) { api->showPaymentQr(request, reply, withdrawal); }))
        return;
    if (reply.usercancel())
        postAnswer(answerWith(control::DIALOG_ANSWER, false));
}

void DravoMirel::dialogClose(const Event &event)
{
    const int id = dialogId(event);
    // The call may still wait for a pool thread or the client's lock
    // before its request goes out; the front-end would then get the cancel
    // first, find nothing, and go on showing the call. Withdrawn here, it
    // ends whether its request has gone out or not.
    const auto offered = offeredWithdrawals.constFind(id);
    if (offered != offeredWithdrawals.cend()) {
        offered->withdrawal->withdraw();
        if (!offered->byCallId)
            return;
    }
    // The front-end ends the pending call with this id as cancelled; its
    // handler then acts on that. Nothing is posted here.
    mirel::CancelCallRequest request;
    request.set_callid(id);
    api->cancelCall(request);
}

Finally DravoMirel::offerWithdrawal(int dialogId, DravoMirelApi::Withdrawal &withdrawal, bool byCallId)
{
    // Dialog ids are the core's and unique; a test's repeated id must still
    // find the outer call again once the inner one has ended.
    const auto outer = offeredWithdrawals.constFind(dialogId);
    const std::optional<OfferedWithdrawal> previous =
        outer == offeredWithdrawals.cend() ? std::nullopt : std::optional<OfferedWithdrawal>(*outer);
    offeredWithdrawals.insert(dialogId, OfferedWithdrawal{&withdrawal, byCallId});
    return Finally([this, dialogId, previous] {
        if (previous)
            offeredWithdrawals.insert(dialogId, *previous);
        else
            offeredWithdrawals.remove(dialogId);
    });
}

bool DravoMirel::showDialog(int dialogId, const std::function<void(DravoMirelApi::Withdrawal *)> &call,
                            bool byCallId)
{
    DravoMirelApi::Withdrawal withdrawal;
    const Finally offered = offerWithdrawal(dialogId, withdrawal, byCallId);
    call(&withdrawal);
    return !withdrawal.isWithdrawn();
}

void DravoMirel::payWithBonus(const Event &event)
{
    if (!event.value(QStringLiteral("canInputBonusForSpend")).toBool()) {
        postAnswer(answerWith(control::DIALOG_ANSWER, QVariant()));
        updateCheck();
        return;
    }

    const auto record = event.value(QStringLiteral("card")).value<QSharedPointer<DocumentCardRecord>>();
    if (!record) {
        // Nothing to show the customer: answered as no bonus spent.
        logger->error(QStringLiteral("payWithBonus: в событии нет карты, бонусы не списываются"));
        postAnswer(answerWith(control::DIALOG_ANSWER, 0.0));
        return;
    }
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
    showDialog(request.callid(), [&](auto *withdrawal) { api->payWithBonus(request, reply, withdrawal); });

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
    showDialog(request.callid(), [&](auto *withdrawal) { api->identifyClient(request, reply, withdrawal); });

    postAnswer(answerWith(control::DIALOG_CONFIRM, reply.result()));
}
