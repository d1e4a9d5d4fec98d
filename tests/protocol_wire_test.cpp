// Wire facts of the mirel.Api protocol that a tidy-looking schema edit could
// break without any compile error: field numbers that the front-end reads,
// the packed encoding of repeated enums, enum numbers that this side does not
// know, the Any envelope of events, and the JSON form that the call log
// prints. Expected bytes are worked out by hand from the protobuf encoding
// rules (tag = number << 3 | wire type).

#include <gtest/gtest.h>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

#include <functional>
#include <memory>
#include <string>

#include "check.pb.h"
#include "common.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

namespace {

using google::protobuf::Message;

// The iterator-range constructor copies every value, zeros included, so expected wire bytes such
// as 0x00 stay in the string instead of ending it the way a C string would.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// Each byte becomes two lowercase hex digits and a space, so a failed EXPECT_EQ shows both
// encodings as readable byte lists. For example, "a" (0x61) followed by 0x01 prints as "61 01 ".
std::string hex(const std::string &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        // The high nibble comes first, then the low nibble on the next line, so 0xac prints as
        // "ac".
        out += digits[c >> 4];
        out += digits[c & 0xf];
        out += ' ';
    }
    return out;
}

// ---------------------------------------------------------------- numbers

TEST(ProtocolWire, UpdateActionsUsesFieldTwo)
{
    mirel::UpdateActionsRequest request;
    auto *action = request.add_actions();
    action->set_id("a");
    action->set_enable(true);

    // field 2, length-delimited, 5 bytes: { id (1) = "a", enable (2) = 1 }
    EXPECT_EQ(hex(request.SerializeAsString()),
              hex(bytes({0x12, 0x05, 0x0a, 0x01, 'a', 0x10, 0x01})));

    // A peer that wrote the list as field 1 is not understood: the entry
    // is kept as an unknown field, not read as an action.
    mirel::UpdateActionsRequest misnumbered;
    // The tag 0x0a is 1 << 3 | 2, meaning field 1 and length-delimited, where the real list uses
    // 0x12 = 2 << 3 | 2.
    ASSERT_TRUE(misnumbered.ParseFromString(bytes({0x0a, 0x05, 0x0a, 0x01, 'a', 0x10, 0x01})));
    // Parsing still succeeds, because an unknown field is not an error. Only the actions list
    // stays empty.
    EXPECT_EQ(misnumbered.actions_size(), 0);
}

// ---------------------------------------------------------------- packed enums

struct PackedCase {
    const char *name;
    // Each case returns a fresh message through the Message base, so one loop can serialize and
    // re-parse messages of any concrete type.
    std::function<std::unique_ptr<Message>()> build;
    std::string expected;
};

TEST(ProtocolWire, RepeatedEnumsArePacked)
{
    // In the first case, sources is field 7, so its tag is 7 << 3 | 2 = 58 = 0x3a. A length of 2
    // follows, then one varint per element.
    const PackedCase cases[] = {
        {"InputRequest.sources",
         [] {
             auto m = std::make_unique<mirel::InputRequest>();
             m->add_sources(mirel::SCANNER);
             m->add_sources(mirel::MSR);
             return m;
         },
         bytes({0x3a, 0x02, 0x01, 0x02})},
        {"InputRequest.allowedTypes", // field 16: the tag takes two bytes
         [] {
             auto m = std::make_unique<mirel::InputRequest>();
             // Field 16 gives 16 << 3 | 2 = 130, which needs two varint bytes: 130 & 0x7f = 0x02
             // with the continuation bit gives 0x82, then 130 >> 7 = 1 gives 0x01.
             m->add_allowedtypes(mirel::TEXT);
             m->add_allowedtypes(mirel::BINARY);
             return m;
         },
         bytes({0x82, 0x01, 0x02, 0x01, 0x02})},
        {"TextInputRequest.sources",
         [] {
             auto m = std::make_unique<mirel::TextInputRequest>();
             m->add_sources(mirel::KEYBOARD); // zero is still an element
             m->add_sources(mirel::SCANNER);
             return m;
         },
         bytes({0x32, 0x02, 0x00, 0x01})},
        {"PasswordRequest.sources",
         [] {
             // Field 5 gives the tag 5 << 3 | 2 = 42 = 0x2a. A single element still goes in a
             // packed block of length 1.
             auto m = std::make_unique<mirel::PasswordRequest>();
             m->add_sources(mirel::MSR);
             return m;
         },
         bytes({0x2a, 0x01, 0x02})},
        {"CustomerAddressRequest.types",
         [] {
             auto m = std::make_unique<mirel::CustomerAddressRequest>();
             // The expected bytes put SMS at 1 and EMAIL at 0, so the zero value is sent as an
             // element here too.
             m->add_types(mirel::CustomerAddressRequest::SMS);
             m->add_types(mirel::CustomerAddressRequest::EMAIL);
             return m;
         },
         bytes({0x12, 0x02, 0x01, 0x00})},
        {"empty list", // nothing at all is sent
         [] { return std::make_unique<mirel::InputRequest>(); }, std::string()},
    };

    for (const PackedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Message> message = c.build();
        const std::string wire = message->SerializeAsString();
        EXPECT_EQ(hex(wire), hex(c.expected));

        // New() makes an empty message of the same concrete type. Parsing the bytes back and
        // serializing again must give the same bytes, so order and count of the packed elements
        // survive a round trip. For the empty case, an empty string parses to an empty message.
        std::unique_ptr<Message> parsed(message->New());
        ASSERT_TRUE(parsed->ParseFromString(wire));
        EXPECT_EQ(parsed->SerializeAsString(), wire);
    }
}

