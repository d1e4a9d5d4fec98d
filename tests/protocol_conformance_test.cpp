// Holds the generated descriptors of the mirel.Api protocol against tables
// typed in by hand from the protocol's documentation. The front-end is built
// from its own copy of the schema, so every name, number, type and label
// here must match it exactly; the tables are deliberately not derived from
// the .proto files.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "api.grpc.pb.h"
#include "api.pb.h"
#include "check.pb.h"
#include "common.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// Forces the generated code of every schema file into the generated pool.
const DescriptorPool *pool()
{
    // Nothing else in this program refers to the service's schema file, so
    // without this reference the linker would leave its registration out of
    // the static library.
    const void *volatile serviceSchema = &descriptor_table_api_2eproto;
    // The volatile pointer keeps the compiler from discarding the otherwise unused local, so the
    // reference to the service file's descriptor table survives into the object code; this cast
    // only quiets the unused-variable warning.
    static_cast<void>(serviceSchema);
    // Asking one message of each schema file for its descriptor makes every file's generated code
    // linked and registered before the pool is searched: Arg for common.proto, Event for
    // events.proto, Check for check.proto, TableRequest for dialogs.proto and UpdateActionsRequest
    // for misc.proto. The imported google/protobuf/any.proto is reached through events.proto.
    mirel::Arg::descriptor();
    mirel::Event::descriptor();
    mirel::Check::descriptor();
    mirel::TableRequest::descriptor();
    mirel::UpdateActionsRequest::descriptor();
    // Each test calls pool() again instead of caching the result, so whichever test runs first
    // still triggers the references above.
    return DescriptorPool::generated_pool();
}

// ---------------------------------------------------------------- files

struct FileRow {
    // Path as registered in the pool, which is what FindFileByName expects, for example
    // "check.proto".
    const char *name;
    // Paths of the imported files. The test compares them as sets, so their order in the table and
    // in the schema does not matter.
    std::vector<std::string> imports;
    // Nested types such as Check.Position are not listed here; TablesCoverEveryType reaches them
    // through the message rows instead.
    std::set<std::string> messages; // top level only
    std::set<std::string> enums;    // top level only
};

// Only the five schema files are listed. The service's own file is not here, so neither
// SchemaFiles nor TablesCoverEveryType walks it; the service is checked by name in
// ServiceMethodsInOrder. The Ev-prefixed names add up to 20 in events.proto and 13 in check.proto,
// which is the 33 that ThirtyThreeEventMessages expects.
const std::vector<FileRow> kFiles = {
    {"common.proto", {}, {"Arg", "Image"},
     {"InputSource", "InputType", "Result", "ShutdownType", "ErrorCause"}},
    {"events.proto", {"google/protobuf/any.proto", "common.proto"},
     {"EventsRequest", "Event",
      // the 20 events of this file
      "EvInit", "EvFailure", "EvAuth", "EvGetProduct", "EvAction", "EvAccessTest",
      "EvShutdown", "EvGetPickList", "EvCustomerLang", "EvGetCashBalance",
      "EvMoneyOperation", "EvCustomerMode", "EvUpdateTable", "EvGetMenu",
      "EvTrainingMode", "EvMode", "EvPrint", "EvCanOpenCheck", "EvSaleCertificate",
      "EvSearchImage"},
     {}},
    {"check.proto", {"common.proto"},
     {// the 13 sale events
      "EvAddItem", "EvSubtotal", "EvBackToForming", "EvAddPayment", "EvClose",
      "EvRemoveItem", "EvChangeQuantity", "EvCancelCheck", "EvSetCustomerAddress",
      "EvCheckItems", "EvReturn", "EvReturnSelect", "EvReturnSelected",
      "AddItemResultRequest", "AddItemResultReply",
      "SubtotalResultRequest", "SubtotalResultReply",
      "BackToFormingResultRequest", "BackToFormingResultReply",
      "AddPaymentResultRequest", "AddPaymentResultReply",
      "CloseResultRequest", "CloseResultReply",
      "RemoveItemResultRequest", "RemoveItemResultReply",
      "ChangeQuantityResultRequest", "ChangeQuantityResultReply",
      "CancelCheckResultRequest", "CancelCheckResultReply",
      "SetCustomerAddressResultRequest", "SetCustomerAddressResultReply",
      "CheckItemsCompleteRequest", "CheckItemsCompleteReply",
      "EditCheckRequest", "EditCheckReply",
      "ReturnResultRequest", "ReturnResultReply",
      "ReturnSelectResultRequest", "ReturnSelectResultReply",
      "ReturnSelectedResultRequest", "ReturnSelectedResultReply",
      "Check", "UpdateCheckReply",
      "GetItemQuantityRequest", "GetItemQuantityReply",
      "GetItemWeightRequest", "GetItemWeightReply",
      "GetItemMarkRequest", "GetItemMarkReply",
      "CheckRestoredRequest", "CheckRestoredReply",
      "GetPaymentQrRequest", "GetPaymentQrReply",
      "ShowPaymentQrRequest", "ShowPaymentQrReply"},
     {}},
    {"dialogs.proto", {"common.proto"},
     {"MessageRequest", "MessageReply", "ChoiceRequest", "ChoiceReply",
      "MultiChoiceRequest", "MultiChoiceReply", "TextRequest", "TextReply",
      "InputRequest", "InputReply", "TextInputRequest", "TextInputReply",
      "PasswordRequest", "PasswordReply", "SetProgressRequest", "SetProgressReply",
      "TableRequest", "TableReply", "UpdateTableRequest", "UpdateTableReply",
      "PickListRequest", "PickListReply", "CustomerAddressRequest",
      "CustomerAddressReply", "PayWithBonusRequest", "PayWithBonusReply",
      "IdentifyClientRequest", "IdentifyClientReply"},
     {}},
    {"misc.proto", {"common.proto"},
     {"InitCompleteRequest", "InitCompleteReply",
      "AuthResultRequest", "AuthResultReply",
      "GetProductResultRequest", "GetProductResultReply",
      "ActionResultRequest", "ActionResultReply",
      "AccessTestResultRequest", "AccessTestResultReply",
      "ShutdownCompleteRequest", "ShutdownCompleteReply",
      "ShutdownRequest", "ShutdownReply",
      "GetPickListResultRequest", "GetPickListResultReply",
      "GetCashBalanceResultRequest", "GetCashBalanceResultReply",
      "MoneyOperationResultRequest", "MoneyOperationResultReply",
      "GetMenuResultRequest", "GetMenuResultReply",
      "PrintResultRequest", "PrintResultReply",
      "TrainingModeResultRequest", "TrainingModeResultReply",
      "DemoModeRequest", "DemoModeReply",
      "UpdateActionsRequest", "UpdateActionsReply",
      "CancelCallRequest", "CancelCallReply",
      "SetNotificationRequest", "SetNotificationReply",
      "SetPosInfoRequest", "SetPosInfoReply",
      "CanOpenCheckResultRequest", "CanOpenCheckResultReply",
      "SaleCertificateRequest", "SaleCertificateReply",
      "SearchImageRequest", "SearchImageReply"},
     {}},
};

