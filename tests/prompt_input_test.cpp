// The core's text, card and code entries on the front-end: the request
// that each parameter record gives, and the answer that each reply gives.
#include "bridgefixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <dialog.h>
#include <inputtextparams.h>
#include <mockfactory.h>
#include <scanbarcodeparams.h>
#include <singleton.h>

#include "dialogs.pb.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

using testsupport::BridgeSandbox;

// Status given to a front-end method so that its call fails; the "failed" cases of both reply
// tables set it, and every other case sets OK again because the status stays set on the method.
const grpc::Status kUnavailable(grpc::StatusCode::UNAVAILABLE, "front-end down");

class PromptInputTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    // Relies on member order: sandbox is declared first, so it is built before makeBridge is
    // called on it.
    testsupport::TestBridge &bridge = sandbox.makeBridge();

    // Customer-facing requests are expected in English and operator ones in the Russian defaults,
    // so each test starts with English translations of the "title" and "text" keys.
    void SetUp() override
    {
        tr::Tr::addTranslation("en", "title", "Card");
        tr::Tr::addTranslation("en", "text", "Present the card");
        tr::Tr::setUiLanguage("en");
    }

    template <typename T>
    T lastRequest(const std::string &method)
    {
        // An empty call list yields a default-constructed message, so a missing call fails on
        // field comparisons rather than on an empty vector.
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? T() : calls.back().as<T>();
    }

    // The arguments of the last typed answer that reached the core.
    static QVariantMap lastAnswer()
    {
        const auto history = Singleton<ActionQueueController>::getInstance()->history();
        // Walks the history from its newest end, so the first DIALOG_ANSWER found is the latest
        // one.
        for (auto it = history.crbegin(); it != history.crend(); ++it) {
            if (it->getActionType() == control::DIALOG_ANSWER)
                return it->getArguments();
        }
        // Marker map that no real answer has, so a test can tell "nothing posted" apart from an
        // answer with empty arguments.
        return {{"none", true}};
    }

    static InputTextParams textParams()
    {
        // Shared parameters: the pattern and initial text reach entry requests, while the mask
        // only reaches card entries (code 83) and the initial text does not.
        InputTextParams params;
        params.title = tr::Tr("title", "Карта");
        params.text = tr::Tr("text", "Приложите карту");
        params.pattern = "[0-9]+";
        params.initialText = "12";
        params.mask = "9999 9999";
        return params;
    }

    // Sets the reply for the "input" method. The raw data defaults to empty and the input type to
    // UNSPECIFIED, which the entry cases do not check.
    void replyInput(bool result, const char *input, mirel::InputSource source, const char *raw = "",
                    mirel::InputType type = mirel::UNSPECIFIED)
    {
        mirel::InputReply reply;
        reply.set_result(result);
        reply.set_input(input);
        reply.set_source(source);
        reply.set_rawdata(raw);
        reply.set_inputtype(type);
        sandbox.frontEnd.setReply("input", reply);
    }
};

TEST_F(PromptInputTest, TextParamsFillTheEntryRequest)
{
    // Defaults: the entry may not be empty, comes from every source and is
    // for the customer, in the customer's language.
    InputTextParams params = textParams();
    // Selects the InputRequest form; with false the same parameters go out as a textInput call.
    params.inputRequest = true;
    MockFactory<Dialog>::creator()->inputText(params);
    auto input = lastRequest<mirel::InputRequest>("input");
    EXPECT_TRUE(input.forcustomer());
    EXPECT_EQ(input.title(), "Card");
    EXPECT_EQ(input.text(), "Present the card");
    EXPECT_EQ(input.regexp(), "[0-9]+");
    EXPECT_EQ(input.input(), "12");
    EXPECT_FALSE(input.canbeempty());
    EXPECT_EQ(input.mask(), ""); // only card entries carry the mask
    // The default source mask gives all three sources in keyboard, scanner, reader order.
    ASSERT_EQ(input.sources_size(), 3);
    EXPECT_EQ(input.sources(0), mirel::KEYBOARD);
    EXPECT_EQ(input.sources(1), mirel::SCANNER);
    EXPECT_EQ(input.sources(2), mirel::MSR);

    // For the operator: Russian texts; the not-empty flag cleared.
    params.flags[InputTextParams::ForCustomer] = false;
    params.flags[InputTextParams::NotEmpty] = false;
    // Bit 1 is the keyboard; the answers below number the sources the same way (1 keyboard, 2
    // scanner, 4 reader).
    params.sourceMask = 1;
    MockFactory<Dialog>::creator()->inputText(params);
    input = lastRequest<mirel::InputRequest>("input");
    EXPECT_FALSE(input.forcustomer());
    EXPECT_EQ(input.title(), "Карта");
    EXPECT_EQ(input.text(), "Приложите карту");
    EXPECT_TRUE(input.canbeempty());
    ASSERT_EQ(input.sources_size(), 1);
    EXPECT_EQ(input.sources(0), mirel::KEYBOARD);

    // Without the input-request flag: a line of text.
    params.inputRequest = false;
    // Clears the recorded calls so that methods() lists only the call made by this step.
    sandbox.frontEnd.clearCalls();
    MockFactory<Dialog>::creator()->inputText(params);
    EXPECT_EQ(sandbox.methods(), std::vector<std::string>{"textInput"});
    const auto text = lastRequest<mirel::TextInputRequest>("textInput");
    EXPECT_FALSE(text.forcustomer());
    EXPECT_EQ(text.title(), "Карта");
    EXPECT_EQ(text.regexp(), "[0-9]+");
    EXPECT_EQ(text.input(), "12");
    EXPECT_FALSE(text.hideinput());
    // sourceMask 1 is still set from the operator step, hence a single source.
    ASSERT_EQ(text.sources_size(), 1);
}

