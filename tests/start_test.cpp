// The start handshake, the unfinished receipt of an earlier run, and the
// notification feed.
#include "bridgefixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <backbysaledocument.h>
#include <contextmanager.h>
#include <dbqueuenotifier.h>
#include <dialog.h>
#include <errornotifier.h>
#include <fnnotifier.h>
#include <mockfactory.h>
#include <ofdnotifier.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>
#include <uncloseddocumentlogic.h>

#include <dravonotifier.h>

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <QSaveFile>

#include <gtest/gtest.h>

namespace {

using testsupport::BridgeSandbox;

// Covers the bridge's start. EvInit from the front-end starts the core with START_POS, and once
// event 95 is handled the bridge sends setPosInfo and initComplete, preceded by checkRestored when
// the session holds an unfinished receipt with positions. Receipts for those cases come from
// documentWithTwoPositions: a sale, or a BackBySaleDocument for type 25, with positions 1 and 2
// priced 10.5 and 21. UnclosedDocumentLogic is checked to save and reload a receipt through a file
// that an unfinished write leaves intact. DravoNotifier is checked to merge the visible texts of
// several notifiers into one list, emitted only when the list changes.
QSharedPointer<AbstractDocument> documentWithTwoPositions(int type, EDocument::Status status)
{
    QSharedPointer<AbstractDocument> document(type == 25 ? static_cast<AbstractDocument *>(new BackBySaleDocument)
                                                          : new SaleDocument);
    document->setStatus(status);
    QVector<QSharedPointer<TGoodsItem>> items;
    for (int n : {1, 2}) {
        QSharedPointer<TGoodsItem> item(new TGoodsItem);
        item->setPosnum(n);
        item->setName(QStringLiteral("Товар %1").arg(n));
        item->setBcode(QStringLiteral("46000000000%1").arg(n));
        item->setPrice(10.5 * n);
        item->setQuantity(n);
        item->setTmc(QSharedPointer<Tmc>(new Tmc));
        items.append(item);
    }
    document->setGoodsItems(items);
    return document;
}

class StartTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    // Members initialise in declaration order, so sandbox already exists when makeBridge() is
    // called for this reference.
    testsupport::TestBridge &bridge = sandbox.makeBridge();
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();

    // Pushes the event onto the front-end's stream and waits until method has been recorded count
    // times in total. A failed ASSERT returns from this helper only, so callers keep running after
    // a timeout.
    void pushAndWait(const google::protobuf::Message &event, const std::string &method, int count = 1)
    {
        sandbox.frontEnd.pushEvent(event);
        ASSERT_TRUE(sandbox.frontEnd.waitCalls(method, count));
    }
};

// The first EvInit starts the core, which the default queue makes ready. Any EvInit after that
// runs no action and sends nothing.
TEST_F(StartTest, InitAnnouncesNoticesAndWaitsForTheCore)
{
    ASSERT_TRUE(sandbox.start());
    pushAndWait(mirel::EvInit(), "initComplete");
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setNotification", "setPosInfo", "initComplete"}));
    EXPECT_EQ(queue->history().at(0).getActionType(), control::START_POS);

    // Once the core is ready, EvInit is ignored altogether.
    sandbox.frontEnd.clearCalls();
    const int actions = queue->history().size();
    sandbox.frontEnd.pushEvent(mirel::EvInit());
    // Events are handled in order, so once shutdownComplete arrives, the EvInit pushed before it
    // has been processed.
    sandbox.frontEnd.pushEvent(mirel::EvShutdown()); // a marker that the EvInit was handled
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("shutdownComplete", 1));
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"shutdownComplete"}));
    EXPECT_EQ(queue->history().size(), actions);
}

// While the core is not ready, each EvInit adds one more front-end connection, and every
// setNotification goes to all of them. That gives 1 call after the first EvInit, 1 + 2 = 3 after
// the second, and 5 after the OfdNotifier notice.
TEST_F(StartTest, EveryInitBeforeTheCoreIsReadyAddsAConnection)
{
    queue->setBehaviour(control::START_POS, [](const control::Action &) { return true; }); // core not ready yet
    ASSERT_TRUE(sandbox.start());
    pushAndWait(mirel::EvInit(), "setNotification", 1);
    pushAndWait(mirel::EvInit(), "setNotification", 3); // the second EvInit is announced twice
    Singleton<OfdNotifier>::getInstance()->show("Нет связи с ОФД");
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("setNotification", 5));
    const auto &request = sandbox.frontEnd.calls("setNotification").back().as<mirel::SetNotificationRequest>();
    ASSERT_EQ(request.messages_size(), 1);
    EXPECT_EQ(request.messages(0).title(), "Предупреждение");
    EXPECT_EQ(request.messages(0).text(), "Нет связи с ОФД");
}