// For each file, checks the syntax, the package, the absence of options, the imports, the
// top-level messages and enums, and that it holds no service.
TEST(ProtocolConformance, SchemaFiles)
{
    for (const FileRow &row : kFiles) {
        // Labels every failure inside this iteration with the file name, so a mismatch reports
        // which row it came from.
        SCOPED_TRACE(row.name);
        const FileDescriptor *file = pool()->FindFileByName(row.name);
        // ASSERT returns from the whole test body, so a missing file stops the checks of every
        // later row as well, not just this one.
        ASSERT_NE(file, nullptr);
        // The schemas must be proto3, whose rules (no required fields, packed repeated scalars by
        // default) the other tests assume.
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
        EXPECT_EQ(file->package(), "mirel");
        // FileOptions serializes to zero bytes only when no option at all is set in the file, so
        // any file-level option makes this fail.
        EXPECT_EQ(file->options().ByteSizeLong(), 0u) << "no file options";

        // The import names are collected into a vector and then compared as sets, so a reordered
        // import list still passes. For example, events.proto must import exactly {any.proto,
        // common.proto}.
        std::vector<std::string> imports;
        for (int i = 0; i < file->dependency_count(); ++i)
            imports.push_back(file->dependency(i)->name());
        EXPECT_EQ(std::set<std::string>(imports.begin(), imports.end()),
                  std::set<std::string>(row.imports.begin(), row.imports.end()));

        // Only top-level messages are gathered, matching the FileRow table; a nested message moved
        // to the top level would fail here.
        std::set<std::string> messages;
        for (int i = 0; i < file->message_type_count(); ++i)
            messages.insert(file->message_type(i)->name());
        EXPECT_EQ(messages, row.messages);

        // Top-level enums only; enums nested in messages are covered by kEnums and
        // TablesCoverEveryType.
        std::set<std::string> enums;
        for (int i = 0; i < file->enum_type_count(); ++i)
            enums.insert(file->enum_type(i)->name());
        EXPECT_EQ(enums, row.enums);
        // The five data files must not declare services; the single service lives in the file
        // referenced through the volatile pointer in pool().
        EXPECT_EQ(file->service_count(), 0) << "the service has a file of its own";
    }
}

// The event stream's filter names these messages; the bridge relies on the
// count and on the "Ev" prefix.
TEST(ProtocolConformance, ThirtyThreeEventMessages)
{
    // Names from events.proto and check.proto are gathered into one set, so the count below is the
    // total over both files.
    std::set<std::string> events;
    // Only these two files are scanned; an Ev-prefixed message in another file would not be
    // counted.
    for (const char *fileName : {"events.proto", "check.proto"}) {
        const FileDescriptor *file = pool()->FindFileByName(fileName);
        // The file name is streamed into the message, since there is no SCOPED_TRACE in this loop.
        ASSERT_NE(file, nullptr) << fileName;
        for (int i = 0; i < file->message_type_count(); ++i) {
            const std::string &name = file->message_type(i)->name();
            // A name counts only if it is longer than two characters, starts with "Ev" and has an
            // uppercase third letter. "EvAuth" passes, while "Event" and "EventsRequest" fail on
            // the lowercase 'e'. The cast to unsigned char keeps isupper defined for bytes above
            // 127.
            if (name.size() > 2 && name[0] == 'E' && name[1] == 'v' && std::isupper(static_cast<unsigned char>(name[2])))
                events.insert(name);
        }
    }
    // 20 events from events.proto plus 13 from check.proto; an Ev-prefixed helper message added to
    // either file would break this count.
    EXPECT_EQ(events.size(), 33u);
    // Spot checks that the first file's events are counted, not only a total that happens to come
    // out right.
    EXPECT_EQ(events.count("EvFailure"), 1u);
    // The same spot check for check.proto.
    EXPECT_EQ(events.count("EvAddItem"), 1u);
}

// ---------------------------------------------------------------- service

struct MethodRow {
    // Method name as declared in the service; it forms the last segment of the wire path.
    const char *name;
    // Request message name without the "mirel." package prefix, which the test prepends.
    const char *request;
    // Reply message name, also without the package prefix.
    const char *reply;
    // Defaults to false, so only the events row, the one method whose reply is a stream, has to
    // set it.
    bool serverStreaming = false;
};

