/*
 * Prepares each payment test on process-wide singletons. The constructor writes a tender table, a
 * declined card, a certificate balance and the credit and certificate codes into the Config
 * singleton, and only then initialises the bridge. A test builds its receipt with openReceipt,
 * which replaces the Session's document and resets the ContextManager's stack, and pushes
 * front-end events through send. It checks results in two places: the ActionQueueController
 * history through actions, and the last call that the sandbox's front-end recorded, through last.
 * The constants name the tender codes used as keys in that table.
 */
#pragma once
// What the subtotal and payment tests share: a fresh core with the tenders
// of a small shop, an open receipt, and a bridge pointed at the test
// front-end, its receipt mirror counted.

#include "payment_event.h"

#include <bridgefixture.h>
#include <wait.h>

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <config.h>
#include <contextmanager.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "dialogs.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paymenttest {

// Tender codes of the shop below.
constexpr int kCash = 1;
// kCard doubles as DravoMirel:creditCode and kCertificate as DravoMirel:certificateCode in the
// settings below, so those keys and the tender sections must change together.
constexpr int kCard = 2;
constexpr int kCertificate = 4;
constexpr int kQr = 5;
constexpr int kQrScan = 6;
constexpr int kVoucher = 7; // a currency that is not cash
constexpr int kOtherCash = 8;

class PaymentTest : public ::testing::Test
{
protected:
    PaymentTest()
    {
        const std::vector<std::pair<const char *, QVariant>> values = {
            {"Tavro.tenders:default", kCash},
            {"Tavro.tenders.1:name", "Наличные"},           {"Tavro.tenders.1:type", 1},
            {"Tavro.tenders.2:name", "Банковская карта"},   {"Tavro.tenders.2:type", 2},
            {"Tavro.tenders.2:processing", true},
            {"Tavro.tenders.4:name", "Подарочный сертификат"}, {"Tavro.tenders.4:type", 4},
            {"Tavro.tenders.4:operation", 3},
            {"Tavro.tenders.5:name", "СБП"},                {"Tavro.tenders.5:type", 2},
            {"Tavro.tenders.5:processing", true},           {"Tavro.tenders.5:terminal", "qr"},
            {"Tavro.tenders.5:approveAfter", 200},
            {"Tavro.tenders.6:name", "QR-код"},             {"Tavro.tenders.6:type", 2},
            {"Tavro.tenders.6:processing", true},           {"Tavro.tenders.6:terminal", "qrscan"},
            {"Tavro.tenders.7:name", "Купон"},              {"Tavro.tenders.7:type", 3},
            {"Tavro.tenders.8:name", "Наличные, касса 2"},  {"Tavro.tenders.8:type", 1},
            {"Tavro.declinedCards.4000000000000002:answerCode", "05"},
            {"Tavro.declinedCards.4000000000000002:message", "Отказ банка"},
            {"Tavro.certificates.777:balance", 500.0},
            {"DravoMirel:creditCode", kCard},
            {"DravoMirel:certificateCode", kCertificate},
        };
        // Keys are written as section:key, and a tender's code is the number in its section name.
        // All values are set before bridge.init, so they are already in Config when the bridge
        // starts.
        Config *config = Singleton<Config>::getInstance();
        for (const auto &[key, value] : values)
            config->setValue(QString::fromLatin1(key), value);
        bridge.init(false);
    }

    // An open sale receipt of one position worth `total`, in the forming
    // context.
    QSharedPointer<SaleDocument> openReceipt(double total = 300)
    {
        // The item's price, its sum and the document total all equal total, so the receipt owes
        // exactly that amount. The document becomes the Session's current one, replacing whatever
        // an earlier case left there.
        auto document = QSharedPointer<SaleDocument>::create();
        auto item = QSharedPointer<TGoodsItem>::create();
        item->setName(QStringLiteral("Молоко"));
        item->setPrice(total);
        item->setQuantity(1);
        item->setSumb(total);
        document->addGoodsItem(item);
        document->setTotal(total);
        document->setStatus(EDocument::OPEN);
        Singleton<Session>::getInstance()->setDocument(document);
        contexts()->setContextStack({EContext::FORMING});
        return document;
    }

    static ContextManager *contexts() { return Singleton<ContextManager>::getInstance(); }
    static ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }

    // The actions of `type` run so far, posted ones included.
    static QList<control::Action> actions(int type)
    {
        QList<control::Action> found;
        for (const control::Action &action : queue()->history()) {
            if (action.getActionType() == type)
                found.append(action);
        }
        return found;
    }

    void send(const google::protobuf::Message &body) { bridge.deliver(body); }

    template <typename Request>
    Request last(const std::string &method) const
    {
        const auto calls = sandbox.frontEnd.calls(method);
        // When method was never called, a default-constructed request is returned, so a missing
        // call shows up as failed field checks rather than a crash.
        return calls.empty() ? Request() : calls.back().template as<Request>();
    }

    testsupport::BridgeSandbox sandbox;
    // bridge refers to an object made by sandbox, and members are initialised in declaration
    // order, so sandbox must stay declared before bridge.
    testsupport::TestBridge &bridge = sandbox.makeBridge();
};

} // namespace paymenttest