// A dialog opened inside START_POS reaches the front-end as a choice call. The front-end's yes
// comes back as the dialog's result, and DIALOG_CONFIRM is the last action queued.
TEST_F(StartTest, DialogRaisedByTheStartReachesTheFrontEndAndItsAnswerTheCore)
{
    core::BasicDialog::Result answer;
    int dialogId = 0;
    queue->setBehaviour(control::START_POS, [&](const control::Action &) {
        answer = MockFactory<Dialog>::creator()->exec(78, {{"customer", true}});
        // Event 95 is dispatched from inside the action, so the start completes and initComplete
        // is sent.
        Singleton<ActivityNotifier>::getInstance()->dispatch(Event(95));
        return true;
    });
    mirel::ChoiceReply yes;
    yes.set_result(true);
    sandbox.frontEnd.setHandler("choice", [&](const google::protobuf::Message &request,
                                               google::protobuf::Message *reply, grpc::ServerContext *) {
        // The call id is recorded to show that the request carried a positive dialog id.
        dialogId = static_cast<const mirel::ChoiceRequest &>(request).callid();
        reply->CopyFrom(yes);
        return grpc::Status::OK;
    });
    ASSERT_TRUE(sandbox.start());
    pushAndWait(mirel::EvInit(), "initComplete");
    EXPECT_GT(dialogId, 0);
    EXPECT_TRUE(answer.getData().toBool());
    EXPECT_EQ(queue->history().last().getActionType(), control::DIALOG_CONFIRM);
}