// Rows are in the service's declaration order, because the test compares row i with method i.
// Moving a method in the schema breaks this test even when its types are unchanged.
const MethodRow kMethods[] = {
    {"events", "EventsRequest", "Event", true},
    {"initComplete", "InitCompleteRequest", "InitCompleteReply"},
    {"authResult", "AuthResultRequest", "AuthResultReply"},
    {"actionResult", "ActionResultRequest", "ActionResultReply"},
    {"accessTestResult", "AccessTestResultRequest", "AccessTestResultReply"},
    {"shutdownComplete", "ShutdownCompleteRequest", "ShutdownCompleteReply"},
    {"shutdown", "ShutdownRequest", "ShutdownReply"},
    {"getCashBalanceResult", "GetCashBalanceResultRequest", "GetCashBalanceResultReply"},
    {"moneyOperationResult", "MoneyOperationResultRequest", "MoneyOperationResultReply"},
    {"addItemResult", "AddItemResultRequest", "AddItemResultReply"},
    {"updateCheck", "Check", "UpdateCheckReply"}, // the only request not named after its method
    {"getItemQuantity", "GetItemQuantityRequest", "GetItemQuantityReply"},
    {"getItemWeight", "GetItemWeightRequest", "GetItemWeightReply"},
    {"getItemMark", "GetItemMarkRequest", "GetItemMarkReply"},
    {"subtotalResult", "SubtotalResultRequest", "SubtotalResultReply"},
    {"backToFormingResult", "BackToFormingResultRequest", "BackToFormingResultReply"},
    {"getProductResult", "GetProductResultRequest", "GetProductResultReply"},
    {"getPickListResult", "GetPickListResultRequest", "GetPickListResultReply"},
    {"addPaymentResult", "AddPaymentResultRequest", "AddPaymentResultReply"},
    {"getPaymentQr", "GetPaymentQrRequest", "GetPaymentQrReply"},
    {"showPaymentQr", "ShowPaymentQrRequest", "ShowPaymentQrReply"},
    {"closeResult", "CloseResultRequest", "CloseResultReply"},
    {"removeItemResult", "RemoveItemResultRequest", "RemoveItemResultReply"},
    {"changeQuantityResult", "ChangeQuantityResultRequest", "ChangeQuantityResultReply"},
    {"cancelCheckResult", "CancelCheckResultRequest", "CancelCheckResultReply"},
    {"checkItemsComplete", "CheckItemsCompleteRequest", "CheckItemsCompleteReply"},
    {"editCheck", "EditCheckRequest", "EditCheckReply"},
    {"returnResult", "ReturnResultRequest", "ReturnResultReply"},
    {"returnSelectResult", "ReturnSelectResultRequest", "ReturnSelectResultReply"},
    {"returnSelectedResult", "ReturnSelectedResultRequest", "ReturnSelectedResultReply"},
    {"getMenuResult", "GetMenuResultRequest", "GetMenuResultReply"},
    {"printResult", "PrintResultRequest", "PrintResultReply"},
    {"trainingModeResult", "TrainingModeResultRequest", "TrainingModeResultReply"},
    {"demoMode", "DemoModeRequest", "DemoModeReply"},
    {"updateActions", "UpdateActionsRequest", "UpdateActionsReply"},
    {"setCustomerAddressResult", "SetCustomerAddressResultRequest", "SetCustomerAddressResultReply"},
    {"checkRestored", "CheckRestoredRequest", "CheckRestoredReply"},
    {"cancelCall", "CancelCallRequest", "CancelCallReply"},
    {"setNotification", "SetNotificationRequest", "SetNotificationReply"},
    {"setPosInfo", "SetPosInfoRequest", "SetPosInfoReply"},
    {"message", "MessageRequest", "MessageReply"},
    {"choice", "ChoiceRequest", "ChoiceReply"},
    {"multiChoice", "MultiChoiceRequest", "MultiChoiceReply"},
    {"text", "TextRequest", "TextReply"},
    {"input", "InputRequest", "InputReply"},
    {"textInput", "TextInputRequest", "TextInputReply"},
    {"password", "PasswordRequest", "PasswordReply"},
    {"setProgress", "SetProgressRequest", "SetProgressReply"},
    {"table", "TableRequest", "TableReply"},
    {"updateTable", "UpdateTableRequest", "UpdateTableReply"},
    {"pickList", "PickListRequest", "PickListReply"},
    {"customerAddress", "CustomerAddressRequest", "CustomerAddressReply"},
    {"payWithBonus", "PayWithBonusRequest", "PayWithBonusReply"},
    {"identifyClient", "IdentifyClientRequest", "IdentifyClientReply"},
    {"canOpenCheckResult", "CanOpenCheckResultRequest", "CanOpenCheckResultReply"},
    {"saleCertificate", "SaleCertificateRequest", "SaleCertificateReply"},
    {"searchImage", "SearchImageRequest", "SearchImageReply"},
};

// Checks the service's full name, its method count, and each method's name, request type, reply
// type and streaming flags, by position.
TEST(ProtocolConformance, ServiceMethodsInOrder)
{
    // The wire path of each method is "/" + this name + "/" + method name.
    EXPECT_STREQ(mirel::Api::service_full_name(), "mirel.Api");
    // This lookup succeeds only if pool() has pulled in the service's schema file through the
    // volatile reference.
    const auto *service = pool()->FindServiceByName("mirel.Api");
    ASSERT_NE(service, nullptr);
    // Asserting both counts before the loop guarantees that kMethods[i] stays within the array for
    // every method index.
    ASSERT_EQ(service->method_count(), 57);
    // std::size on the built-in array gives its row count at compile time, so a row added or
    // removed in the table shows up here.
    ASSERT_EQ(std::size(kMethods), 57u);

    for (int i = 0; i < service->method_count(); ++i) {
        const MethodRow &row = kMethods[i];
        // The trace is 1-based and carries the row name; for example, the eleventh method appears
        // as "11 updateCheck".
        SCOPED_TRACE(std::to_string(i + 1) + " " + row.name);
        const auto *method = service->method(i);
        EXPECT_EQ(method->name(), row.name);
        // The full name is "mirel." plus the table entry. For updateCheck this gives "mirel.Check"
        // rather than a name ending in Request.
        EXPECT_EQ(method->input_type()->full_name(), std::string("mirel.") + row.request);
        EXPECT_EQ(method->output_type()->full_name(), std::string("mirel.") + row.reply);
        // No method streams requests from the client, so this is asserted for every row instead of
        // being kept in the table.
        EXPECT_FALSE(method->client_streaming());
        EXPECT_EQ(method->server_streaming(), row.serverStreaming);
    }
}

// ---------------------------------------------------------------- enums

struct EnumRow {
    // Fully qualified name including enclosing messages, for example "mirel.Check.Payment.Type"
    // for an enum nested two messages deep.
    const char *name; // full name
    // Name and number pairs in declaration order; EnumValues compares them by position.
    std::vector<std::pair<std::string, int>> values;
};

// One row per enum in the five files, top-level or nested; TablesCoverEveryType fails if an enum
// of the schemas has no row here or a row names no enum. Each row starts with a zero value, which
// proto3 requires of the first enum value.
const std::vector<EnumRow> kEnums = {
    // common.proto
    {"mirel.Image.Type", {{"NONE", 0}, {"URL", 1}, {"BASE64", 2}}},
    {"mirel.InputSource", {{"KEYBOARD", 0}, {"SCANNER", 1}, {"MSR", 2}}},
    {"mirel.InputType", {{"UNSPECIFIED", 0}, {"TEXT", 1}, {"BINARY", 2}}},
    {"mirel.Result", {{"OK", 0}, {"ERROR", 1}, {"CANCELED", 2}}},
    {"mirel.ShutdownType", {{"UNDEFINED", 0}, {"RESTART", 1}, {"REBOOT", 2}, {"SHUTDOWN", 3}}},
    {"mirel.ErrorCause", {{"ERROR_UNDEFINED", 0}, {"ERROR_EGAISUTM", 1}}},
    // events.proto
    {"mirel.EvAuth.Type", {{"LOGIN", 0}, {"CASHIER_FORM", 1}}},
    {"mirel.EvGetProduct.Mode", {{"UNDEFINED", 0}, {"PRICECHECKER", 1}}},
    {"mirel.EvMode.Mode",
     {{"MENU", 0}, {"AUTH", 1}, {"WELCOME", 2}, {"FORMING", 3}, {"PAYMENT", 4},
      {"CLOSED", 5}, {"EDIT", 6}, {"RETURN_SELECT", 7}, {"RETURN_PAYMENT", 8},
      {"CASH_MANAGER", 9}}},
    {"mirel.EvPrint.TemplateType", {{"EXIT_GATE", 0}}},
    // check.proto
    {"mirel.EvAddItem.ItemType",
     {{"UNDEFINED", 0}, {"BAG", 1}, {"CARD", 2}, {"CARDBYPHONE", 3},
      {"CARDBYPAYMENTCODE", 4}, {"COUPON", 5}}},
    {"mirel.CloseResultRequest.Receipt", {{"PAPER", 0}, {"EMAIL", 1}}},
    {"mirel.EvReturnSelect.Type",
     {{"ALL", 0}, {"RESET", 1}, {"INPUT", 2}, {"QUANTITY", 3}, {"CLEAR", 4}}},
    {"mirel.Check.Payment.Type",
     {{"UNDEFINED", 0}, {"CASH", 1}, {"BANKCARD", 2}, {"BONUS", 3}, {"GIFTCARD", 4},
      {"QR", 5}, {"QRSCAN", 6}}},
    {"mirel.Check.DiffType", {{"ADD", 0}, {"REMOVE", 1}, {"UPDATE", 2}}},
    {"mirel.Check.ItemType",
     {{"UNDEFINED", 0}, {"POSITION", 1}, {"PAYMENT", 2}, {"CARD", 3}, {"COUPON", 4},
      {"DISCOUNT", 5}}},
    {"mirel.GetItemMarkRequest.Type", {{"EGAIS", 0}, {"DATAMATRIX", 1}}},
    // dialogs.proto
    {"mirel.InputRequest.Type", {{"UNDEFINED", 0}, {"MARK", 1}, {"BARCODE", 2}}},
    {"mirel.TableRequest.HeaderInfo.Alignment", {{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}}},
    {"mirel.CustomerAddressRequest.CustomerAddressType", {{"EMAIL", 0}, {"SMS", 1}}},
    // misc.proto
    {"mirel.AccessTestResultRequest.Result",
     {{"OK", 0}, {"ERROR", 1}, {"CANCELED", 2}, {"FORBIDDEN", 3}}},
    {"mirel.AccessTestResultRequest.Action",
     {{"NONE", 0}, {"PASSWORD", 1}, {"PASSWORDREPEAT", 2}}},
};

