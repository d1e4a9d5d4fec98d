// The call log's JSON printer: protobuf's JSON mapping as the call log
// uses it, written straight from the message, and the secrets that the log
// must not show.
#include "calljson.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/util/json_util.h>

#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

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


// The masked value of string `field` of `message` (whose type has secrets).
std::string maskedField(const Message &message, const FieldDescriptor *field, const Message *request,
                        std::string value)
{
    const std::string &typeName = message.GetDescriptor()->full_name();
    for (const SecretField &secret : kSecretFields) {
        if (value.empty() || typeName != secret.message || field->name() != secret.field
            || (secret.when && !secret.when(message, request)))
            continue;
        value = masked(value, secret.mask);
    }
    return value;
}

constexpr char kTypeUrlPrefix[] = "type.googleapis.com/";

/*
 * Whether the writer below prints messages of `descriptor` the way
 * protobuf's printer does: proto3 messages of the field types that the
 * schema uses (32- and 64-bit integers, bools, enums, strings, messages and
 * Any). Others (floating point, bytes, maps, oneofs, the other well-known
 * types) are left to protobuf. Cached per thread: no lock on the way.
 */
bool isWritable(const Descriptor *descriptor)
{
    thread_local std::unordered_map<const Descriptor *, bool> known;
    const auto found = known.find(descriptor);
    if (found != known.end())
        return found->second;
    // A type that refers to itself meets its own entry while it is checked:
    // it holds unless a field says otherwise.
    known[descriptor] = true;
    bool writable = descriptor->file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO3
        && descriptor->oneof_decl_count() == 0
        && (descriptor == google::protobuf::Any::descriptor()
            || descriptor->file()->package() != "google.protobuf");
    for (int i = 0; writable && i < descriptor->field_count() && descriptor != google::protobuf::Any::descriptor();
         ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        switch (field->type()) {
        case FieldDescriptor::TYPE_INT32:
        case FieldDescriptor::TYPE_INT64:
        case FieldDescriptor::TYPE_BOOL:
        case FieldDescriptor::TYPE_ENUM:
        case FieldDescriptor::TYPE_STRING:
            break;
        case FieldDescriptor::TYPE_MESSAGE:
            writable = !field->is_map() && isWritable(field->message_type());
            break;
        default:
            writable = false;
        }
    }
    known[descriptor] = writable;
    return writable;
}

// The \u escape of a UTF-16 code unit, lower-case hex as protobuf writes it.
void appendUnit(std::string &out, unsigned unit)
{
    static const char kHex[] = "0123456789abcdef";
    const char text[] = {'\\', 'u', kHex[(unit >> 12) & 0xf], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf],
                         kHex[unit & 0xf]};
    out.append(text, sizeof(text));
}

// Appends the escape of code point `cp` when protobuf escapes it; returns
// whether it did. Besides what JSON requires, protobuf escapes '<' and '>',
// DEL and the C1 controls, and the invisible and formatting characters that
// browsers have been tricked with.
bool appendEscape(std::string &out, uint32_t cp)
{
    if (cp < 0xa0) {
        switch (cp) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\b': out += "\\b"; return true;
        case '\t': out += "\\t"; return true;
        case '\n': out += "\\n"; return true;
        case '\f': out += "\\f"; return true;
        case '\r': out += "\\r"; return true;
        default:
            if (cp < 0x20 || cp == '<' || cp == '>' || cp >= 0x7f) {
                appendUnit(out, cp);
                return true;
            }
            return false;
        }
    }
    const bool escaped = cp == 0xad || (cp >= 0x600 && cp <= 0x603) || cp == 0x6dd || cp == 0x70f || cp == 0x17b4
        || cp == 0x17b5 || (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e)
        || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x206a && cp <= 0x206f) || cp == 0xfeff
        || (cp >= 0xfff9 && cp <= 0xfffb);
    if (escaped) {
        appendUnit(out, cp);
        return true;
    }
    if (cp == 0xe0001 || (cp >= 0x1d173 && cp <= 0x1d17a) || (cp >= 0xe0020 && cp <= 0xe007f)) {
        appendUnit(out, 0xd800 + ((cp - 0x10000) >> 10));
        appendUnit(out, 0xdc00 + ((cp - 0x10000) & 0x3ff));
        return true;
    }
    return false;
}

/*
 * Appends `text` as a JSON string the way protobuf does. Its reading of
 * UTF-8 is its own: a broken sequence is dropped together with the byte that
 * broke it, a sequence cut by the end of the text is dropped, surrogates and
 * code points past U+10FFFF are dropped, and an overlong form is decoded and
 * then either escaped or copied as it was.
 */
