#pragma once
// What the sale tests share: a fresh core whose add actions the test
// scripts per action type, a front-end that records what the bridge sends,
// and a bridge pointed at it.

#include <bridgefixture.h>

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <catalogue.h>
#include <config.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace saletest {

// A goods card of the tests' catalogue.
inline QSharedPointer<Tmc> goods(const QString &code, const QString &name, double price, bool weighed = false,
                                 int quantityOptions = 0)
{
    QSharedPointer<Tmc> tmc(new Tmc);
    tmc->setCode(code);
    tmc->setBarcode(QStringLiteral("460") + code);
    tmc->setName(name);
    tmc->setPrice(price);
    tmc->setTmcUnit(weighed ? TmcUnit(QStringLiteral("кг"), true) : TmcUnit(QStringLiteral("шт"), false));
    tmc->setQuantityOptions(quantityOptions);
    return tmc;
}

// Raises a core event to the listeners, as the core does while it works.
inline void raise(int code, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// A position of the goods, not yet on a document.
inline QSharedPointer<TGoodsItem> positionOf(const QSharedPointer<Tmc> &tmc)
{
    QSharedPointer<TGoodsItem> position(new TGoodsItem);
    position->setTmc(tmc);
    position->setName(tmc->getName());
    position->setBcode(tmc->getBarcode());
    position->setPrice(tmc->getPrice());
    position->setTmcUnit(tmc->getTmcUnit());
    return position;
}

// What the core does when it adds goods: the document opens, the position
// takes the next number and the quantity of the session's modifiers, and
// event 18 announces it.
inline QSharedPointer<TGoodsItem> addPosition(const QSharedPointer<Tmc> &tmc)
{
    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    document->setStatus(EDocument::OPEN);
    const QSharedPointer<TGoodsItem> position = positionOf(tmc);
    const QVariantMap quantity = Singleton<Session>::getInstance()->getModifiersContainer()->getQuantity();
    position->setQuantity(quantity.isEmpty() ? 1 : quantity.value(QStringLiteral("value")).toDouble());
    document->addGoodsItem(position);
    raise(18, {{QStringLiteral("position"), QVariant::fromValue(position)}});
    return position;
}

class SaleTest : public ::testing::Test
{
protected:
    ~SaleTest() override { ModifiersLogic::setQuantityLimits(m_minQuantity, m_maxQuantity); }

    ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }
    ModifiersContainer *modifiers() { return Singleton<Session>::getInstance()->getModifiersContainer(); }
    QSharedPointer<AbstractDocument> document() { return Singleton<Session>::getInstance()->getDocument(); }
    void script(int type, ActionBehaviour behaviour) { queue()->setBehaviour(control::EActionType(type), behaviour); }

    void send(const google::protobuf::Message &body) { bridge.deliver(body); }

    template <typename Request>
    Request last(const std::string &method) const
    {
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? Request() : calls.back().template as<Request>();
    }

    // Adds an item and returns the answer; every EvAddItem gets exactly one.
    mirel::AddItemResultRequest addItem(const mirel::EvAddItem &item)
    {
        const size_t before = sandbox.frontEnd.calls("addItemResult").size();
        send(item);
        EXPECT_EQ(sandbox.frontEnd.calls("addItemResult").size(), before + 1);
        return last<mirel::AddItemResultRequest>("addItemResult");
    }

    static mirel::EvAddItem item(const std::string &input, mirel::EvAddItem::ItemType type = mirel::EvAddItem::UNDEFINED)
    {
        mirel::EvAddItem event;
        event.set_input(input);
        event.set_itemtype(type);
        return event;
    }

    // The front-end's answer to the quantity prompt.
    void replyQuantity(bool result, int quantity)
    {
        mirel::GetItemQuantityReply reply;
        reply.set_result(result);
        reply.set_quantity(quantity);
        sandbox.frontEnd.setReply("getItemQuantity", reply);
    }

    // The notices shown on the front-end, in order.
    std::vector<mirel::MessageRequest> notices() const
    {
        std::vector<mirel::MessageRequest> result;
        for (const auto &call : sandbox.frontEnd.calls("message"))
            result.push_back(call.as<mirel::MessageRequest>());
        return result;
    }

    testsupport::BridgeSandbox sandbox;
    testsupport::TestBridge &bridge = sandbox.makeBridge();

private:
    double m_minQuantity = ModifiersLogic::minQuantity();
    double m_maxQuantity = ModifiersLogic::maxQuantity();
};

} // namespace saletest
