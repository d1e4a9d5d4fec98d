// The client's call log: every request, answer and event as JSON, with the
// secrets that the front-end exchanges masked in what is printed.
#include "dravomirelapi.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"

#include <log4qt/logger.h>

#include <google/protobuf/util/json_util.h>

#include <QStringList>

using google::protobuf::Message;

namespace {

enum class Mask {
    Whole,        // "***"
    KeepLastFour, // "***" and the last four characters of a card number
};

using Condition = bool (*)(const Message &message, const Message *request);

// A string field that the log must not show. `when` limits it to the
// messages (or, for replies, the requests) that carry a secret in it.
struct SecretField
{
    const char *message; // full name of the message type
    const char *field;
    Mask mask;
    Condition when; // null: always
};

bool isCardNumberItem(const Message &message, const Message *)
{
    return static_cast<const mirel::EvAddItem &>(message).itemtype() == mirel::EvAddItem::CARD;
}

bool isPaymentCodeItem(const Message &message, const Message *)
{
    return static_cast<const mirel::EvAddItem &>(message).itemtype() == mirel::EvAddItem::CARDBYPAYMENTCODE;
}

bool isCardItem(const Message &message, const Message *request)
{
    return isCardNumberItem(message, request) || isPaymentCodeItem(message, request);
}

bool hidesInput(const Message &, const Message *request)
{
    const auto *textInput = dynamic_cast<const mirel::TextInputRequest *>(request);
    return !textInput || textInput->hideinput();
}

// A text or card-number entry; barcode and marking-code scans name goods.
bool isEntry(const Message &, const Message *request)
{
    const auto *input = dynamic_cast<const mirel::InputRequest *>(request);
    return !input || input->type() == mirel::InputRequest::UNDEFINED;
}

const SecretField kSecretFields[] = {
    {"mirel.EvAuth", "input", Mask::Whole, nullptr},          // attendant's credential
    {"mirel.EvAccessTest", "password", Mask::Whole, nullptr},
    {"mirel.TextInputReply", "input", Mask::Whole, hidesInput}, // password entry
    {"mirel.EvAddItem", "input", Mask::KeepLastFour, isCardNumberItem},
    {"mirel.EvAddItem", "input", Mask::Whole, isPaymentCodeItem},
    {"mirel.EvAddItem", "rawdata", Mask::Whole, isCardItem},
    {"mirel.EvAddPayment", "input", Mask::KeepLastFour, nullptr}, // bank or gift card number
    {"mirel.InputReply", "input", Mask::KeepLastFour, isEntry},
    {"mirel.InputReply", "rawdata", Mask::Whole, isEntry},
    {"mirel.GetPaymentQrReply", "input", Mask::Whole, nullptr}, // the customer's payment code
};

std::string masked(const std::string &value, Mask mask)
{
    // Short values are shown as nothing: four characters may be the whole secret.
    if (mask == Mask::KeepLastFour && value.size() > 4)
        return "***" + value.substr(value.size() - 4);
    return "***";
}

bool hasSecrets(const std::string &typeName)
{
    for (const SecretField &secret : kSecretFields) {
        if (typeName == secret.message)
            return true;
    }
    return false;
}

// Masks the secrets of `message` in place; returns whether any was set.
bool maskSecrets(Message &message, const Message *request)
{
    bool changed = false;
    const std::string &typeName = message.GetDescriptor()->full_name();
    for (const SecretField &secret : kSecretFields) {
        if (typeName != secret.message || (secret.when && !secret.when(message, request)))
            continue;
        const auto *field = message.GetDescriptor()->FindFieldByName(secret.field);
        Q_ASSERT(field && field->type() == google::protobuf::FieldDescriptor::TYPE_STRING);
        const auto *reflection = message.GetReflection();
        const std::string value = reflection->GetString(message, field);
        if (value.empty())
            continue;
        reflection->SetString(&message, field, masked(value, secret.mask));
        changed = true;
    }
    return changed;
}

// A copy of `message` with its secrets masked, or null when it carries none.
// An event is looked into: its body is packed in an Any.
std::unique_ptr<Message> withoutSecrets(const Message &message, const Message *request)
{
    if (const auto *event = dynamic_cast<const mirel::Event *>(&message)) {
        std::string typeName;
        if (!google::protobuf::Any::ParseAnyTypeUrl(event->body().type_url(), &typeName) || !hasSecrets(typeName))
            return nullptr;
        const auto *descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(typeName);
        if (!descriptor)
            return nullptr;
        std::unique_ptr<Message> body(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        if (!event->body().UnpackTo(body.get()) || !maskSecrets(*body, nullptr))
            return nullptr;
        auto copy = std::make_unique<mirel::Event>(*event);
        copy->mutable_body()->PackFrom(*body);
        return copy;
    }
    if (!hasSecrets(message.GetDescriptor()->full_name()))
        return nullptr;
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    if (!maskSecrets(*copy, request))
        return nullptr;
    return copy;
}

} // namespace

void DravoMirelApi::logRequest(const QString &name, const Message &request) const
{
    m_logger->info(QStringLiteral("Вызов %1, параметры: %2").arg(name, trimLogMessage(msgToJson(&request))));
}

void DravoMirelApi::logReply(const QString &name, const grpc::Status &status, const Message *reply,
                             const Message *request) const
{
    const QString code = statusCodeName(status.error_code());
    if (!status.ok()) {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Сообщение: %3")
                           .arg(name, code, QString::fromStdString(status.error_message())));
    } else if (reply) {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Результат: %3")
                           .arg(name, code, trimLogMessage(msgToJson(reply, request))));
    } else {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2").arg(name, code));
    }
}

// `request` is the call's request when `message` is its reply: whether a
// reply carries a secret may depend on what was asked.
QString DravoMirelApi::msgToJson(const Message *message, const Message *request) const
{
    if (!message)
        return QStringLiteral("{}");
    const std::unique_ptr<Message> masked = withoutSecrets(*message, request);
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = false;
    options.always_print_primitive_fields = true;
    options.always_print_enums_as_ints = false;
    options.preserve_proto_field_names = true;
    std::string json;
    google::protobuf::util::MessageToJsonString(masked ? *masked : *message, &json, options);
    return QString::fromStdString(json);
}

QString DravoMirelApi::trimLogMessage(const QString &text) const
{
    if (m_logger->isTraceEnabled() || text.size() <= 999)
        return text;
    return text.left(1000) + QStringLiteral("...");
}

QString DravoMirelApi::statusCodeName(int code)
{
    static const char *const kNames[] = {
        "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
        "ABORTED", "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS",
        "UNAUTHENTICATED",
    };
    if (code < 0 || code >= int(sizeof(kNames) / sizeof(kNames[0])))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(kNames[code]);
}