void appendString(std::string &out, const std::string &text)
{
    out += '"';
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    size_t plain = 0; // start of the bytes not yet copied
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead >= 0x20 && lead < 0x7f && lead != '"' && lead != '\\' && lead != '<' && lead != '>') {
            ++i;
            continue;
        }
        out.append(text, plain, i - plain);
        uint32_t cp = lead;
        int more = 0;
        bool valid = true;
        if (lead < 0x80)
            more = 0;
        else if (lead < 0xc0 || lead >= 0xf8)
            valid = false;
        else if (lead < 0xe0)
            cp &= 0x1f, more = 1;
        else if (lead < 0xf0)
            cp &= 0x0f, more = 2;
        else
            cp &= 0x07, more = 3;
        size_t next = i + 1;
        for (; valid && more > 0; --more) {
            if (next == size) {
                valid = false; // cut by the end of the text
                break;
            }
            const unsigned char byte = bytes[next++];
            cp = (cp << 6) | (byte & 0x3f);
            valid = byte >= 0x80 && byte <= 0xbf;
        }
        if (valid && (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)))
            valid = false;
        if (valid && !appendEscape(out, cp))
            out.append(text, i, next - i);
        i = plain = next;
    }
    out.append(text, plain, size - plain);
    out += '"';
}

template <typename Int>
void appendInt(std::string &out, Int value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    out.append(text, end);
}

// An enum by name; a number that the schema does not name as the number.
void appendEnum(std::string &out, const FieldDescriptor *field, int number)
{
    const auto *value = field->enum_type()->FindValueByNumber(number);
    if (!value) {
        appendInt(out, number);
        return;
    }
    out += '"';
    out += value->name();
    out += '"';
}

enum class Outcome {
    Done,
    Full,       // the text reached the limit and was left there
    Unsupported // protobuf's printer must do it
};

class Writer
{
public:
    // `limit`: stop once the text has more UTF-16 code units than this; 0
    // writes the whole text.
    Writer(const Message *request, int limit) : m_request(request), m_limit(limit), m_checkAt(limit ? limit + 1 : 0)
    {
        m_out.reserve(limit ? 4 * size_t(limit) : 1024);
    }

    // `top`: the message whose secrets are masked (the one printed, or the
    // body of an event).
    Outcome message(const Message &message, bool top, bool insideAny = false);
    QString text() const { return QString::fromStdString(m_out); }

private:
    Outcome fields(const Message &message, bool top, bool insideAny, bool first);
    Outcome any(const Message &any, bool top, bool insideAny);
    void scalar(const Message &message, const FieldDescriptor *field, bool masks);
    void element(const Message &message, const FieldDescriptor *field, int index);
    void key(const FieldDescriptor *field, bool first);
    bool isFull();

    const Message *m_request;
    const int m_limit;
    size_t m_checkAt; // bytes from which the text may be long enough
    std::string m_out;
};

void Writer::key(const FieldDescriptor *field, bool first)
{
    if (!first)
        m_out += ',';
    m_out += '"';
    m_out += field->name();
    m_out += "\":";
}

// Whether the text has passed the limit. Measured in UTF-16 code units as
// the log line will be, but only once the bytes could hold enough of them:
// a code unit takes at least one byte.
bool Writer::isFull()
{
    if (!m_limit || m_out.size() < m_checkAt)
        return false;
    const int units = QString::fromStdString(m_out).size();
    if (units > m_limit)
        return true;
    m_checkAt = m_out.size() + size_t(m_limit + 1 - units);
    return false;
}

void Writer::scalar(const Message &message, const FieldDescriptor *field, bool masks)
{
    const Reflection *reflection = message.GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: appendInt(m_out, reflection->GetInt32(message, field)); break;
    case FieldDescriptor::CPPTYPE_INT64:
        m_out += '"';
        appendInt(m_out, reflection->GetInt64(message, field));
        m_out += '"';
        break;
    case FieldDescriptor::CPPTYPE_BOOL: m_out += reflection->GetBool(message, field) ? "true" : "false"; break;
    case FieldDescriptor::CPPTYPE_ENUM:
        appendEnum(m_out, field, reflection->GetEnumValue(message, field));
        break;
    case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string &value = reflection->GetStringReference(message, field, &scratch);
        if (masks)
            appendString(m_out, maskedField(message, field, m_request, value));
        else
            appendString(m_out, value);
        break;
    }
    default: Q_UNREACHABLE();
    }
}

void Writer::element(const Message &message, const FieldDescriptor *field, int index)
{
    const Reflection *reflection = message.GetReflection();
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: appendInt(m_out, reflection->GetRepeatedInt32(message, field, index)); break;
    case FieldDescriptor::CPPTYPE_INT64:
        m_out += '"';
        appendInt(m_out, reflection->GetRepeatedInt64(message, field, index));
        m_out += '"';
        break;
    case FieldDescriptor::CPPTYPE_BOOL:
        m_out += reflection->GetRepeatedBool(message, field, index) ? "true" : "false";
        break;
    case FieldDescriptor::CPPTYPE_ENUM:
        appendEnum(m_out, field, reflection->GetRepeatedEnumValue(message, field, index));
        break;
    case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        appendString(m_out, reflection->GetRepeatedStringReference(message, field, index, &scratch));
        break;
    }
    default: Q_UNREACHABLE();
    }
}

