// The core's dialogs shown on the front-end: dispatch by event code, the
// shared texts and the input tables, messages and choices.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <choiceparams.h>
#include <singleton.h>

namespace {

// The core's input sources and the protocol's, in the core's order.
const std::pair<EInput::Source, mirel::InputSource> kInputSources[] = {
    {EInput::KEYBOARD, mirel::KEYBOARD},
    {EInput::SCANNER, mirel::SCANNER},
    {EInput::MSR, mirel::MSR},
};

// The protocol's input types and the core's, in the protocol's order.
const std::pair<mirel::InputType, EInput::Type> kInputTypes[] = {
    {mirel::UNSPECIFIED, EInput::UNSPECIFIED},
    {mirel::TEXT, EInput::TEXT},
    {mirel::BINARY, EInput::BINARY},
};

// Posts an action of the given type; with no arguments it carries an empty map, as message's
// answer 160 does.
void postAnswer(int type, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActionQueueController>::getInstance()->addAction(control::Action(type, arguments), true);
}

QVariantMap data(const QVariant &value)
{
    return {{QStringLiteral("data"), value}};
}

// A dialog that the front-end cannot show: the action that raised it fails.
[[noreturn]] void refuse(const Event &event)
{
    // Reached from handleDialog's default branch, so any unlisted code ends in this exception,
    // carrying the event's name.
    throw BasicException(tr::Tr(QStringLiteral("undefined"), QStringLiteral("Диалог %1 не поддерживается"))
                             .arg(event.getName()));
}

} // namespace

// Each table entry whose core bit is set adds its protocol source, in table order: a mask with
// only the MSR bit gives [MSR], and a mask of 0 gives an empty list.
QList<mirel::InputSource> DravoMirel::inputSources(int mask)
{
    QList<mirel::InputSource> sources;
    for (const auto &[pos, wire] : kInputSources) {
        if (mask & pos)
            sources.append(wire);
    }
    return sources;
}

// Reverse lookup by protocol value; a value outside the table gives EInput::NONE.
EInput::Source DravoMirel::posInputSource(int source)
{
    for (const auto &[pos, wire] : kInputSources) {
        if (wire == source)
            return pos;
    }
    return EInput::NONE;
}

// A protocol type outside the table falls back to EInput::UNSPECIFIED.
EInput::Type DravoMirel::posInputType(int type)
{
    for (const auto &[wire, pos] : kInputTypes) {
        if (wire == type)
            return pos;
    }
    return EInput::UNSPECIFIED;
}

QList<mirel::InputType> DravoMirel::allowedInputTypes(int mask)
{
    QList<mirel::InputType> types;
    for (const auto &[wire, pos] : kInputTypes) {
        // A core type whose value is 0 would pass the bit test for every mask, so it is offered
        // only for a mask of 0; any other type is offered when all of its bits are in the mask.
        if (pos == 0 ? mask == 0 : (mask & pos) == pos)
            types.append(wire);
    }
    return types;
}

// Codes that share a case share one handler, which may read the code again, as textView does for
// 118.
void DravoMirel::handleDialog(const Event &event)
{
    switch (event.getEventCode()) {
    case 77: message(event); break;
    case 78: choice(event); break;
    case 80: input(event); break;
    case 81: case 82: scanBarcode(event); break;
    case 83: case 84: inputCard(event); break;
    case 85: shiftChoice(event); break;
    case 86: documentChoice(event); break;
    case 87: documentView(event); break;
    case 97: accessTest(event); break;
    // These three codes are accepted with nothing shown and no answer posted.
    case 99: case 104: case 105: break;
    case 112: priceChoice(event); break;
    case 118: case 119: textView(event); break;
    case 133: simpleChoice(event); break;
    case 134: choiceList(event); break;
    case 143: pickList(event); break;
    case 175: identifyClient(event); break;
    case 176: payWithBonus(event); break;
    case 179: showPaymentQr(event); break;
    case 180: dialogClose(event); break;
    case 201: reportChoice(event); break;
    default:
        refuse(event);
    }
}

void DravoMirel::postDialogAnswer(int type, const QVariant &value)
{
    postAnswer(type, data(value));
}

