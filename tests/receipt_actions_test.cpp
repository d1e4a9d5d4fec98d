// The enabled commands of the current mode: what is sent, in which order,
// and what is remembered.
#include "receipt_fixture.h"

#include <action.h>
#include <contextmanager.h>
#include <saledocument.h>

#include <utility>

namespace {

using receipttest::fromText;
using receipttest::ReceiptTest;
using receipttest::sameMessage;

// Command types of the stand-in's actions; the context manager allows every
// type that a test does not forbid.
constexpr int kPay = 101;
constexpr int kHelp = 102;
constexpr int kCancel = 103;
constexpr int kMenu = 104;

class UpdateActionsTest : public ReceiptTest
{
protected:
    // Stores the commands of `mode` as the mode handler does: in list
    // order, each new one in front of those already held.
    void storeCommands(mirel::EvMode::Mode mode, const std::vector<std::pair<const char *, int>> &commands)
    {
        for (const auto &command : commands)
            bridge->formActions.insert(mode, {QString::fromUtf8(command.first), control::Action(command.second), false});
    }

    void forbid(int type, bool forbidden = true)
    {
        Singleton<ContextManager>::getInstance()->setForbiddenAction(control::EActionType(type), forbidden);
    }

    QList<bool> storedStates(mirel::EvMode::Mode mode) const
    {
        QList<bool> states;
        for (auto it = bridge->formActions.constFind(mode); it != bridge->formActions.cend() && it.key() == mode; ++it)
            states.append(it->enabled);
        return states;
    }

    std::vector<mirel::UpdateActionsRequest> sent() const
    {
        std::vector<mirel::UpdateActionsRequest> requests;
        for (const auto &call : frontEnd.calls("updateActions"))
            requests.push_back(call.as<mirel::UpdateActionsRequest>());
        return requests;
    }
};

TEST_F(UpdateActionsTest, ModeWithoutCommandsSendsNothing)
{
    storeCommands(mirel::EvMode::PAYMENT, {{"pay", kPay}});
    bridge->lastMode = mirel::EvMode::FORMING;
    bridge->updateActions(true);
    bridge->updateActions(false);
    EXPECT_TRUE(frontEnd.calls().empty());
    EXPECT_EQ(storedStates(mirel::EvMode::PAYMENT), QList<bool>{false});
}

TEST_F(UpdateActionsTest, ForcedSendsEveryCommandNewestFirst)
{
    // Stored from the list pay, help, cancel; only help is allowed. The
    // other mode's command is neither sent nor touched.
    storeCommands(mirel::EvMode::FORMING, {{"pay", kPay}, {"help", kHelp}, {"cancel", kCancel}});
    storeCommands(mirel::EvMode::MENU, {{"menu", kMenu}});
    forbid(kPay);
    forbid(kCancel);
    bridge->lastMode = mirel::EvMode::FORMING;
    bridge->updateActions(true);

    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(sameMessage(fromText<mirel::UpdateActionsRequest>(R"(
        actions { id: "cancel" enable: false } actions { id: "help" enable: true }
        actions { id: "pay" enable: false })"),
                            sent().at(0)));
    EXPECT_EQ(storedStates(mirel::EvMode::FORMING), (QList<bool>{false, true, false}));
    EXPECT_EQ(storedStates(mirel::EvMode::MENU), QList<bool>{false});

    // Forced again with nothing changed: all of them once more.
    bridge->updateActions(true);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent().at(1).actions_size(), 3);
}

TEST_F(UpdateActionsTest, UnforcedSendsOnlyChanges)
{
    storeCommands(mirel::EvMode::FORMING, {{"pay", kPay}, {"help", kHelp}, {"cancel", kCancel}});
    forbid(kPay);
    forbid(kHelp);
    forbid(kCancel);
    bridge->lastMode = mirel::EvMode::FORMING;
    bridge->updateActions(true);
    frontEnd.clearCalls();

    // 1. Nothing changed: no call.
    bridge->updateActions(false);
    EXPECT_TRUE(frontEnd.calls().empty());

    // 2. One command became allowed: that one alone.
    forbid(kHelp, false);
    bridge->updateActions(false);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(sameMessage(fromText<mirel::UpdateActionsRequest>(R"(actions { id: "help" enable: true })"),
                            sent().at(0)));

    // 3. Allowed ones turned back: both, in the mode's order.
    forbid(kHelp);
    forbid(kPay, false);
    bridge->updateActions(false);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_TRUE(sameMessage(fromText<mirel::UpdateActionsRequest>(R"(
        actions { id: "help" enable: false } actions { id: "pay" enable: true })"),
                            sent().at(1)));
    EXPECT_EQ(storedStates(mirel::EvMode::FORMING), (QList<bool>{false, false, true}));
}

TEST_F(UpdateActionsTest, FailedCallIsNotRepeated)
{
    frontEnd.setStatus("updateActions", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
    storeCommands(mirel::EvMode::FORMING, {{"pay", kPay}});
    bridge->lastMode = mirel::EvMode::FORMING;

    bridge->updateActions(false); // pay became allowed; the front-end fails the call
    bridge->updateActions(false);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(storedStates(mirel::EvMode::FORMING), QList<bool>{true});
}

TEST_F(UpdateActionsTest, ReceiptComesBeforeTheChangedCommands)
{
    storeCommands(mirel::EvMode::FORMING, {{"pay", kPay}, {"help", kHelp}});
    forbid(kHelp);
    bridge->lastMode = mirel::EvMode::FORMING;
    QSharedPointer<SaleDocument> sale(new SaleDocument);
    sale->setStatus(EDocument::OPEN);
    setDocument(sale);

    bridge->updateCheck();
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "updateActions"}));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(sameMessage(fromText<mirel::UpdateActionsRequest>(R"(actions { id: "pay" enable: true })"),
                            sent().at(0)));

    // The next receipt changes no command: the receipt alone.
    bridge->updateCheck();
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "updateActions", "updateCheck"}));
}

} // namespace