Outcome Writer::message(const Message &message, bool top, bool insideAny)
{
    const Descriptor *descriptor = message.GetDescriptor();
    if (!isWritable(descriptor))
        return Outcome::Unsupported;
    if (descriptor == google::protobuf::Any::descriptor())
        return any(message, top, insideAny);
    m_out += '{';
    const Outcome outcome = fields(message, top, insideAny, true);
    if (outcome != Outcome::Done)
        return outcome;
    m_out += '}';
    return Outcome::Done;
}

/*
 * The fields of `message` in the order of the schema, absent messages left
 * out, every other field printed. Unknown fields are left out as protobuf's
 * printer leaves them, unless one carries the number of a known field (its
 * wire type did not match): what protobuf makes of that is its own business.
 */
Outcome Writer::fields(const Message &message, bool top, bool insideAny, bool first)
{
    const Descriptor *descriptor = message.GetDescriptor();
    const Reflection *reflection = message.GetReflection();
    const auto &unknown = reflection->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (descriptor->FindFieldByNumber(unknown.field(i).number()))
            return Outcome::Unsupported;
    }
    const bool masks = top && hasSecrets(descriptor->full_name());
    // The body of an event is the one message inside another whose secrets
    // are masked.
    const bool bodyIsTop = top && descriptor == mirel::Event::descriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        const bool isMessage = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
        if (field->is_repeated()) {
            key(field, first);
            m_out += '[';
            const int size = reflection->FieldSize(message, field);
            for (int k = 0; k < size; ++k) {
                if (k)
                    m_out += ',';
                if (isMessage) {
                    const Outcome outcome = this->message(reflection->GetRepeatedMessage(message, field, k), false,
                                                          insideAny);
                    if (outcome != Outcome::Done)
                        return outcome;
                } else {
                    element(message, field, k);
                }
                if (isFull())
                    return Outcome::Full;
            }
            m_out += ']';
        } else if (isMessage) {
            if (!reflection->HasField(message, field))
                continue;
            key(field, first);
            const Outcome outcome = this->message(reflection->GetMessage(message, field), bodyIsTop, insideAny);
            if (outcome != Outcome::Done)
                return outcome;
        } else {
            key(field, first);
            scalar(message, field, masks);
        }
        first = false;
        if (isFull())
            return Outcome::Full;
    }
    return Outcome::Done;
}

/*
 * An Any as protobuf prints it: "@type" first, then the fields of the
 * message it holds. Only the plain case is written here: a type URL of
 * protobuf's own prefix that names a known message, and a value that is
 * that message as protobuf itself would have written it, with nothing
 * unknown at its top. protobuf prints the default values of an Any's body
 * only once it has met a field of it, and works from the value's bytes; for
 * anything else (an empty or odd Any, one inside another) it is asked.
 */
Outcome Writer::any(const Message &any, bool top, bool insideAny)
{
    const auto *packed = dynamic_cast<const google::protobuf::Any *>(&any);
    if (!packed || insideAny)
        return Outcome::Unsupported;
    const std::string &url = packed->type_url();
    const size_t prefixSize = sizeof(kTypeUrlPrefix) - 1;
    if (packed->value().empty() || url.compare(0, prefixSize, kTypeUrlPrefix) != 0)
        return Outcome::Unsupported;
    const Descriptor *descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(url.substr(prefixSize));
    if (!descriptor || !isWritable(descriptor))
        return Outcome::Unsupported;
    const Message *prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
    if (!prototype)
        return Outcome::Unsupported;
    std::unique_ptr<Message> body(prototype->New());
    if (!body->ParseFromString(packed->value()) || !body->GetReflection()->GetUnknownFields(*body).empty()
        || body->SerializeAsString() != packed->value())
        return Outcome::Unsupported;
    // The body of an event: the request that a reply's secrets may depend on
    // is not there.
    const Message *request = m_request;
    m_request = nullptr;
    m_out += "{\"@type\":";
    appendString(m_out, url);
    const Outcome outcome = fields(*body, top, true, false);
    m_request = request;
    if (outcome != Outcome::Done)
        return outcome;
    m_out += '}';
    return Outcome::Done;
}

QString write(const Message &message, const Message *request, int limit)
{
    Writer writer(request, limit);
    if (writer.message(message, true) == Outcome::Unsupported)
        return calljson::printWithProtobuf(message, request);
    return writer.text();
}

} // namespace

namespace calljson {

QString print(const Message &message, const Message *request)
{
    return write(message, request, 0);
}

QString printHead(const Message &message, int chars, const Message *request)
{
    Q_ASSERT(chars > 0);
    return write(message, request, chars);
}

QString printWithProtobuf(const Message &message, const Message *request)
{
    const std::unique_ptr<Message> masked = withoutSecrets(message, request);
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = false;
    options.always_print_primitive_fields = true;
    options.always_print_enums_as_ints = false;
    options.preserve_proto_field_names = true;
    std::string json;
    google::protobuf::util::MessageToJsonString(masked ? *masked : message, &json, options);
    return QString::fromStdString(json);
}

} // namespace calljson
