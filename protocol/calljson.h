#pragma once

#include <QString>

namespace google {
namespace protobuf {
class Message;
} // namespace protobuf
} // namespace google

/*
 * The JSON of a message as the call log writes it: protobuf's JSON mapping
 * with the schema's field names, enums by name, every primitive field also at
 * its default value, no whitespace, and the secrets that the front-end
 * exchanges masked.
 *
 * print() and printHead() write it themselves, byte for byte as protobuf's
 * printer does, without the printer's detour through the wire format and its
 * default-value tree; a message they do not know how to write (a field type
 * or an Any body that the schema does not use that way) goes to protobuf's
 * printer, printWithProtobuf(). Any thread.
 */
namespace calljson {

// `request` is the call's request when `message` is its reply: whether a
// reply carries a secret may depend on what was asked.
QString print(const google::protobuf::Message &message, const google::protobuf::Message *request = nullptr);

// The beginning of print()'s text: the whole text when it has at most
// `chars` characters (UTF-16 code units), else at least its first
// `chars` + 1 characters, so that a caller that cuts the text at `chars`
// sees that there is more.
QString printHead(const google::protobuf::Message &message, int chars,
                  const google::protobuf::Message *request = nullptr);

// The same text from protobuf's own printer (run on a copy with the secrets
// masked).
QString printWithProtobuf(const google::protobuf::Message &message,
                          const google::protobuf::Message *request = nullptr);

} // namespace calljson