TEST_F(PromptInputTest, DialogIdIsTheCallId)
{
    // Each code gets dialogId 70 + code, so code 83, for example, must come out with callid 153.
    for (int code : {80, 83, 84, 81, 82}) {
        SCOPED_TRACE(code);
        sandbox.frontEnd.clearCalls();
        bridge.handleEvent(Event(code, {{"dialogId", 70 + code}}));
        const auto calls = sandbox.frontEnd.calls();
        ASSERT_EQ(calls.size(), 1u);
        // The request type checked depends on which method the code went to.
        if (calls.front().method == "textInput")
            EXPECT_EQ(calls.front().as<mirel::TextInputRequest>().callid(), 70 + code);
        else
            EXPECT_EQ(calls.front().as<mirel::InputRequest>().callid(), 70 + code);
    }
}

TEST_F(PromptInputTest, CardEntryTakesMaskAndSources)
{
    InputTextParams params = textParams();
    // Mask 4 selects only the card reader.
    params.sourceMask = 4;
    params.inputRequest = false; // a card entry is always an InputRequest
    MockFactory<Dialog>::creator()->exec(83, {{"params", QVariant::fromValue(params)}});
    const auto request = lastRequest<mirel::InputRequest>("input");
    EXPECT_TRUE(request.forcustomer());
    EXPECT_EQ(request.title(), "Card");
    EXPECT_EQ(request.regexp(), "[0-9]+");
    EXPECT_EQ(request.mask(), "9999 9999");
    EXPECT_EQ(request.input(), ""); // no initial text
    EXPECT_FALSE(request.canbeempty());
    ASSERT_EQ(request.sources_size(), 1);
    EXPECT_EQ(request.sources(0), mirel::MSR);
}

