// The call log's own JSON printer against protobuf's printer, which it must
// follow byte for byte: every message type of the schema with random values
// (seeded), printed whole and cut at many lengths, and every code point.
// A protobuf release that prints differently fails here.
#include <calljson.h>

#include "check.pb.h"
#include "common.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Random messages per type; each is printed whole and cut at several lengths.
constexpr int kSamplesPerType = 40;
constexpr int kCutsPerSample = 6;

// The log's cut, as the client applies it.
QString cut(const QString &text)
{
    return text.size() < 1000 ? text : text.left(1000) + QStringLiteral("...");
}

void collect(const Descriptor *type, std::vector<const Descriptor *> &types)
{
    if (type->options().map_entry())
        return;
    types.push_back(type);
    for (int i = 0; i < type->nested_type_count(); ++i)
        collect(type->nested_type(i), types);
}

std::vector<const Descriptor *> schemaTypes()
{
    // The files of the schema that hold messages (the service's has none).
    const google::protobuf::FileDescriptor *const files[] = {
        mirel::Arg::descriptor()->file(), mirel::Event::descriptor()->file(), mirel::Check::descriptor()->file(),
        mirel::MessageRequest::descriptor()->file(), mirel::InitCompleteRequest::descriptor()->file()};
    std::vector<const Descriptor *> types;
    for (const auto *file : files) {
        for (int i = 0; i < file->message_type_count(); ++i)
            collect(file->message_type(i), types);
    }
    return types;
}

const Message &prototypeOf(const Descriptor *type)
{
    return *google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
}

// Code points that protobuf's printer escapes or that sit at the edges of
// UTF-8's lengths and of the planes.
const uint32_t kSpecialCodePoints[] = {
    0x00, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x1f, '"', '\\', '/', '<', '>', '&', '=', '\'', 0x7f, 0x80,
    0x9f, 0xa0, 0xad, 0x7ff, 0x800, 0x600, 0x603, 0x6dd, 0x70f, 0x17b4, 0x17b5, 0x200b, 0x200f, 0x2028,
    0x2029, 0x202e, 0x2060, 0x2064, 0x206a, 0x206f, 0xd7ff, 0xe000, 0xfeff, 0xfff9, 0xfffb, 0xfffd, 0xffff,
    0x10000, 0x1d173, 0x1d17a, 0xe0001, 0xe0020, 0xe007f, 0x10ffff, 0x0416 /* Ж */, 0x20ac /* € */};

// Byte sequences that are not UTF-8: each is read its own way.
const char *const kBrokenUtf8[] = {
    "\x80",             // a continuation byte alone
    "\xbf",
    "\xc3",             // cut by the end of the text
    "\xc3\x28",         // broken by an ASCII byte
    "\xe2\x82",         // three-byte sequence cut short
    "\xe2\x28\xa1",
    "\xf0\x9f\x98",     // four-byte sequence cut short
    "\xc0\x80",         // overlong NUL
    "\xc1\x81",         // overlong 'A'
    "\xe0\x80\xbc",     // overlong '<'
    "\xed\xa0\x80",     // a surrogate
    "\xed\xbf\xbf",
    "\xf4\x90\x80\x80", // past U+10FFFF
    "\xf7\xbf\xbf\xbf",
    "\xf8\x88\x80\x80\x80",
    "\xfe",
    "\xff",
};

void appendUtf8(std::string &text, uint32_t cp)
{
    if (cp < 0x80) {
        text += char(cp);
    } else if (cp < 0x800) {
        text += char(0xc0 | (cp >> 6));
        text += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        text += char(0xe0 | (cp >> 12));
        text += char(0x80 | ((cp >> 6) & 0x3f));
        text += char(0x80 | (cp & 0x3f));
    } else {
        text += char(0xf0 | (cp >> 18));
        text += char(0x80 | ((cp >> 12) & 0x3f));
        text += char(0x80 | ((cp >> 6) & 0x3f));
        text += char(0x80 | (cp & 0x3f));
    }
}