// ---------------------------------------------------------------- unknown enum numbers

struct UnknownEnumCase {
    const char *name;
    std::function<std::unique_ptr<Message>()> make;
    std::string wire;
    // The reader casts back to the concrete type and returns the enum field as a plain int, so
    // numbers with no name in the enum can be compared.
    std::function<int(const Message &)> read;
    int number;
};

TEST(ProtocolWire, UnknownEnumNumbersSurvive)
{
    // Scalar enums use varint tags, for example 0x10 = 2 << 3 | 0. The mode value 300 is
    // 0b1_0010_1100: the low seven bits 0x2c with the continuation bit give 0xac, then 300 >> 7 =
    // 2 gives 0x02.
    const UnknownEnumCase cases[] = {
        {"package enum", [] { return std::unique_ptr<Message>(new mirel::EvAuth); },
         bytes({0x10, 0x07}), // source = 7
         [](const Message &m) { return int(static_cast<const mirel::EvAuth &>(m).source()); }, 7},
        {"nested enum", [] { return std::unique_ptr<Message>(new mirel::EvAddItem); },
         bytes({0x18, 0x09}), // itemType = 9, beyond COUPON
         [](const Message &m) { return int(static_cast<const mirel::EvAddItem &>(m).itemtype()); },
         9},
        {"two-byte number", [] { return std::unique_ptr<Message>(new mirel::EvMode); },
         bytes({0x08, 0xac, 0x02}), // mode = 300
         [](const Message &m) { return int(static_cast<const mirel::EvMode &>(m).mode()); }, 300},
        {"packed repeated enum", [] { return std::unique_ptr<Message>(new mirel::InputRequest); },
         bytes({0x3a, 0x02, 0x01, 0x05}), // sources = [SCANNER, 5]
         [](const Message &m) {
             const auto &r = static_cast<const mirel::InputRequest &>(m);
             // The case returns -1 when the count or the first element is not as expected, so only
             // a correctly read list can match 5.
             return r.sources_size() == 2 && r.sources(0) == mirel::SCANNER ? r.sources(1) : -1;
         },
         5},
        {"inside a nested message", [] { return std::unique_ptr<Message>(new mirel::EvAddPayment); },
         bytes({0x0a, 0x02, 0x08, 0x0b}), // type { type = 11 }
         [](const Message &m) {
             // The outer 0x0a 0x02 is field 1 holding two bytes of nested message. Inside it, 0x08
             // 0x0b is field 1 as a varint with the value 11.
             return int(static_cast<const mirel::EvAddPayment &>(m).type().type());
         },
         11},
    };

    for (const UnknownEnumCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Message> message = c.make();
        // Each case expects the field to keep the unnamed number as read and to write it back byte
        // for byte, rather than dropping it or moving it aside.
        ASSERT_TRUE(message->ParseFromString(c.wire));
        EXPECT_EQ(c.read(*message), c.number);
        EXPECT_EQ(hex(message->SerializeAsString()), hex(c.wire));
    }
}

// ---------------------------------------------------------------- event envelope