// Checks each enum's value count, then every value's name and number in declaration order.
TEST(ProtocolConformance, EnumValues)
{
    for (const EnumRow &row : kEnums) {
        SCOPED_TRACE(row.name);
        // FindEnumTypeByName takes the fully qualified name, so a nested enum is found through its
        // dotted path.
        const EnumDescriptor *e = pool()->FindEnumTypeByName(row.name);
        ASSERT_NE(e, nullptr);
        // The count is asserted before indexing, so row.values[i] below never goes past the end of
        // the table row.
        ASSERT_EQ(e->value_count(), static_cast<int>(row.values.size()));
        for (int i = 0; i < e->value_count(); ++i) {
            // Nested inside the enum's trace, so a failure names both the enum and the expected
            // value.
            SCOPED_TRACE(row.values[i].first);
            // Comparing by position means reordering values in the schema fails even if every name
            // keeps its number.
            EXPECT_EQ(e->value(i)->name(), row.values[i].first);
            // For example, mirel.ShutdownType's fourth value must be SHUTDOWN with number 3.
            EXPECT_EQ(e->value(i)->number(), row.values[i].second);
        }
    }
}

// ---------------------------------------------------------------- messages

enum Label { Singular, Repeated };

// One expected field of a message, looked up by name in MessageFields.
struct FieldRow {
    // Field name exactly as declared; it must also equal the field's JSON name.
    const char *name;
    // Field number on the wire. Gaps are allowed, as in UpdateActionsRequest, whose only field is
    // number 2.
    int number;
    // "string", "bool", "int32", "int64", or the full name of an enum or
    // message ("mirel.InputSource").
    const char *type;
    // Defaults to Singular, so only repeated fields need to name a label.
    Label label = Singular;
};

// Expected shape of one message, nested messages included, each under its own full name.
struct MessageRow {
    // For example "mirel.TableRequest.Row" for a message nested in TableRequest.
    const char *name; // full name
    // Fields may be listed in any order, since each is found by name. The message's field count
    // must match the length of this list.
    std::vector<FieldRow> fields;
};

// Shapes that the documentation gives once for several messages.
const std::vector<FieldRow> kResultErrorForCustomer = {
    {"result", 1, "mirel.Result"}, {"error", 2, "string"}, {"forCustomer", 3, "bool"}};
// Shape shared by ReturnSelectResultRequest, ReturnSelectedResultRequest,
// MoneyOperationResultRequest and CanOpenCheckResultRequest: the common result fields without
// forCustomer.
const std::vector<FieldRow> kResultError = {
    {"result", 1, "mirel.Result"}, {"error", 2, "string"}};
// Used for messages that must have no fields at all; the count check in MessageFields then
// requires zero fields.
const std::vector<FieldRow> kEmpty = {};