class Generator
{
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    std::string text()
    {
        std::string result;
        const int length = below(4) == 0 ? below(120) : below(12);
        for (int i = 0; i < length; ++i) {
            switch (below(8)) {
            case 0: appendUtf8(result, kSpecialCodePoints[below(std::size(kSpecialCodePoints))]); break;
            case 1: appendUtf8(result, 0x410 + below(64)); break; // Cyrillic
            case 2: {
                uint32_t cp = below(0x110000);
                if (cp >= 0xd800 && cp <= 0xdfff)
                    cp = 0xe000;
                appendUtf8(result, cp);
                break;
            }
            case 3:
                if (below(4) == 0)
                    result += kBrokenUtf8[below(std::size(kBrokenUtf8))];
                else
                    result += char(below(256));
                break;
            default: result += char(0x20 + below(0x5f));
            }
        }
        return result;
    }

    int32_t int32()
    {
        const int32_t edges[] = {0, 1, -1, INT32_MIN, INT32_MAX, 1000000};
        return chance(0.5) ? edges[below(std::size(edges))] : int32_t(m_random());
    }

    int64_t int64()
    {
        const int64_t edges[] = {0, 1, -1, INT64_MIN, INT64_MAX, 9007199254740993LL, -123456789012LL};
        return chance(0.5) ? edges[below(std::size(edges))] : int64_t((uint64_t(m_random()) << 32) | m_random());
    }

    int enumValue(const FieldDescriptor *field)
    {
        const auto *type = field->enum_type();
        if (chance(0.15)) {
            const int unknown[] = {77, -5, INT32_MAX, INT32_MIN, type->value_count()};
            const int number = unknown[below(std::size(unknown))];
            if (!type->FindValueByNumber(number))
                return number;
        }
        return type->value(below(type->value_count()))->number();
    }

    void fill(Message *message, int depth)
    {
        const Descriptor *type = message->GetDescriptor();
        if (type == google::protobuf::Any::descriptor()) {
            fillAny(static_cast<google::protobuf::Any *>(message), depth);
            return;
        }
        const auto *reflection = message->GetReflection();
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor *field = type->field(i);
            if (field->is_repeated()) {
                const int size = depth > 2 ? below(2) : (chance(0.3) ? 0 : below(8));
                for (int k = 0; k < size; ++k)
                    add(message, field, depth);
            } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                if (depth < 4 && chance(0.6))
                    fill(reflection->MutableMessage(message, field), depth + 1);
            } else if (chance(0.7)) {
                set(message, field);
            }
        }
        if (chance(0.1)) // a field of a newer schema
            reflection->MutableUnknownFields(message)->AddVarint(1000 + below(100), m_random());
        if (chance(0.05))
            reflection->MutableUnknownFields(message)->AddLengthDelimited(2000, text());
    }

    std::unique_ptr<Message> message(const Descriptor *type, int depth = 0)
    {
        std::unique_ptr<Message> result(prototypeOf(type).New());
        fill(result.get(), depth);
        return result;
    }

    const std::vector<const Descriptor *> &types() const { return m_types; }
    void setTypes(std::vector<const Descriptor *> types) { m_types = std::move(types); }