void DravoMirel::message(const Event &event)
{
    tr::Tr title = event.value(QStringLiteral("title")).value<tr::Tr>();
    const int type = event.value(QStringLiteral("type")).toInt();
    // Default titles exist only for types 0, 1 and 2; any other type that has no title goes out
    // with an empty one.
    if (title.isEmpty()) {
        switch (type) {
        case 0: title = tr::Tr(QStringLiteral("dialogMessageTitle"), QStringLiteral("Сообщение")); break;
        case 1: title = tr::Tr(QStringLiteral("dialogErrorTitle"), QStringLiteral("Ошибка")); break;
        case 2: title = tr::Tr(QStringLiteral("dialogWarningTitle"), QStringLiteral("Предупреждение")); break;
        default: break;
        }
    }
    const bool customer = event.value(QStringLiteral("customer")).toBool();

    mirel::MessageRequest request;
    request.set_forcustomer(customer);
    // Every type but 0 asks for attention, including types that have no default title.
    request.set_attention(type != 0);
    request.set_title(trd(title, customer).toStdString());
    request.set_text(trd(event.value(QStringLiteral("message")), customer).toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    // A message has no reply; answer 160 is posted once showDialog returns, whether the call was
    // withdrawn or not.
    showDialog(request.callid(), [&](auto *withdrawal) { api->message(request, withdrawal); });

    postAnswer(160);
}

void DravoMirel::choice(const Event &event)
{
    // Title, buttons and question all pass through trd, so the customer flag picks ui() or ru()
    // text for each of them.
    const ChoiceParams params = event.value(QStringLiteral("params")).value<ChoiceParams>();
    tr::Tr title = params.title;
    if (title.isEmpty())
        title = tr::Tr(QStringLiteral("dialogChooseAction"), QStringLiteral("Выберите действие"));
    const bool customer = event.value(QStringLiteral("customer")).toBool();

    mirel::ChoiceRequest request;
    request.set_forcustomer(customer);
    request.set_title(trd(title, customer).toStdString());
    request.set_okbutton(trd(params.okButton, customer).toStdString());
    request.set_cancelbutton(trd(params.cancelButton, customer).toStdString());
    request.set_text(trd(params.question, customer).toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());
    mirel::ChoiceReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->choice(request, reply, withdrawal); });

    // Answer 159 carries the reply's result, which stays at its default when the call does not
    // fill it.
    postAnswer(159, data(reply.result()));
}

void DravoMirel::simpleChoice(const Event &event)
{
    mirel::MultiChoiceRequest request;
    request.set_title(event.value(QStringLiteral("title")).value<tr::Tr>().ui().toStdString());
    request.set_forcustomer(event.value(QStringLiteral("customer")).toBool());
    // The text is the "message" tr::Tr when present, otherwise the plain "choicesHeader" string.
    if (event.contains(QStringLiteral("message")))
        request.set_text(event.value(QStringLiteral("message")).value<tr::Tr>().ui().toStdString());
    else
        request.set_text(event.value(QStringLiteral("choicesHeader")).toString().toStdString());
    for (const QString &choice : event.value(QStringLiteral("choices")).toStringList())
        request.add_buttons(choice.toStdString());
    // An extra "Отмена" button always ends the list, after the event's choices.
    request.add_buttons(QStringLiteral("Отмена").toStdString());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());

    // A call that fails leaves the reply as it is: start it at the added
    // "Отмена", so that a failure reads as no choice rather than the first
    // answer.
    const int cancel = request.buttons_size() - 1;
    mirel::MultiChoiceReply reply;
    reply.set_result(cancel);
    showDialog(request.callid(), [&](auto *withdrawal) { api->multiChoice(request, reply, withdrawal); });

    // With choices A and B the buttons are A, B and Отмена, and cancel is 2: a result of 2 posts
    // -1, while a result of 0 posts 0.
    postAnswer(158, data(reply.result() == cancel ? -1 : reply.result()));
}

QString DravoMirel::trd(const QVariant &text, bool customer) const
{
    // A TrList is joined into one string by joinUi or joinRu; any other value is read as a single
    // tr::Tr.
    if (text.canConvert<tr::TrList>()) {
        const tr::TrList list = text.value<tr::TrList>();
        return customer ? list.joinUi() : list.joinRu();
    }
    return trd(text.value<tr::Tr>(), customer);
}

QString DravoMirel::trd(const tr::Tr &text, bool customer) const
{
    // ui() for the customer, ru() otherwise.
    return customer ? text.ui() : text.ru();
}