// One row per message type of the five files, nested messages included; TablesCoverEveryType
// requires the set of names here to equal the set in the schemas. Row order has no effect, since
// each row is looked up by name.
const std::vector<MessageRow> kMessages = {
    // ---- common.proto
    {"mirel.Arg", {{"name", 1, "string"}, {"value", 2, "string"}}},
    {"mirel.Image", {{"type", 1, "mirel.Image.Type"}, {"data", 2, "string"}}},

    // ---- events.proto
    {"mirel.EventsRequest",
     {{"types", 1, "string", Repeated}, {"exclude", 2, "bool"}, {"reconnect", 3, "bool"}}},
    {"mirel.Event", {{"body", 1, "google.protobuf.Any"}}},
    {"mirel.EvInit", {{"lang", 1, "string"}}},
    {"mirel.EvFailure", kEmpty},
    {"mirel.EvAuth",
     {{"input", 1, "string"}, {"source", 2, "mirel.InputSource"},
      {"type", 3, "mirel.EvAuth.Type"}}},
    {"mirel.EvGetProduct",
     {{"input", 1, "string"}, {"source", 2, "mirel.InputSource"},
      {"mode", 3, "mirel.EvGetProduct.Mode"}}},
    {"mirel.EvAction", {{"args", 1, "mirel.Arg", Repeated}}},
    {"mirel.EvAccessTest",
     {{"command", 1, "string"}, {"args", 2, "mirel.Arg", Repeated},
      {"password", 3, "string"}, {"source", 4, "mirel.InputSource"}}},
    {"mirel.EvShutdown", {{"type", 1, "mirel.ShutdownType"}}},
    {"mirel.EvGetPickList",
     {{"groupId", 1, "string"}, {"filter", 2, "string"}, {"codes", 3, "string", Repeated}}},
    {"mirel.EvCustomerLang", {{"lang", 1, "string"}}},
    {"mirel.EvGetCashBalance", kEmpty},
    {"mirel.EvMoneyOperation", {{"out", 1, "bool"}, {"sum", 2, "int64"}}},
    {"mirel.EvCustomerMode", {{"enabled", 1, "bool"}, {"lang", 2, "string"}}},
    {"mirel.EvUpdateTable", {{"from", 1, "int32"}, {"filter", 2, "string"}}},
    {"mirel.EvGetMenu", {{"id", 1, "int32"}}},
    {"mirel.EvTrainingMode", {{"enable", 1, "bool"}}},
    {"mirel.EvMode",
     {{"mode", 1, "mirel.EvMode.Mode"}, {"actions", 2, "mirel.EvMode.Action", Repeated},
      {"lang", 3, "string"}}},
    {"mirel.EvMode.Action",
     {{"id", 1, "string"}, {"command", 2, "string"}, {"args", 3, "mirel.Arg", Repeated}}},
    {"mirel.EvPrint",
     {{"templateType", 1, "mirel.EvPrint.TemplateType"}, {"args", 2, "mirel.Arg", Repeated}}},
    {"mirel.EvCanOpenCheck", kEmpty},
    {"mirel.EvSaleCertificate", kEmpty},
    {"mirel.EvSearchImage", {{"imageId", 1, "string"}}},

    // ---- check.proto
    {"mirel.EvAddItem",
     {{"input", 1, "string"}, {"source", 2, "mirel.InputSource"},
      {"itemType", 3, "mirel.EvAddItem.ItemType"}, {"quantity", 4, "int32"},
      {"selectedType", 5, "mirel.Check.ItemType"}, {"selectedId", 6, "int32"},
      {"rawdata", 7, "string"}, {"inputType", 8, "mirel.InputType"}}},
    {"mirel.AddItemResultRequest", kResultErrorForCustomer},
    {"mirel.SubtotalResultRequest", kResultErrorForCustomer},
    {"mirel.BackToFormingResultRequest", kResultErrorForCustomer},
    {"mirel.RemoveItemResultRequest", kResultErrorForCustomer},
    {"mirel.ChangeQuantityResultRequest", kResultErrorForCustomer},
    {"mirel.CancelCheckResultRequest", kResultErrorForCustomer},
    {"mirel.SetCustomerAddressResultRequest", kResultErrorForCustomer},
    {"mirel.AddPaymentResultRequest",
     {{"result", 1, "mirel.Result"}, {"error", 2, "string"}, {"forCustomer", 3, "bool"},
      {"errorCause", 4, "mirel.ErrorCause"}}},
    {"mirel.CloseResultRequest",
     {{"result", 1, "mirel.Result"}, {"error", 2, "string"}, {"forCustomer", 3, "bool"},
      {"receipt", 4, "mirel.CloseResultRequest.Receipt"}, {"checkId", 5, "string"},
      {"errorCause", 6, "mirel.ErrorCause"}, {"barcode", 7, "string"}}},
    {"mirel.ReturnResultRequest",
     {{"result", 1, "mirel.Result"}, {"error", 2, "string"}, {"selectItems", 3, "bool"}}},
    {"mirel.ReturnSelectResultRequest", kResultError},
    {"mirel.ReturnSelectedResultRequest", kResultError},
    {"mirel.AddItemResultReply", kEmpty},
    {"mirel.UpdateCheckReply", kEmpty},
    {"mirel.SubtotalResultReply", kEmpty},
    {"mirel.BackToFormingResultReply", kEmpty},
    {"mirel.AddPaymentResultReply", kEmpty},
    {"mirel.CloseResultReply", kEmpty},
    {"mirel.RemoveItemResultReply", kEmpty},
    {"mirel.ChangeQuantityResultReply", kEmpty},
    {"mirel.CancelCheckResultReply", kEmpty},
    {"mirel.SetCustomerAddressResultReply", kEmpty},
    {"mirel.CheckRestoredReply", kEmpty},
    {"mirel.CheckItemsCompleteReply", kEmpty},
    {"mirel.ReturnResultReply", kEmpty},
    {"mirel.ReturnSelectResultReply", kEmpty},
    {"mirel.ReturnSelectedResultReply", kEmpty},
    {"mirel.EditCheckReply", kEmpty},
    {"mirel.EvSubtotal", kEmpty},
    {"mirel.EvBackToForming", kEmpty},
    {"mirel.EvCancelCheck", kEmpty},
    {"mirel.EvCheckItems", kEmpty},
    {"mirel.EvReturnSelected", kEmpty},
    {"mirel.CheckItemsCompleteRequest", kEmpty},
    {"mirel.EditCheckRequest", kEmpty},
    {"mirel.EvAddPayment",
     {{"type", 1, "mirel.Check.Payment.TypeExt"}, {"sum", 2, "int64"},
      {"input", 3, "string"}, {"source", 4, "mirel.InputSource"}}},
    {"mirel.EvClose",
     {{"events", 1, "mirel.EvClose.Event", Repeated}, {"barcodeMask", 2, "string"}}},
    {"mirel.EvClose.Event", {{"name", 1, "string"}, {"value", 2, "string"}}},
    {"mirel.EvRemoveItem", {{"type", 1, "mirel.Check.ItemType"}, {"id", 2, "int32"}}},
    {"mirel.EvChangeQuantity", {{"id", 1, "int32"}, {"quantity", 2, "int32"}}},
    {"mirel.EvSetCustomerAddress", {{"address", 1, "string"}}},
    {"mirel.EvReturn", {{"mode", 1, "string"}}},
    {"mirel.EvReturnSelect",
     {{"type", 1, "mirel.EvReturnSelect.Type"}, {"id", 2, "int32"}, {"input", 3, "string"},
      {"rawdata", 4, "string"}}},
    {"mirel.Check",
     {{"diff", 1, "bool"},
      {"total", 2, "int64"},
      {"discount", 3, "int64"},
      {"paid", 4, "int64"},
      {"positions", 5, "mirel.Check.Position", Repeated},
      {"payments", 6, "mirel.Check.Payment", Repeated},
      {"cards", 7, "mirel.Check.Card", Repeated},
      {"coupons", 8, "mirel.Check.Coupon", Repeated},
      {"discounts", 9, "mirel.Check.Discount", Repeated},
      {"selectType", 10, "mirel.Check.ItemType"},
      {"selectId", 11, "int32"},
      {"paymentTypes", 12, "mirel.Check.Payment.TypeExt", Repeated},
      {"bonusToSpend", 13, "int64"},
      {"checkItems", 14, "bool"},
      {"cashBackLimit", 15, "int64"},
      {"couponsGiven", 16, "mirel.Check.Coupon", Repeated}}},
    {"mirel.Check.Position",
     {{"id", 1, "int32"},
      {"diff", 2, "mirel.Check.DiffType"},
      {"name", 3, "string"},
      {"barcode", 4, "string"},
      {"price", 5, "int64"},
      {"quantity", 6, "int32"},
      {"weight", 7, "int32"},
      {"unit", 8, "string"},
      {"sum", 9, "int64"},
      {"discount", 10, "int64"},
      {"visualVerify", 11, "bool"},
      {"lowWeight", 12, "bool"},
      {"bypassWeightControl", 13, "bool"},
      {"age", 14, "int32"},
      {"weightFromScale", 15, "bool"},
      {"fuzzyWeight", 16, "bool"},
      {"returnQuantity", 17, "int32"},
      {"returnWeight", 18, "int32"},
      {"consultant", 19, "string"},
      {"tags", 20, "string", Repeated}}},
    {"mirel.Check.Payment",
     {{"id", 1, "int32"}, {"diff", 2, "mirel.Check.DiffType"}, {"name", 3, "string"},
      {"sum", 4, "int64"}, {"type", 5, "mirel.Check.Payment.TypeExt"}}},
    {"mirel.Check.Payment.TypeExt",
     {{"type", 1, "mirel.Check.Payment.Type"}, {"code", 2, "int32"}}},
    {"mirel.Check.Card",
     {{"id", 1, "int32"}, {"diff", 2, "mirel.Check.DiffType"}, {"name", 3, "string"},
      {"balance", 4, "int64"}, {"hasBalance", 5, "bool"}, {"earn", 6, "int64"},
      {"canSpend", 7, "int64"}}},
    {"mirel.Check.Coupon",
     {{"id", 1, "int32"}, {"diff", 2, "mirel.Check.DiffType"}, {"name", 3, "string"},
      {"campaignName", 4, "string"}}},
    {"mirel.Check.Discount",
     {{"id", 1, "int32"}, {"diff", 2, "mirel.Check.DiffType"}, {"name", 3, "string"},
      {"verify", 4, "bool"}}},
    {"mirel.GetItemQuantityRequest",
     {{"name", 1, "string"}, {"fractional", 2, "bool"}, {"barcode", 3, "string"},
      {"quantity", 4, "int32"}, {"image", 5, "mirel.Image"}, {"price", 6, "int64"},
      {"setQuantityOne", 7, "bool"}}},
    {"mirel.GetItemQuantityReply", {{"result", 1, "bool"}, {"quantity", 2, "int32"}}},
    {"mirel.GetItemWeightRequest",
     {{"name", 1, "string"}, {"barcode", 2, "string"}, {"image", 3, "mirel.Image"},
      {"price", 4, "int64"}}},
    {"mirel.GetItemWeightReply", {{"result", 1, "bool"}, {"quantity", 2, "int32"}}},
    {"mirel.GetItemMarkRequest",
     {{"type", 1, "mirel.GetItemMarkRequest.Type"}, {"name", 2, "string"}}},
    {"mirel.GetItemMarkReply",
     {{"result", 1, "bool"}, {"input", 2, "string"}, {"rawdata", 3, "string"}}},
    {"mirel.CheckRestoredRequest", {{"inPayment", 1, "bool"}, {"returnMode", 2, "bool"}}},
    {"mirel.GetPaymentQrRequest", {{"title", 1, "string"}, {"message", 2, "string"}}},
    {"mirel.GetPaymentQrReply", {{"result", 1, "bool"}, {"input", 2, "string"}}},
    {"mirel.ShowPaymentQrRequest",
     {{"callId", 1, "int32"}, {"data", 2, "string"}, {"showCancel", 3, "bool"},
      {"timeout", 4, "int32"}}},
    {"mirel.ShowPaymentQrReply", {{"userCancel", 1, "bool"}}},

    // ---- dialogs.proto
    {"mirel.MessageRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"attention", 4, "bool"}, {"callId", 5, "int32"}}},
    {"mirel.MessageReply", kEmpty},
    {"mirel.ChoiceRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"okButton", 4, "string"}, {"cancelButton", 5, "string"}, {"attention", 6, "bool"},
      {"callId", 7, "int32"}}},
    {"mirel.ChoiceReply", {{"result", 1, "bool"}}},
    {"mirel.MultiChoiceRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"buttons", 4, "string", Repeated}, {"attention", 5, "bool"}, {"callId", 6, "int32"}}},
    {"mirel.MultiChoiceReply", {{"result", 1, "int32"}}},
    {"mirel.TextRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"showCancel", 4, "bool"}, {"showOk", 5, "bool"}, {"attention", 6, "bool"},
      {"callId", 7, "int32"}}},
    {"mirel.TextReply", {{"result", 1, "bool"}}},
    {"mirel.InputRequest",
     {{"forCustomer", 1, "bool"},
      {"title", 2, "string"},
      {"text", 3, "string"},
      {"input", 4, "string"},
      {"regexp", 5, "string"},
      {"canBeEmpty", 6, "bool"},
      {"sources", 7, "mirel.InputSource", Repeated},
      {"image", 8, "mirel.Image"},
      {"attention", 9, "bool"},
      {"mask", 10, "string"},
      {"checkRegExps", 11, "string", Repeated},
      {"okButton", 12, "string"},
      {"cancelButton", 13, "string"},
      {"type", 14, "mirel.InputRequest.Type"},
      {"callId", 15, "int32"},
      {"allowedTypes", 16, "mirel.InputType", Repeated}}},
    {"mirel.InputReply",
     {{"result", 1, "bool"}, {"input", 2, "string"}, {"source", 3, "mirel.InputSource"},
      {"rawdata", 4, "string"}, {"inputType", 5, "mirel.InputType"}}},
    {"mirel.TextInputRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"input", 4, "string"}, {"regexp", 5, "string"},
      {"sources", 6, "mirel.InputSource", Repeated}, {"attention", 7, "bool"},
      {"callId", 8, "int32"}, {"hideInput", 9, "bool"}}},
    {"mirel.TextInputReply",
     {{"result", 1, "bool"}, {"input", 2, "string"}, {"source", 3, "mirel.InputSource"}}},
    {"mirel.PasswordRequest",
     {{"forCustomer", 1, "bool"}, {"title", 2, "string"}, {"text", 3, "string"},
      {"showCancel", 4, "bool"}, {"sources", 5, "mirel.InputSource", Repeated},
      {"attention", 6, "bool"}, {"callId", 7, "int32"}}},
    {"mirel.PasswordReply", {{"input", 1, "string"}, {"source", 2, "mirel.InputSource"}}},
    {"mirel.SetProgressRequest", {{"value", 1, "int32"}, {"text", 2, "string"}}},
    {"mirel.SetProgressReply", kEmpty},
    {"mirel.TableRequest",
     {{"title", 1, "string"},
      {"text", 2, "string"},
      {"headers", 3, "mirel.TableRequest.HeaderInfo", Repeated},
      {"showHeaders", 4, "bool"},
      {"rows", 5, "mirel.TableRequest.Row", Repeated},
      {"more", 6, "bool"},
      {"filter", 7, "string"},
      {"showFilter", 8, "bool"},
      {"select", 9, "int32"},
      {"forCustomer", 10, "bool"},
      {"okButton", 11, "string"},
      {"cancelButton", 12, "string"},
      {"attention", 13, "bool"},
      {"callId", 14, "int32"}}},
    {"mirel.TableRequest.Row", {{"id", 1, "string"}, {"cells", 2, "string", Repeated}}},
    {"mirel.TableRequest.HeaderInfo",
     {{"name", 1, "string"}, {"width", 2, "int32"},
      {"align", 3, "mirel.TableRequest.HeaderInfo.Alignment"}}},
    {"mirel.TableReply", {{"result", 1, "bool"}, {"id", 2, "string"}, {"number", 3, "int32"}}},
    {"mirel.UpdateTableRequest",
     {{"rows", 1, "mirel.TableRequest.Row", Repeated}, {"more", 2, "bool"}}},
    {"mirel.UpdateTableReply", kEmpty},
    {"mirel.PickListRequest",
     {{"title", 1, "string"}, {"items", 2, "mirel.PickListRequest.Item", Repeated},
      {"forCustomer", 3, "bool"}, {"attention", 4, "bool"}, {"callId", 5, "int32"}}},
    {"mirel.PickListRequest.Item",
     {{"name", 1, "string"}, {"image", 2, "mirel.Image"}, {"isGroup", 3, "bool"},
      {"id", 4, "string"}, {"price", 5, "int64"}, {"unit", 6, "string"}}},
    {"mirel.PickListReply", {{"selected", 1, "string"}}},
    {"mirel.CustomerAddressRequest",
     {{"defaultAddress", 1, "string"},
      {"types", 2, "mirel.CustomerAddressRequest.CustomerAddressType", Repeated},
      {"callId", 3, "int32"}}},
    {"mirel.CustomerAddressReply", {{"input", 1, "string"}}},
    {"mirel.PayWithBonusRequest",
     {{"card", 1, "mirel.PayWithBonusRequest.Card"}, {"due", 2, "int64"},
      {"callId", 3, "int32"}}},
    {"mirel.PayWithBonusRequest.Card",
     {{"id", 1, "int32"}, {"name", 2, "string"}, {"balance", 3, "int64"},
      {"hasBalance", 4, "bool"}, {"earn", 5, "int64"}, {"canSpend", 6, "int64"}}},
    {"mirel.PayWithBonusReply", {{"result", 1, "int64"}}},
    {"mirel.IdentifyClientRequest",
     {{"title", 1, "string"}, {"text", 2, "string"}, {"clientFio", 3, "string"},
      {"checkedText", 4, "string"}, {"checkedTextFontColor", 5, "string"},
      {"checkedTextBackgroundColor", 6, "string"}, {"okButton", 7, "string"},
      {"cancelButton", 8, "string"}, {"attention", 9, "bool"}, {"callId", 10, "int32"}}},
    {"mirel.IdentifyClientReply", {{"result", 1, "bool"}}},

    // ---- misc.proto
    {"mirel.InitCompleteRequest", kEmpty},
    {"mirel.ShutdownCompleteRequest", kEmpty},
    {"mirel.InitCompleteReply", kEmpty},
    {"mirel.AuthResultReply", kEmpty},
    {"mirel.GetProductResultReply", kEmpty},
    {"mirel.ActionResultReply", kEmpty},
    {"mirel.AccessTestResultReply", kEmpty},
    {"mirel.ShutdownCompleteReply", kEmpty},
    {"mirel.ShutdownReply", kEmpty},
    {"mirel.GetPickListResultReply", kEmpty},
    {"mirel.GetCashBalanceResultReply", kEmpty},
    {"mirel.MoneyOperationResultReply", kEmpty},
    {"mirel.GetMenuResultReply", kEmpty},
    {"mirel.PrintResultReply", kEmpty},
    {"mirel.TrainingModeResultReply", kEmpty},
    {"mirel.DemoModeReply", kEmpty},
    {"mirel.UpdateActionsReply", kEmpty},
    {"mirel.CancelCallReply", kEmpty},
    {"mirel.SetNotificationReply", kEmpty},
    {"mirel.SetPosInfoReply", kEmpty},
    {"mirel.CanOpenCheckResultReply", kEmpty},
    {"mirel.SaleCertificateReply", kEmpty},
    {"mirel.SearchImageReply", kEmpty},
    {"mirel.ActionResultRequest", kResultErrorForCustomer},
    {"mirel.PrintResultRequest", kResultErrorForCustomer},
    {"mirel.TrainingModeResultRequest", kResultErrorForCustomer},
    {"mirel.SaleCertificateRequest", kResultErrorForCustomer},
    {"mirel.MoneyOperationResultRequest", kResultError},
    {"mirel.CanOpenCheckResultRequest", kResultError},
    {"mirel.AuthResultRequest",
     {{"result", 1, "bool"}, {"error", 2, "string"}, {"cashierName", 3, "string"}}},
    {"mirel.AccessTestResultRequest",
     {{"result", 1, "mirel.AccessTestResultRequest.Result"},
      {"action", 2, "mirel.AccessTestResultRequest.Action"},
      {"error", 3, "string"}}},
    {"mirel.GetProductResultRequest",
     {{"result", 1, "bool"},
      {"barcode", 2, "string"},
      {"name", 3, "string"},
      {"price", 4, "int64"},
      {"quantity", 5, "int32"},
      {"weight", 6, "int32"},
      {"requestWeight", 7, "bool"},
      {"lowWeight", 8, "bool"},
      {"bypassWeightControl", 9, "bool"},
      {"error", 10, "string"},
      {"fuzzyWeight", 11, "bool"},
      {"unit", 12, "string"}}},
    {"mirel.ShutdownRequest", {{"type", 1, "mirel.ShutdownType"}}},
    {"mirel.GetPickListResultRequest",
     {{"items", 1, "mirel.GetPickListResultRequest.Item", Repeated}}},
    {"mirel.GetPickListResultRequest.Item",
     {{"name", 1, "string"}, {"image", 2, "mirel.Image"}, {"isGroup", 3, "bool"},
      {"id", 4, "string"}, {"price", 5, "int64"}, {"unit", 6, "string"}}},
    {"mirel.GetCashBalanceResultRequest", {{"sum", 1, "int64"}}},
    {"mirel.GetMenuResultRequest", {{"items", 1, "mirel.GetMenuResultRequest.Item", Repeated}}},
    {"mirel.GetMenuResultRequest.Item",
     {{"text", 1, "string"}, {"command", 2, "string"}, {"args", 3, "mirel.Arg", Repeated}}},
    {"mirel.DemoModeRequest", {{"enable", 1, "bool"}}},
    {"mirel.UpdateActionsRequest",
     {{"actions", 2, "mirel.UpdateActionsRequest.Action", Repeated}}}, // no field 1
    {"mirel.UpdateActionsRequest.Action", {{"id", 1, "string"}, {"enable", 2, "bool"}}},
    {"mirel.CancelCallRequest", {{"callId", 1, "int32"}}},
    {"mirel.SetNotificationRequest",
     {{"messages", 1, "mirel.SetNotificationRequest.Message", Repeated}}},
    {"mirel.SetNotificationRequest.Message", {{"title", 1, "string"}, {"text", 2, "string"}}},
    {"mirel.SetPosInfoRequest", {{"cashCode", 1, "string"}, {"posVersion", 2, "string"}}},
    {"mirel.SearchImageRequest", {{"image", 1, "mirel.Image"}}},
};

