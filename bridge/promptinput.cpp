// The core's entry dialogs on the front-end: text, card and code input, and
// the access test by password.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <inputtextparams.h>
#include <scanbarcodeparams.h>
#include <singleton.h>

#include <QFile>

namespace {

// Every answer in this file is a DIALOG_ANSWER whose arguments are the given map.
void postAnswer(const QVariantMap &arguments)
{
    Singleton<ActionQueueController>::getInstance()->addAction(control::Action(control::DIALOG_ANSWER, arguments),
                                                               true);
}

// What the customer entered, or no data when the entry was declined (or
// the call failed, which leaves the reply declined).
QVariant entered(bool result, const std::string &input)
{
    // A declined entry gives an invalid QVariant, not an empty string; an accepted empty entry
    // still reaches the core as "", which keeps the two cases apart.
    return result ? QVariant(QString::fromStdString(input)) : QVariant();
}

} // namespace

// With params.inputRequest the dialog is an InputRequest that can refuse empty input and whose
// answer adds rawdata; otherwise it is a plain TextInputRequest answered with data and source
// only.
void DravoMirel::input(const Event &event)
{
    const InputTextParams params = event.value(QStringLiteral("params")).value<InputTextParams>();
    const Entry entry = entryOf(event, params);

    if (params.inputRequest) {
        mirel::InputRequest request;
        entry.fill(request);
        request.set_input(params.initialText.toStdString());
        request.set_canbeempty(!params.isNotEmpty());
        mirel::InputReply reply;
        showDialog(request.callid(), [&](auto *withdrawal) { api->input(request, reply, withdrawal); });
        // A source outside the shared table maps to EInput::NONE.
        postAnswer({{QStringLiteral("data"), entered(reply.result(), reply.input())},
                    {QStringLiteral("source"), int(posInputSource(reply.source()))},
                    {QStringLiteral("rawdata"), QString::fromStdString(reply.rawdata())}});
        return;
    }

    mirel::TextInputRequest request;
    entry.fill(request);
    request.set_input(params.initialText.toStdString());
    mirel::TextInputReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->textInput(request, reply, withdrawal); });
    postAnswer({{QStringLiteral("data"), entered(reply.result(), reply.input())},
                {QStringLiteral("source"), int(posInputSource(reply.source()))}});
}

// Dialogs 83 and 84: an InputRequest constrained by params.mask, with no initial text, answered
// without rawdata.
void DravoMirel::inputCard(const Event &event)
{
    const InputTextParams params = event.value(QStringLiteral("params")).value<InputTextParams>();
    mirel::InputRequest request;
    entryOf(event, params).fill(request);
    request.set_mask(params.mask.toStdString());
    mirel::InputReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->input(request, reply, withdrawal); });
    postAnswer({{QStringLiteral("data"), entered(reply.result(), reply.input())},
                {QStringLiteral("source"), int(posInputSource(reply.source()))}});
}

// Texts are chosen by the customer flag through trd, ui() for the customer and ru() otherwise; the
// source mask becomes protocol sources in table order, so KEYBOARD and MSR bits give [KEYBOARD,
// MSR].
DravoMirel::Entry DravoMirel::entryOf(const Event &event, const InputTextParams &params) const
{
    const bool customer = params.isForCustomer();
    Entry entry;
    entry.forCustomer = customer;
    entry.title = trd(params.title, customer).toStdString();
    entry.text = trd(params.text, customer).toStdString();
    entry.regexp = params.pattern.toStdString();
    entry.callId = event.value(QStringLiteral("dialogId")).toInt();
    entry.sources = inputSources(params.sourceMask);
    return entry;
}

// Dialogs 81 and 82: always shown to the customer with attention, fed by the scanner alone, asking
// for a mark when params.mark is set and for a barcode otherwise.
void DravoMirel::scanBarcode(const Event &event)
{
    const ScanBarcodeParams params = event.value(QStringLiteral("params")).value<ScanBarcodeParams>();
    mirel::InputRequest request;
    request.set_forcustomer(true);
    request.set_attention(true);
    request.set_title(params.title.ui().toStdString());
    request.set_text(params.text.ui().toStdString());
    request.add_sources(mirel::SCANNER);
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    request.set_type(params.mark ? mirel::InputRequest::MARK : mirel::InputRequest::BARCODE);
    // Only each pattern's source text is sent; its QRegularExpression options are not.
    for (const QRegularExpression &pattern : params.checkPatterns)
        request.add_checkregexps(pattern.pattern().toStdString());
    QFile picture(params.pictureFile);
    // An empty path, or a file that does not open, sends no image and raises no error.
    if (!params.pictureFile.isEmpty() && picture.open(QIODevice::ReadOnly)) {
        request.mutable_image()->set_type(mirel::Image::BASE64);
        request.mutable_image()->set_data(picture.readAll().toBase64().toStdString());
    }
    // Continuing without a mark allows an empty entry and labels the ok button for it.
    if (params.continueWithoutMark) {
        request.set_okbutton(params.okButton.ui().toStdString());
        request.set_canbeempty(true);
    }
    if (!params.cancelButton.isEmpty())
        request.set_cancelbutton(params.cancelButton.ui().toStdString());
    for (mirel::InputType type : allowedInputTypes(params.dataTypeMask))
        request.add_allowedtypes(type);
    mirel::InputReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->input(request, reply, withdrawal); });

    // A scan the customer declined, or a call that failed, hands the core
    // no code at all: no data, so that the core's scan reads as cancelled
    // and no loop around it asks again for ever.
    QVariant data;
    QString rawData;
    // Only an accepted reply carries data: the literal "withoutMark" when it was accepted empty
    // and continuing without a mark was allowed, otherwise the entered text, "" included when that
    // flag is off.
    if (reply.result()) {
        const bool withoutMark = reply.input().empty() && params.continueWithoutMark;
        data = withoutMark ? QStringLiteral("withoutMark") : QString::fromStdString(reply.input());
        rawData = QString::fromStdString(reply.rawdata());
    }
    // Any source other than the scanner is reported as 0, and the input type goes through
    // posInputType, so an unknown one reads as UNSPECIFIED.
    postAnswer({{QStringLiteral("data"), data},
                {QStringLiteral("rawdata"), rawData},
                {QStringLiteral("source"), reply.source() == mirel::SCANNER ? int(EInput::SCANNER) : 0},
                {QStringLiteral("inputtype"), int(posInputType(reply.inputtype()))}});
}

// The title is read as a single tr::Tr and the message through the QVariant trd, so a TrList
// message is joined; the entry is hidden while typed.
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
    // Data becomes null whenever the entry is empty and reply.result() is not read, so an accepted
    // empty password and a declined one reach the core alike.
    showDialog(request.callid(), [&](auto *withdrawal) { api->textInput(request, reply, withdrawal); });

    // The entry is a password: it goes to the core only, never to a log.
    postAnswer({{QStringLiteral("data"),
                 reply.input().empty() ? QVariant() : QVariant(QString::fromStdString(reply.input()))},
                {QStringLiteral("source"), int(posInputSource(reply.source()))}});
}