private:
    void set(Message *message, const FieldDescriptor *field)
    {
        const auto *reflection = message->GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: reflection->SetInt32(message, field, int32()); break;
        case FieldDescriptor::CPPTYPE_INT64: reflection->SetInt64(message, field, int64()); break;
        case FieldDescriptor::CPPTYPE_BOOL: reflection->SetBool(message, field, chance(0.5)); break;
        case FieldDescriptor::CPPTYPE_ENUM: reflection->SetEnumValue(message, field, enumValue(field)); break;
        case FieldDescriptor::CPPTYPE_STRING: reflection->SetString(message, field, text()); break;
        default: FAIL() << "a field type that the schema did not use: " << field->full_name();
        }
    }

    void add(Message *message, const FieldDescriptor *field, int depth)
    {
        const auto *reflection = message->GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: reflection->AddInt32(message, field, int32()); break;
        case FieldDescriptor::CPPTYPE_INT64: reflection->AddInt64(message, field, int64()); break;
        case FieldDescriptor::CPPTYPE_BOOL: reflection->AddBool(message, field, chance(0.5)); break;
        case FieldDescriptor::CPPTYPE_ENUM: reflection->AddEnumValue(message, field, enumValue(field)); break;
        case FieldDescriptor::CPPTYPE_STRING: reflection->AddString(message, field, text()); break;
        case FieldDescriptor::CPPTYPE_MESSAGE: fill(reflection->AddMessage(message, field), depth + 1); break;
        default: FAIL() << "a field type that the schema did not use: " << field->full_name();
        }
    }

    // Mostly a packed message of the schema, as the front-end sends; now and
    // then what a broken peer might.
    void fillAny(google::protobuf::Any *any, int depth)
    {
        const Descriptor *type = m_types[below(int(m_types.size()))];
        const std::string url = "type.googleapis.com/" + type->full_name();
        switch (below(12)) {
        case 0: break; // empty
        case 1: any->set_type_url(url); break;
        case 2: // a prefix of its own
            any->set_type_url("example.com/" + type->full_name());
            any->set_value(message(type, depth + 1)->SerializeAsString());
            break;
        case 3: any->set_type_url("type.googleapis.com/mirel.NoSuchEvent"); any->set_value("\x08\x01"); break;
        case 4: any->set_type_url(url); any->set_value(std::string("\x0a\x05hi", 4)); break; // cut short
        case 5: any->set_type_url(url); any->set_value("\x08\x01\x08\x02"); break; // repeated, duplicated or wrong type
        case 6: any->set_value("\x08\x01"); break; // no type
        default: {
            const auto body = message(type, depth + 1);
            any->set_type_url(url);
            any->set_value(body->SerializeAsString());
        }
        }
    }

    std::mt19937 m_random;
    std::vector<const Descriptor *> m_types;
};

// The request of a reply's call, when the schema has one: whether a reply's
// field is a secret may depend on it.
const Descriptor *requestTypeOf(const Descriptor *reply)
{
    const std::string &name = reply->full_name();
    const std::string suffix = "Reply";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return nullptr;
    return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        name.substr(0, name.size() - suffix.size()) + "Request");
}

// Strings that are not UTF-8 make protobuf complain on every print.
class QuietProtobuf
{
public:
    QuietProtobuf() { m_previous = google::protobuf::SetLogHandler([](auto...) {}); }
    ~QuietProtobuf() { google::protobuf::SetLogHandler(m_previous); }

private:
    google::protobuf::LogHandler *m_previous;
};

// Whole and cut at `cuts` lengths (and at the log's), the printer must give
// protobuf's text or, when cut, a beginning of it longer than the cut.
void expectSameText(Generator &random, const Message &message, const Message *request, int cuts)
{
    const QString expected = calljson::printWithProtobuf(message, request);
    ASSERT_EQ(calljson::print(message, request), expected) << message.DebugString();
    std::vector<int> lengths = {1000, 1 + random.below(std::max(1, expected.size() + 8))};
    for (int i = 1; i < cuts; ++i)
        lengths.push_back(1 + random.below(std::max(1, expected.size() + 8)));
    for (int length : lengths) {
        const QString head = calljson::printHead(message, length, request);
        if (expected.size() <= length) {
            ASSERT_EQ(head, expected) << "cut at " << length;
        } else {
            ASSERT_GT(head.size(), length) << "cut at " << length;
            ASSERT_TRUE(expected.startsWith(head)) << "cut at " << length << ": " << head.toStdString();
        }
    }
    ASSERT_EQ(cut(calljson::printHead(message, 1000, request)), cut(expected));
}

TEST(CallJsonTest, EveryTypeOfTheSchemaPrintsAsProtobufDoes)
{
    QuietProtobuf quiet;
    Generator random(20240519);
    const std::vector<const Descriptor *> types = schemaTypes();
    ASSERT_GT(types.size(), 150u);
    random.setTypes(types);
    for (const Descriptor *type : types) {
        SCOPED_TRACE(type->full_name());
        const Descriptor *requestType = requestTypeOf(type);
        for (int sample = 0; sample < kSamplesPerType; ++sample) {
            const auto message = random.message(type);
            const auto request = requestType && random.chance(0.7) ? random.message(requestType) : nullptr;
            ASSERT_NO_FATAL_FAILURE(expectSameText(random, *message, request.get(), kCutsPerSample));
        }
    }
}