// Renders a field's type in the same spelling as FieldRow::type, so the two can be compared as
// strings.
std::string typeOf(const FieldDescriptor *field)
{
    // Enum and message fields need their referenced type's name; every other type is a scalar,
    // named by its keyword.
    switch (field->type()) {
    case FieldDescriptor::TYPE_ENUM:
        // Fully qualified, for example "mirel.InputSource" or "mirel.EvAuth.Type".
        return field->enum_type()->full_name();
    case FieldDescriptor::TYPE_MESSAGE:
        // Also fully qualified, including types from other packages such as "google.protobuf.Any"
        // in Event.body.
        return field->message_type()->full_name();
    default:
        // type_name gives the schema keyword, for example "int32" or "string". A field declared
        // sint32 or fixed64 would yield that keyword and fail against the tables, which only use
        // string, bool, int32 and int64.
        return field->type_name();
    }
}

// For each table row, checks that the message exists, has no oneofs, and has exactly the listed
// fields with matching numbers, types, labels, JSON names and no options.
TEST(ProtocolConformance, MessageFields)
{
    for (const MessageRow &row : kMessages) {
        SCOPED_TRACE(row.name);
        // The full name includes enclosing messages, so nested rows such as "mirel.Check.Position"
        // resolve directly.
        const Descriptor *message = pool()->FindMessageTypeByName(row.name);
        ASSERT_NE(message, nullptr);
        // Any oneof declaration in the schema fails here, because the tables only describe plain
        // fields.
        EXPECT_EQ(message->oneof_decl_count(), 0);
        // Combined with the name lookups below, this catches a field present in the schema but
        // missing from the row, which the loop alone would not see.
        EXPECT_EQ(message->field_count(), static_cast<int>(row.fields.size()));
        for (const FieldRow &expected : row.fields) {
            SCOPED_TRACE(expected.name);
            // The lookup uses the declared proto name, not the JSON name; a renamed field shows up
            // here as not found.
            const FieldDescriptor *field = message->FindFieldByName(expected.name);
            // ASSERT leaves the whole test on a missing field, so rows after this one are not
            // checked until the table or schema is corrected.
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->number(), expected.number);
            EXPECT_EQ(typeOf(field), expected.type);
            // Compares only whether the field is repeated; proto3 without the optional keyword has
            // no other label to distinguish.
            EXPECT_EQ(field->is_repeated(), expected.label == Repeated);
            // A proto3 field marked optional would get explicit presence, which the tables do not
            // describe.
            EXPECT_FALSE(field->has_optional_keyword());
            // The log prints these names; the JSON name must not differ.
            EXPECT_EQ(field->json_name(), expected.name);
            // An empty FieldOptions serializes to zero bytes, so any field option, deprecated or
            // packed for example, fails here.
            EXPECT_EQ(field->options().ByteSizeLong(), 0u) << "no field options";
        }
    }
}