// Status 2 puts context 7 and status 3 puts context 8 in place of the one under MAIN_MENU, and the
// menu stays on top; an open receipt keeps the stack. checkRestored goes first, the receipt is
// mirrored once, and restoredCheckPending stays true until completeRestoring.
TEST_F(StartTest, RestoredReceiptComesFirstAndTheCoreGoesBackToPayment)
{
    struct Case
    {
        const char *name;
        int type;
        EDocument::Status status;
        bool inPayment;
        bool returnMode;
        EContext::Code context; // NONE: not changed
    } cases[] = {
        {"return in payment", 25, EDocument::Status(3), true, true, EContext::Code(8)},
        {"sale in payment", 1, EDocument::Status(2), true, false, EContext::Code(7)},
        {"sale being formed", 1, EDocument::OPEN, false, false, EContext::NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row builds its own sandbox and bridge. The fixture's bridge is not used here.
        BridgeSandbox box;
        auto &bridge = box.makeBridge();
        ContextManager *contexts = Singleton<ContextManager>::getInstance();
        // Builds the stack {6, MAIN_MENU}, with the menu on top.
        contexts->changeContext(EContext::Code(6), true);
        contexts->changeContext(EContext::MAIN_MENU, true);
        Singleton<Session>::getInstance()->setDocument(documentWithTwoPositions(c.type, c.status));

        bridge.handleEvent(Event(95));
        EXPECT_EQ(box.methods(), (std::vector<std::string>{"checkRestored", "setPosInfo", "initComplete"}));
        EXPECT_EQ(bridge.updates, 1);
        const auto &restored = box.frontEnd.calls("checkRestored").at(0).as<mirel::CheckRestoredRequest>();
        EXPECT_EQ(restored.inpayment(), c.inPayment);
        EXPECT_EQ(restored.returnmode(), c.returnMode);
        EXPECT_TRUE(bridge.restoredCheckPending);
        const QList<EContext::Code> expected =
            c.context == EContext::NONE ? QList<EContext::Code>{EContext::Code(6), EContext::MAIN_MENU}
                                        : QList<EContext::Code>{c.context, EContext::MAIN_MENU};
        EXPECT_EQ(contexts->contextStack(), expected);
    }
}

// For example, {prepare, open} with status 2 becomes {prepare, 7}, and with the menu on top the
// context below it is replaced while the menu stays. An empty stack gets just the new context, and
// status 1 leaves the stack unchanged.
TEST_F(StartTest, RestoredReceiptWithAnotherContextOnTop)
{
    // The menu context comes back on top only when it was active; the
    // context left for it is the one on top, whatever that is.
    const EContext::Code menu = EContext::MAIN_MENU, open = EContext::Code(6), prepare = EContext::Code(9);
    struct Case
    {
        const char *name;
        QList<EContext::Code> before;
        int status;
        QList<EContext::Code> after;
    } cases[] = {
        {"menu below the open document", {menu, open}, 2, {EContext::Code(7), menu}},
        {"no menu: the top is replaced", {open}, 3, {EContext::Code(8)}},
        {"no menu, two deep", {prepare, open}, 2, {prepare, EContext::Code(7)}},
        {"no context at all", {}, 3, {EContext::Code(8)}},
        {"status without a context: untouched", {menu, open}, 1, {menu, open}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BridgeSandbox box;
        auto &bridge = box.makeBridge();
        ContextManager *contexts = Singleton<ContextManager>::getInstance();
        contexts->setContextStack(c.before);
        Singleton<Session>::getInstance()->setDocument(documentWithTwoPositions(1, EDocument::Status(c.status)));
        bridge.handleEvent(Event(95));
        ASSERT_TRUE(bridge.restoredCheckPending);
        EXPECT_EQ(contexts->contextStack(), c.after);
    }
}

// A sale without positions is not offered for restoring.
TEST_F(StartTest, NothingToRestoreSendsTheHandshakeOnly)
{
    Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>(new SaleDocument));
    bridge.handleEvent(Event(95));
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setPosInfo", "initComplete"}));
    EXPECT_FALSE(bridge.restoredCheckPending);
}

// A document flagged drop-on-restore is swapped for another one in the session, without a
// checkRestored call.
TEST_F(StartTest, DroppedDocumentIsReplacedSilently)
{
    auto document = documentWithTwoPositions(1, EDocument::OPEN);
    document->setDropOnRestore(true);
    Singleton<Session>::getInstance()->setDocument(document);
    bridge.handleEvent(Event(95));
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setPosInfo", "initComplete"}));
    EXPECT_NE(Singleton<Session>::getInstance()->getDocument(), document);
    EXPECT_FALSE(bridge.restoredCheckPending);
}

// A QSaveFile destroyed without commit() discards what it wrote, so the earlier save still loads:
// type 25, status 3, two positions, the second priced 2 × 10.5 = 21.
TEST(UnclosedDocumentTest, SavedDocumentLoadsAgainAndAHalfWrittenOneNeverBreaksIt)
{
    testsupport::CoreSandbox core;
    const auto document = documentWithTwoPositions(25, EDocument::Status(3));
    ASSERT_TRUE(UnclosedDocumentLogic::save(*document));

    // A later write that dies half-way leaves the earlier file as it was.
    {
        QSaveFile file(UnclosedDocumentLogic::storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"version\":1,\"type\":1,\"positions\":[{\"posn");
        // no commit(): the process "died"
    }
    const auto loaded = UnclosedDocumentLogic::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getType(), 25);
    EXPECT_EQ(int(loaded->getStatus()), 3);
    ASSERT_EQ(loaded->getGoodsItems().size(), 2);
    EXPECT_EQ(loaded->getGoodsItems().at(1)->getName(), QStringLiteral("Товар 2"));
    EXPECT_DOUBLE_EQ(loaded->getGoodsItems().at(1)->getPrice(), 21.0);

    // A file that is not ours at all is no document.
    core.writeHostFile("/bellmora/cash/data/unclosed.json", "garbage");
    EXPECT_FALSE(UnclosedDocumentLogic::load());
    EXPECT_FALSE(MockFactory<UnclosedDocumentLogic>::creator()->restore(true));

    // A closed document leaves nothing behind.
    document->setStatus(EDocument::CLOSED);
    ASSERT_TRUE(UnclosedDocumentLogic::save(*document));
    EXPECT_FALSE(QFile::exists(UnclosedDocumentLogic::storePath()));
}

// Records the Russian text of each info message instead of showing it. texts is static because the
// factory below makes a new instance for every dialog.
class RecordingDialog : public Dialog
{
public:
    void showInfo(const tr::Tr &text, bool) override { texts << text.ru(); }
    static inline QStringList texts;
};

TEST_F(StartTest, CompletingTheRestoreRunsOnce)
{
    MockFactory<Dialog>::creator = [] { return QSharedPointer<Dialog>(new RecordingDialog); };
    RecordingDialog::texts.clear();
    Singleton<Session>::getInstance()->setDocument(documentWithTwoPositions(1, EDocument::Status(2)));
    bridge.handleEvent(Event(95));
    ASSERT_TRUE(bridge.restoredCheckPending);

    // The second call finds nothing pending, so one info dialog and one restored document are
    // recorded in total.
    bridge.completeRestoring();
    bridge.completeRestoring();
    EXPECT_FALSE(bridge.restoredCheckPending);
    EXPECT_EQ(RecordingDialog::texts, QStringList{QStringLiteral("Восстановлен незавершенный чек")});
    EXPECT_EQ(Singleton<Session>::getInstance()->restoredDocuments(), 1);
}