// The messages that carry secrets, with the fields that decide whether a
// value is one set every way: the masks must come out as protobuf's copy
// with the masks applied prints them.
TEST(CallJsonTest, SecretsAreMaskedAsBefore)
{
    QuietProtobuf quiet;
    Generator random(7);
    random.setTypes(schemaTypes());
    for (int itemType = 0; itemType < 8; ++itemType) {
        mirel::EvAddItem item;
        item.set_input(itemType % 2 ? "4276123412341234" : "123");
        item.set_rawdata("raw-data");
        item.set_itemtype(mirel::EvAddItem::ItemType(itemType));
        mirel::Event event;
        event.mutable_body()->PackFrom(item);
        expectSameText(random, item, nullptr, 2);
        expectSameText(random, event, nullptr, 2);
    }
    for (bool hidden : {false, true}) {
        mirel::TextInputRequest request;
        request.set_hideinput(hidden);
        mirel::TextInputReply reply;
        reply.set_input("secret-pin");
        expectSameText(random, reply, &request, 2);
        expectSameText(random, reply, nullptr, 2);
    }
    for (int type = 0; type < 4; ++type) {
        mirel::InputRequest request;
        request.set_type(mirel::InputRequest::Type(type));
        mirel::InputReply reply;
        reply.set_input("5536913812345678");
        reply.set_rawdata("track2");
        expectSameText(random, reply, &request, 2);
    }
}

// Every code point (surrogates as the broken UTF-8 that encodes them), in
// strings long enough to be cut.
TEST(CallJsonTest, EveryCodePointIsEscapedAsProtobufEscapesIt)
{
    QuietProtobuf quiet;
    Generator random(11);
    random.setTypes(schemaTypes());
    constexpr uint32_t kPerString = 4096;
    for (uint32_t first = 0; first <= 0x10ffff; first += kPerString) {
        std::string text;
        for (uint32_t cp = first; cp < first + kPerString && cp <= 0x10ffff; ++cp)
            appendUtf8(text, cp);
        mirel::EvInit init;
        init.set_lang(text);
        ASSERT_NO_FATAL_FAILURE(expectSameText(random, init, nullptr, 1)) << "from U+" << std::hex << first;
    }
    for (const char *broken : kBrokenUtf8) {
        for (const char *around : {"", "a", "\xd0\x96", "<"}) {
            mirel::EvInit init;
            init.set_lang(std::string(around) + broken + around + broken);
            ASSERT_NO_FATAL_FAILURE(expectSameText(random, init, nullptr, 2));
        }
    }
}

// The printer must write the schema's messages itself: were it to hand them
// to protobuf, the tests above would compare protobuf with itself. A text
// that stops near the cut shows that it did.
TEST(CallJsonTest, SchemaMessagesArePrintedWithoutProtobuf)
{
    QuietProtobuf quiet;
    Generator random(3);
    const std::vector<const Descriptor *> types = schemaTypes();
    random.setTypes(types);
    for (const Descriptor *type : types) {
        SCOPED_TRACE(type->full_name());
        // Every field set, strings short: the whole text is far longer than
        // the cut.
        std::unique_ptr<Message> message(prototypeOf(type).New());
        const auto *reflection = message->GetReflection();
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor *field = type->field(i);
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING && !field->is_repeated())
                reflection->SetString(message.get(), field, "0123456789");
            else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && !field->is_repeated()
                     && field->message_type() == google::protobuf::Any::descriptor())
            {
                mirel::EvInit body;
                body.set_lang("ru");
                static_cast<google::protobuf::Any *>(reflection->MutableMessage(message.get(), field))
                    ->PackFrom(body);
            }
        }
        const QString whole = calljson::print(*message);
        if (whole.size() < 12)
            continue; // "{}" and the like
        EXPECT_LT(calljson::printHead(*message, 1).size(), whole.size()) << whole.toStdString();
    }
}

} // namespace