// Every type of the five files has a row above, so a type added to a schema
// without being documented (or a table row lost) shows up here.
void collectTypes(const Descriptor *message, std::set<std::string> &messages,
                  std::set<std::string> &enums)
{
    // Records this message and then walks its nested types depth first. Check, for example, yields
    // Check, Check.Position, Check.Payment and Check.Payment.TypeExt, together with the enums
    // found at each level.
    messages.insert(message->full_name());
    // Recursion covers any nesting depth, so an enum two levels down, such as Check.Payment.Type,
    // is still collected.
    for (int i = 0; i < message->nested_type_count(); ++i)
        collectTypes(message->nested_type(i), messages, enums);
    // Enums are gathered into their own set, to be compared against kEnums rather than kMessages.
    for (int i = 0; i < message->enum_type_count(); ++i)
        enums.insert(message->enum_type(i)->full_name());
}

// Builds the sets of every message and enum name defined in the five files and requires them to
// equal the sets of row names in kMessages and kEnums.
TEST(ProtocolConformance, TablesCoverEveryType)
{
    std::set<std::string> messages;
    std::set<std::string> enums;
    // Walks the files named in kFiles, so types of the service's own file are not part of this
    // comparison.
    for (const FileRow &row : kFiles) {
        const FileDescriptor *file = pool()->FindFileByName(row.name);
        // The file name is streamed into the message, because this loop has no SCOPED_TRACE.
        ASSERT_NE(file, nullptr) << row.name;
        for (int i = 0; i < file->message_type_count(); ++i)
            collectTypes(file->message_type(i), messages, enums);
        // Top-level enums are added here; nested ones come from collectTypes.
        for (int i = 0; i < file->enum_type_count(); ++i)
            enums.insert(file->enum_type(i)->full_name());
    }

    std::set<std::string> messageRows;
    // insert reports false when the name is already in the set. A second row for, say,
    // "mirel.Check" therefore fails here, which the set comparison below could not detect.
    for (const MessageRow &row : kMessages)
        EXPECT_TRUE(messageRows.insert(row.name).second) << "duplicate row " << row.name;
    std::set<std::string> enumRows;
    // The same duplicate check for enum rows.
    for (const EnumRow &row : kEnums)
        EXPECT_TRUE(enumRows.insert(row.name).second) << "duplicate row " << row.name;

    // Fails both ways: a message in the schemas without a row, or a row whose name matches no
    // message, for example one with a typo in an enclosing type.
    EXPECT_EQ(messages, messageRows);
    // The same two-way check for enums, nested and top-level together.
    EXPECT_EQ(enums, enumRows);
}