TEST(ProtocolWire, EventBodyTypeUrl)
{
    mirel::EvAddItem item;
    item.set_input("4600000000008");
    item.set_source(mirel::SCANNER);

    mirel::Event event;
    // PackFrom stores the serialized EvAddItem together with a type URL made of the default prefix
    // and the full message name. It returns false if serializing fails.
    ASSERT_TRUE(event.mutable_body()->PackFrom(item));
    EXPECT_EQ(event.body().type_url(), "type.googleapis.com/mirel.EvAddItem");

    mirel::Event received;
    ASSERT_TRUE(received.ParseFromString(event.SerializeAsString()));
    // Is() compares only the type URL. UnpackTo then parses the stored bytes into the target.
    EXPECT_TRUE(received.body().Is<mirel::EvAddItem>());
    mirel::EvAddItem unpacked;
    ASSERT_TRUE(received.body().UnpackTo(&unpacked));
    EXPECT_EQ(unpacked.input(), "4600000000008");
    EXPECT_EQ(unpacked.source(), mirel::SCANNER);
}

// ---------------------------------------------------------------- call log JSON

struct JsonCase {
    const char *name;
    std::function<std::unique_ptr<Message>()> build;
    const char *expected;
};

// Gives the compact form the call log compares against. With these options, zero and empty
// primitive fields are printed, and field names are kept as spelled in the schema, for example
// forCustomer and checkId.
std::string toLogJson(const Message &message)
{
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = false;
    options.always_print_primitive_fields = true;
    options.preserve_proto_field_names = true;
    std::string json;
    const auto status = google::protobuf::util::MessageToJsonString(message, &json, options);
    // A failed conversion is a non-fatal expectation, so the case still goes on to compare
    // whatever string was produced.
    EXPECT_TRUE(status.ok()) << status.ToString();
    return json;
}

TEST(ProtocolWire, CallLogJson)
{
    const JsonCase cases[] = {
        {"empty reply", [] { return std::make_unique<mirel::AddItemResultReply>(); }, "{}"},
        {"false bool and zero number are printed",
         [] { return std::make_unique<mirel::GetItemQuantityReply>(); },
         R"({"result":false,"quantity":0})"},
        {"zero enum prints its name",
         [] { return std::make_unique<mirel::AddItemResultRequest>(); },
         R"({"result":"OK","error":"","forCustomer":false})"},
        {"enum by name, field names as in the schema",
         [] {
             auto m = std::make_unique<mirel::CloseResultRequest>();
             m->set_result(mirel::ERROR);
             m->set_error("Ошибка");
             m->set_errorcause(mirel::ERROR_EGAISUTM);
             m->set_checkid("17");
             return m;
         },
         R"({"result":"ERROR","error":"Ошибка","forCustomer":false,"receipt":"PAPER",)"
         R"("checkId":"17","errorCause":"ERROR_EGAISUTM","barcode":""})"},
        {"nested enum prints its own name",
         [] {
             auto m = std::make_unique<mirel::AccessTestResultRequest>();
             m->set_result(mirel::AccessTestResultRequest::FORBIDDEN);
             m->set_action(mirel::AccessTestResultRequest::PASSWORDREPEAT);
             return m;
         },
         R"({"result":"FORBIDDEN","action":"PASSWORDREPEAT","error":""})"},
        {"int64 money prints as a string", // the proto3 JSON mapping of 64-bit numbers
         [] {
             auto m = std::make_unique<mirel::GetCashBalanceResultRequest>();
             m->set_sum(123456);
             return m;
         },
         R"({"sum":"123456"})"},
        {"repeated messages print as a list",
         [] {
             auto m = std::make_unique<mirel::UpdateActionsRequest>();
             m->add_actions()->set_id("pay");
             return m;
         },
         R"({"actions":[{"id":"pay","enable":false}]})"},
        {"repeated enums print by name",
         [] {
             auto m = std::make_unique<mirel::CustomerAddressRequest>();
             m->add_types(mirel::CustomerAddressRequest::SMS);
             m->add_types(mirel::CustomerAddressRequest::EMAIL);
             return m;
         },
         R"({"defaultAddress":"","types":["SMS","EMAIL"],"callId":0})"},
    };

    for (const JsonCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The unique_ptr returned by build() lives until the full expression ends, which is long
        // enough for toLogJson to read the message it points to.
        EXPECT_EQ(toLogJson(*c.build()), c.expected);
    }
}

} // namespace