TEST_F(PromptInputTest, EntryRepliesBecomeAnswers)
{
    struct Case
    {
        const char *name;
        // In the table, 84 also appears, for the declined card case.
        int code;           // 80 or 83
        bool inputRequest;  // for 80: the InputRequest form
        bool failed;        // the call fails
        bool result;
        const char *input;
        mirel::InputSource source;
        QVariantMap answer;
    } cases[] = {
        {"entry", 80, true, false, true, "123", mirel::MSR,
         {{"data", "123"}, {"source", 4}, {"rawdata", "raw"}}},
        {"entry declined: no data, the rest still sent", 80, true, false, false, "123", mirel::SCANNER,
         {{"data", QVariant()}, {"source", 2}, {"rawdata", "raw"}}},
        {"entry failed", 80, true, true, false, "", mirel::KEYBOARD,
         {{"data", QVariant()}, {"source", 1}, {"rawdata", ""}}},
        {"text", 80, false, false, true, "Иванов", mirel::KEYBOARD, {{"data", "Иванов"}, {"source", 1}}},
        {"text declined", 80, false, false, false, "Иванов", mirel::KEYBOARD, {{"data", QVariant()}, {"source", 1}}},
        {"text failed", 80, false, true, false, "", mirel::KEYBOARD, {{"data", QVariant()}, {"source", 1}}},
        {"card from the reader", 83, false, false, true, "4000", mirel::MSR, {{"data", "4000"}, {"source", 4}}},
        {"card declined", 84, false, false, false, "4000", mirel::MSR, {{"data", QVariant()}, {"source", 4}}},
        {"card failed", 83, false, true, false, "", mirel::KEYBOARD, {{"data", QVariant()}, {"source", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only code 80 without the InputRequest form goes to textInput; every other case replies
        // through "input".
        const bool textInput = c.code == 80 && !c.inputRequest;
        const std::string method = textInput ? "textInput" : "input";
        if (c.failed) {
            sandbox.frontEnd.setStatus(method, kUnavailable);
        } else if (textInput) {
            mirel::TextInputReply reply;
            reply.set_result(c.result);
            reply.set_input(c.input);
            reply.set_source(c.source);
            // Resets the status left by a previous failing case before the reply is set.
            sandbox.frontEnd.setStatus(method, grpc::Status::OK);
            sandbox.frontEnd.setReply(method, reply);
        } else {
            sandbox.frontEnd.setStatus(method, grpc::Status::OK);
            // The raw data "raw" reaches entry answers only: text answers carry no rawdata key,
            // and card answers in this table have none.
            replyInput(c.result, c.input, c.source, "raw");
        }
        InputTextParams params = textParams();
        params.inputRequest = c.inputRequest;
        const auto result = MockFactory<Dialog>::creator()->exec(c.code, {{"params", QVariant::fromValue(params)}});
        // Declined replies keep source and rawdata but post a null data. Failed calls post source
        // 1 with empty raw data, e.g. "entry failed" gives {data: null, source: 1, rawdata: ""}.
        EXPECT_EQ(lastAnswer(), c.answer);
        // A failed call has result false, so it counts as canceled too.
        EXPECT_EQ(result.canceled(), !c.result);
    }
}

TEST_F(PromptInputTest, ScanParamsFillTheRequest)
{
    // The picture must exist and open; its bytes come back base64-encoded in the request.
    QTemporaryFile picture;
    ASSERT_TRUE(picture.open());
    picture.write("PNG bytes");
    picture.flush();
    // English button texts, so the customer request must carry these rather than the Russian
    // defaults.
    tr::Tr::addTranslation("en", "ok", "No mark");
    tr::Tr::addTranslation("en", "cancel", "No discount");

    ScanBarcodeParams params;
    params.title = tr::Tr("title", "Карта");
    params.text = tr::Tr("text", "Приложите карту");
    params.checkPatterns = {QRegularExpression("01[0-9]{14}.*"), QRegularExpression("X+")};
    params.pictureFile = picture.fileName();
    // mark gives the MARK request type; continueWithoutMark makes canbeempty true.
    params.mark = true;
    params.continueWithoutMark = true;
    params.okButton = tr::Tr("ok", "Без маркировки");
    params.cancelButton = tr::Tr("cancel", "Нет скидки");
    MockFactory<Dialog>::creator()->scanBarcode(params);
    auto request = lastRequest<mirel::InputRequest>("input");
    EXPECT_TRUE(request.forcustomer());
    EXPECT_TRUE(request.attention());
    EXPECT_EQ(request.title(), "Card");
    EXPECT_EQ(request.text(), "Present the card");
    ASSERT_EQ(request.sources_size(), 1);
    EXPECT_EQ(request.sources(0), mirel::SCANNER);
    EXPECT_EQ(request.type(), mirel::InputRequest::MARK);
    ASSERT_EQ(request.checkregexps_size(), 2);
    EXPECT_EQ(request.checkregexps(0), "01[0-9]{14}.*");
    EXPECT_EQ(request.checkregexps(1), "X+");
    EXPECT_EQ(request.image().type(), mirel::Image::BASE64);
    EXPECT_EQ(request.image().data(), "UE5HIGJ5dGVz"); // base64 of "PNG bytes"
    EXPECT_EQ(request.okbutton(), "No mark");
    EXPECT_TRUE(request.canbeempty());
    EXPECT_EQ(request.cancelbutton(), "No discount");
    // Mask 3 is TEXT (1) plus BINARY (2), listed in that order.
    ASSERT_EQ(request.allowedtypes_size(), 2); // the default mask 3
    EXPECT_EQ(request.allowedtypes(0), mirel::TEXT);
    EXPECT_EQ(request.allowedtypes(1), mirel::BINARY);

    // A plain barcode scan: no picture when the file does not open, no
    // buttons unless set, the data types of the mask.
    ScanBarcodeParams plain;
    // A file name that cannot be opened, so the request must carry no image.
    plain.pictureFile = picture.fileName() + ".missing";
    // Mask 2 keeps only BINARY.
    plain.dataTypeMask = 2;
    MockFactory<Dialog>::creator()->scanBarcode(plain);
    request = lastRequest<mirel::InputRequest>("input");
    EXPECT_EQ(request.type(), mirel::InputRequest::BARCODE);
    EXPECT_FALSE(request.has_image());
    EXPECT_EQ(request.okbutton(), "");
    EXPECT_FALSE(request.canbeempty());
    EXPECT_EQ(request.cancelbutton(), "");
    EXPECT_EQ(request.checkregexps_size(), 0);
    ASSERT_EQ(request.allowedtypes_size(), 1);
    EXPECT_EQ(request.allowedtypes(0), mirel::BINARY);
}

TEST_F(PromptInputTest, ScanRepliesBecomeAnswers)
{
    struct Case
    {
        const char *name;
        bool withoutMarkAllowed;
        bool failed;
        bool result;
        const char *input;
        mirel::InputSource source;
        mirel::InputType type;
        QVariantMap answer;
        int scanResult;
    } cases[] = {
        {"scanned", false, false, true, "4600000000017", mirel::SCANNER, mirel::BINARY,
         {{"data", "4600000000017"}, {"rawdata", "raw"}, {"source", 2}, {"inputtype", 2}}, EScanResult::ACCEPTED},
        {"typed: not the scanner", false, false, true, "4600000000017", mirel::KEYBOARD, mirel::TEXT,
         {{"data", "4600000000017"}, {"rawdata", "raw"}, {"source", 0}, {"inputtype", 1}}, EScanResult::ACCEPTED},
        {"from the card reader", false, false, true, "1", mirel::MSR, mirel::UNSPECIFIED,
         {{"data", "1"}, {"rawdata", "raw"}, {"source", 0}, {"inputtype", 0}}, EScanResult::ACCEPTED},
        {"going on without a mark", true, false, true, "", mirel::KEYBOARD, mirel::UNSPECIFIED,
         {{"data", "withoutMark"}, {"rawdata", "raw"}, {"source", 0}, {"inputtype", 0}}, EScanResult::WITHOUT_MARK},
        {"empty without that choice", false, false, true, "", mirel::SCANNER, mirel::UNSPECIFIED,
         {{"data", ""}, {"rawdata", "raw"}, {"source", 2}, {"inputtype", 0}}, EScanResult::ACCEPTED},
        // A declined scan never reaches the core as a code.
        {"declined with a code", false, false, false, "4600000000017", mirel::SCANNER, mirel::BINARY,
         {{"data", QVariant()}, {"rawdata", ""}, {"source", 2}, {"inputtype", 2}}, EScanResult::NONE},
        {"declined, empty, mark optional", true, false, false, "", mirel::SCANNER, mirel::UNSPECIFIED,
         {{"data", QVariant()}, {"rawdata", ""}, {"source", 2}, {"inputtype", 0}}, EScanResult::NONE},
        {"failed", true, true, false, "", mirel::KEYBOARD, mirel::UNSPECIFIED,
         {{"data", QVariant()}, {"rawdata", ""}, {"source", 0}, {"inputtype", 0}}, EScanResult::NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failed) {
            sandbox.frontEnd.setStatus("input", kUnavailable);
        } else {
            // Resets the status left by the previous failing case before the reply is set.
            sandbox.frontEnd.setStatus("input", grpc::Status::OK);
            replyInput(c.result, c.input, c.source, "raw", c.type);
        }
        ScanBarcodeParams params;
        params.continueWithoutMark = c.withoutMarkAllowed;
        const auto result = MockFactory<Dialog>::creator()->scanBarcode(params);
        EXPECT_EQ(lastAnswer(), c.answer);
        EXPECT_EQ(result.getScanResult(), c.scanResult);
        // A scan counts as canceled exactly when its result is NONE.
        EXPECT_EQ(result.canceled(), c.scanResult == EScanResult::NONE);
    }
}

TEST_F(PromptInputTest, CancelledEntryPostsNothing)
{
    for (int code : {80, 81, 83}) {
        SCOPED_TRACE(code);
        // A CANCELLED status on the method the code uses (textInput for 80, input for 81 and 83)
        // must surface as InactivityTimeout.
        sandbox.frontEnd.setStatus(code == 80 ? "textInput" : "input", grpc::Status(grpc::StatusCode::CANCELLED, ""));
        // Clears the history so an answer left by earlier cases or tests cannot satisfy the "none"
        // check.
        Singleton<ActionQueueController>::getInstance()->clearHistory();
        EXPECT_THROW(MockFactory<Dialog>::creator()->exec(code, {}), InactivityTimeout);
        // Runs queued work first, so an answer posted late would still show up before the check.
        testsupport::processQueued();
        EXPECT_EQ(lastAnswer(), (QVariantMap{{"none", true}}));
        // The cancelled dialog must also be gone from the pending list, not only unanswered.
        EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
    }
}

} // namespace
