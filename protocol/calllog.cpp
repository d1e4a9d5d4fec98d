// The client's call log: every request, answer and event as JSON, with the
// secrets that the front-end exchanges masked in what is printed.
#include "dravomirelapi.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"

#include <log4qt/logger.h>

#include <google/protobuf/util/json_util.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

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

bool isPhoneItem(const Message &message, const Message *)
{
    return static_cast<const mirel::EvAddItem &>(message).itemtype() == mirel::EvAddItem::CARDBYPHONE;
}

bool isCardItem(const Message &message, const Message *request)
{
    return isCardNumberItem(message, request) || isPhoneItem(message, request) || isPaymentCodeItem(message, request);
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
    {"mirel.EvAddItem", "input", Mask::KeepLastFour, isPhoneItem}, // finds a loyalty card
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

// What trimLogMessage() keeps of a long text.
constexpr int kShownChars = 1000;
// Below this size on the wire a message is printed whole: its text is short
// or not worth the two trial prints below.
constexpr size_t kHeadOnlyFromBytes = 4000;
// Elements kept per repeated field in the first trial print, and the most
// kept before giving up and printing the message whole.
constexpr int kFirstKeep = 8;
constexpr int kLastKeep = 512;

// Copies `field` of `from` into `to`, at most `count` elements of a
// repeated field.
void copyField(const Message &from, Message *to, const google::protobuf::FieldDescriptor *field, int count)
{
    using google::protobuf::FieldDescriptor;
    const auto *in = from.GetReflection();
    const auto *out = to->GetReflection();
    if (!field->is_repeated()) {
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: out->SetInt32(to, field, in->GetInt32(from, field)); break;
        case FieldDescriptor::CPPTYPE_INT64: out->SetInt64(to, field, in->GetInt64(from, field)); break;
        case FieldDescriptor::CPPTYPE_UINT32: out->SetUInt32(to, field, in->GetUInt32(from, field)); break;
        case FieldDescriptor::CPPTYPE_UINT64: out->SetUInt64(to, field, in->GetUInt64(from, field)); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: out->SetDouble(to, field, in->GetDouble(from, field)); break;
        case FieldDescriptor::CPPTYPE_FLOAT: out->SetFloat(to, field, in->GetFloat(from, field)); break;
        case FieldDescriptor::CPPTYPE_BOOL: out->SetBool(to, field, in->GetBool(from, field)); break;
        case FieldDescriptor::CPPTYPE_ENUM: out->SetEnumValue(to, field, in->GetEnumValue(from, field)); break;
        case FieldDescriptor::CPPTYPE_STRING: out->SetString(to, field, in->GetString(from, field)); break;
        case FieldDescriptor::CPPTYPE_MESSAGE: out->MutableMessage(to, field)->CopyFrom(in->GetMessage(from, field)); break;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: out->AddInt32(to, field, in->GetRepeatedInt32(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_INT64: out->AddInt64(to, field, in->GetRepeatedInt64(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_UINT32: out->AddUInt32(to, field, in->GetRepeatedUInt32(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_UINT64: out->AddUInt64(to, field, in->GetRepeatedUInt64(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: out->AddDouble(to, field, in->GetRepeatedDouble(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_FLOAT: out->AddFloat(to, field, in->GetRepeatedFloat(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_BOOL: out->AddBool(to, field, in->GetRepeatedBool(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_ENUM: out->AddEnumValue(to, field, in->GetRepeatedEnumValue(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_STRING: out->AddString(to, field, in->GetRepeatedString(from, field, i)); break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
            out->AddMessage(to, field)->CopyFrom(in->GetRepeatedMessage(from, field, i));
            break;
        }
    }
}

// A copy of `message` whose repeated fields hold at most `keep` elements;
// null when none holds more, or when it has a map (whose order in print
// a copy need not keep).
std::unique_ptr<Message> shortened(const Message &message, int keep)
{
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    const auto *reflection = message.GetReflection();
    reflection->ListFields(message, &fields);
    bool cut = false;
    for (const auto *field : fields) {
        if (field->is_map())
            return nullptr;
        cut = cut || (field->is_repeated() && reflection->FieldSize(message, field) > keep);
    }
    if (!cut)
        return nullptr;
    std::unique_ptr<Message> copy(message.New());
    for (const auto *field : fields)
        copyField(message, copy.get(), field, field->is_repeated() ? std::min(keep, reflection->FieldSize(message, field)) : 1);
    return copy;
}

/*
 * The first kShownChars characters of the JSON of a long message, printed
 * from copies with short repeated fields instead of the whole message; a
 * null text when that does not settle them (the caller prints whole).
 *
 * Repeated fields print as "[e1,e2,...]", each element on its own. Let F be
 * the first field in print order that holds more than k elements. Cut to k
 * and to k + 1 elements, the two prints and the whole one agree up to the
 * k-th element of F, where the first goes on with "]" and the others with
 * ",": the two prints share exactly the text that the whole one starts
 * with. When they share kShownChars characters, those are the whole
 * print's first ones, and the whole print is longer.
 */
QString jsonHead(const Message &message, const std::function<QString(const Message &)> &print)
{
    if (message.ByteSizeLong() < kHeadOnlyFromBytes)
        return QString();
    for (int keep = kFirstKeep; keep <= kLastKeep; keep *= 2) {
        const std::unique_ptr<Message> shorter = shortened(message, keep);
        if (!shorter)
            return QString();
        const QString head = print(*shorter);
        // Null when no field holds more than keep + 1: the message itself.
        const std::unique_ptr<Message> longerCopy = shortened(message, keep + 1);
        const QString longer = print(longerCopy ? *longerCopy : message);
        if (head.size() >= kShownChars && longer.size() >= kShownChars
            && QStringRef(&head, 0, kShownChars) == QStringRef(&longer, 0, kShownChars))
            return head.left(kShownChars);
    }
    return QString();
}

// The JSON of `message` as trimLogMessage() leaves it (`whole`: trace is
// on and nothing is cut), without printing all of a long message when its
// head can be had alone.
template <typename Print, typename Trim>
QString trimmedJson(const Message &message, bool whole, const Print &print, const Trim &trim)
{
    if (!whole) {
        const QString head = jsonHead(message, print);
        if (!head.isNull())
            return head + QStringLiteral("...");
    }
    return trim(print(message));
}

} // namespace

void DravoMirelApi::logRequest(const QString &name, const Message &request) const
{
    if (!m_logger->isInfoEnabled())
        return;
    const QString json = trimmedJson(
        request, m_logger->isTraceEnabled(), [this](const Message &m) { return msgToJson(&m); },
        [this](const QString &text) { return trimLogMessage(text); });
    m_logger->info(QStringLiteral("Вызов %1, параметры: %2").arg(name, json));
}

void DravoMirelApi::logReply(const QString &name, const grpc::Status &status, const Message *reply,
                             const Message *request) const
{
    if (!m_logger->isInfoEnabled())
        return;
    const QString code = statusCodeName(status.error_code());
    if (!status.ok()) {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Сообщение: %3")
                           .arg(name, code, QString::fromStdString(status.error_message())));
    } else if (reply) {
        const QString json = trimmedJson(
            *reply, m_logger->isTraceEnabled(), [this, request](const Message &m) { return msgToJson(&m, request); },
            [this](const QString &text) { return trimLogMessage(text); });
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Результат: %3").arg(name, code, json));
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