// Walks every field of every table row and requires each repeated enum field to use the packed
// encoding.
TEST(ProtocolConformance, RepeatedEnumsArePacked)
{
    // Counts the repeated enum fields met, so the total can be compared with the five the tables
    // describe.
    int repeatedEnums = 0;
    for (const MessageRow &row : kMessages) {
        // Only messages with a table row are scanned; TablesCoverEveryType makes that every
        // message of the five files.
        const Descriptor *message = pool()->FindMessageTypeByName(row.name);
        ASSERT_NE(message, nullptr) << row.name;
        for (int i = 0; i < message->field_count(); ++i) {
            const FieldDescriptor *field = message->field(i);
            // Only repeated enum fields are checked here; repeated string and message fields
            // cannot be packed.
            if (field->is_repeated() && field->type() == FieldDescriptor::TYPE_ENUM) {
                SCOPED_TRACE(field->full_name());
                ++repeatedEnums;
                // Proto3 packs repeated enums by default, and the field option check in
                // MessageFields rules out a packed=false override, so this holds only while both
                // stay true.
                EXPECT_TRUE(field->is_packed());
            }
        }
    }
    // sources of InputRequest, TextInputRequest and PasswordRequest,
    // InputRequest.allowedTypes and CustomerAddressRequest.types
    EXPECT_EQ(repeatedEnums, 5);
}

} // namespace