// Collects, in order, every list that messagesChanged emits, so a test can compare the whole
// sequence.
class NotifierTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    DravoNotifier notifier;
    QList<QStringList> lists;

    void SetUp() override
    {
        // The notifier is the connection's context, so the slot is dropped together with it.
        QObject::connect(&notifier, &DravoNotifier::messagesChanged, &notifier,
                         [this](const QStringList &messages) { lists << messages; });
    }

    QList<QStringList> announced() const { return lists; }
    // Each announced list as one readable line.
    std::vector<std::string> printed() const
    {
        std::vector<std::string> result;
        for (const QStringList &list : lists)
            result.push_back(("[" + list.join(", ") + "]").toStdString());
        return result;
    }
};

// The first text is kept while hidden and shown on setVisible. An identical update, or a visible
// notifier without text, emits nothing, so seven signals yield four lists.
TEST_F(NotifierTest, AnnouncesOnlyChangesOfTheShownTexts)
{
    OfdNotifier *ofd = Singleton<OfdNotifier>::getInstance();
    ErrorNotifier *errors = Singleton<ErrorNotifier>::getInstance();

    Q_EMIT ofd->updateNotification("ОФД: 3 документа");     // hidden: nothing
    Q_EMIT ofd->setVisibleOfdNotification(true);          // shown
    Q_EMIT ofd->updateNotification("ОФД: 4 документа");     // changed
    Q_EMIT ofd->updateNotification("ОФД: 4 документа");     // the same text: nothing
    Q_EMIT errors->setVisibleErrorNotification(true);     // no text yet: nothing
    Q_EMIT errors->updateErrorNotification("Ошибка ФН");   // two texts
    Q_EMIT ofd->updateNotification("");                   // cleared: shorter list

    ASSERT_EQ(announced().size(), 4);
    EXPECT_EQ(announced().at(0), QStringList{"ОФД: 3 документа"});
    EXPECT_EQ(announced().at(1), QStringList{"ОФД: 4 документа"});
    EXPECT_EQ(announced().at(2).size(), 2); // in the order of the senders' addresses
    EXPECT_TRUE(announced().at(2).contains("Ошибка ФН"));
    EXPECT_EQ(announced().at(3), QStringList{"Ошибка ФН"});
}

TEST_F(NotifierTest, SendAnnouncesTheListAsItIs)
{
    // send() emits the current list even when it has not changed: empty at first, then again after
    // setVisible already announced it.
    notifier.send();
    Q_EMIT Singleton<FnNotifier>::getInstance()->updateNotification("ФН заполнен");
    Q_EMIT Singleton<FnNotifier>::getInstance()->setVisible(true);
    notifier.send();
    EXPECT_EQ(announced(), (QList<QStringList>{{}, {"ФН заполнен"}, {"ФН заполнен"}}));
}

// A hidden notifier keeps taking texts, and on becoming visible again it shows the newest one.
// Hiding one that is already hidden emits nothing.
TEST_F(NotifierTest, HiddenNoticeLeavesTheListAndComesBackWithItsNewestText)
{
    OfdNotifier *ofd = Singleton<OfdNotifier>::getInstance();
    DBQueueNotifier *queue = Singleton<DBQueueNotifier>::getInstance();

    Q_EMIT ofd->updateNotification("ОФД: 3 документа");
    Q_EMIT ofd->setVisibleOfdNotification(true);          // shown
    Q_EMIT queue->updateNotification("Очередь: 5");
    Q_EMIT queue->setVisible(true);                       // both shown
    Q_EMIT ofd->setVisibleOfdNotification(false);         // hidden after it was shown: the other stays
    Q_EMIT ofd->updateNotification("ОФД: 7 документов");    // arrives while hidden: nothing
    Q_EMIT ofd->setVisibleOfdNotification(false);         // hidden again: nothing
    Q_EMIT queue->setVisible(false);                      // nothing shown
    Q_EMIT ofd->setVisibleOfdNotification(true);          // back, with the text that came while hidden

    // Two texts come in the order of their senders' addresses.
    const std::string both = announced().value(1).value(0) == "Очередь: 5" ? "[Очередь: 5, ОФД: 3 документа]"
                                                                           : "[ОФД: 3 документа, Очередь: 5]";
    EXPECT_EQ(printed(), (std::vector<std::string>{"[ОФД: 3 документа]", both, "[Очередь: 5]", "[]",
                                                   "[ОФД: 7 документов]"}));
}

} // namespace
