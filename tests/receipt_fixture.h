#pragma once
// What the receipt tests share: a fresh core, a front-end that records what
// the bridge sends, and a bridge pointed at it with its receipt state
// reachable.

#include <bridgefixture.h>

#include <config.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "misc.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace receipttest {

class ReceiptTest : public ::testing::Test
{
protected:
    static void setDocument(const QSharedPointer<AbstractDocument> &document)
    {
        Singleton<Session>::getInstance()->setDocument(document);
    }

    // Methods of the calls the front-end received, in order.
    std::vector<std::string> methods() const { return sandbox.methods(); }

    // The receipt of the latest updateCheck; fails the test when none came.
    mirel::Check lastCheck() const
    {
        const auto calls = frontEnd.calls("updateCheck");
        if (calls.empty()) {
            ADD_FAILURE() << "no updateCheck call";
            return mirel::Check();
        }
        return calls.back().as<mirel::Check>();
    }

    testsupport::BridgeSandbox sandbox;
    testsupport::TestFrontEnd &frontEnd = sandbox.frontEnd;
    testsupport::TestBridge *bridge = &sandbox.makeBridge(false); // the real mirror
};

// A receipt position of goods named `name` (the goods card's name too).
inline QSharedPointer<TGoodsItem> goodsItem(int posnum, const QString &bcode, const QString &name, const TmcUnit &unit,
                                     double price, double quantity, qint64 options = 0)
{
    QSharedPointer<Tmc> goods(new Tmc);
    goods->setName(name);
    goods->setOptions(options);
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setTmc(goods);
    item->setPosnum(posnum);
    item->setBcode(bcode);
    item->setName(name);
    item->setTmcUnit(unit);
    item->setPrice(price);
    item->setQuantity(quantity);
    item->setSumb(price * quantity);
    return item;
}

// A message from its text form; fails the test when the text does not parse.
template <typename T>
T fromText(const std::string &text)
{
    T message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// Compares whole messages and prints what differs.
inline ::testing::AssertionResult sameMessage(const google::protobuf::Message &expected,
                                              const google::protobuf::Message &actual)
{
    std::string differences;
    google::protobuf::util::MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&differences);
    if (differencer.Compare(expected, actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

} // namespace receipttest
