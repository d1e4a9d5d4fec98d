#pragma once

// A stand-in core with a small catalogue in its host tree and a listener
// that records every activity event, for the tests of the simulated sale.
#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <baseactivitylistener.h>
#include <modifierscontainer.h>
#include <session.h>
#include <singleton.h>

#include "corefixture.h"

#include <QHash>

#include <gtest/gtest.h>

#include <functional>

namespace salefixture {

// Prices, units and options that the tests' expectations are written from.
inline const QByteArray kCatalogue = R"ini(
[Tavro.goods.1001]
name = Хлеб
barcodes = 4600000000011, 4600000000028
price = 45.50
unit = шт
picture = bread.png

[Tavro.goods.1002]
name = Яйца
barcodes = 4600000000035
price = 12.30
askQuantity = true

[Tavro.goods.42]
name = Яблоки
barcodes = 2000000000428
price = 89.90
unit = кг
weighed = true
catalogues = 7, 12
taraMode = 1
taraCapacity = 0.05
indexPrices = 1:89.90:Обычная, 2:79.90:По карте
pickListGroup = fruit

[Tavro.goods.1004]
name = Булочка
barcodes = 4600000000059
price = 20
askQuantityWhenTyped = true

[Tavro.goods.900]
name = Пакет
barcodes = 2900000000009
price = 5

[Tavro.goods.901]
name = Лоток
barcodes = 2900000000016
taraCapacity = 0.2
catalogues = 900

[Tavro.goods.50]
name = Сигареты
barcodes = 4600000000066, 4600000000073
price = 150
type = 7

[Tavro.goods.51]
name = Сыр
barcodes = 4600000000080
price = 500
unit = кг
weighed = true
type = 7

[Tavro.weightBarcodes]
prefixes = 21, 22

[Tavro.limits]
minQuantity = 0.001
maxQuantity = 100

[Tavro.cards.7770001]
name = Анна
phone = +7 900 123-45-67
paymentCode = PAY-1
kind = bonus
balance = 150.5

[Tavro.cards.7770002]
name = Борис
phone = 79005550000
blocked = true

[Tavro.cards.7770003]
name = Вера

[Tavro.coupons.SALE10]
campaign = Скидка десять
)ini";

inline const QString kCataloguePath = QStringLiteral("/bellmora/cash/conf/pintel.ini.d/sale.ini");

class RecordingListener : public BaseActivityListener
{
public:
    QList<Event> events;
    // What the listener does on an event, by code (for instance: set the
    // quantity the core asks for, or throw).
    QHash<int, std::function<void(const Event &)>> on;

    void handleEvent(const Event &event) override
    {
        events.append(event);
        if (const auto reaction = on.value(event.getEventCode()))
            reaction(event);
    }

    QList<int> codes() const
    {
        QList<int> codes;
        for (const Event &event : events)
            codes.append(event.getEventCode());
        return codes;
    }
    Event last(int code) const
    {
        for (int i = events.size() - 1; i >= 0; --i) {
            if (events.at(i).getEventCode() == code)
                return events.at(i);
        }
        return Event();
    }
};

class SaleCoreTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    RecordingListener listener;

    void SetUp() override
    {
        core.writeHostFile(kCataloguePath, kCatalogue);
        core.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/bread.png"), "PNGDATA");
        testsupport::CoreSandbox::resetCore();
        Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
    }

    static ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }
    static ModifiersContainer *modifiers() { return Singleton<Session>::getInstance()->getModifiersContainer(); }
    static QSharedPointer<AbstractDocument> document() { return Singleton<Session>::getInstance()->getDocument(); }

    // Action 163 as the bridge builds it; source 2 is the scanner, 1 the keyboard.
    static bool add(const QString &input, int source = 2)
    {
        return queue()->exec(control::Action(163, {{QStringLiteral("data"), input},
                                                   {QStringLiteral("rawdata"), input},
                                                   {QStringLiteral("source"), source},
                                                   {QStringLiteral("inputtype"), 0}}));
    }

    // On event 29, the listener sets the quantity as the bridge's prompt does.
    void answerQuantity(const QVariant &quantity, EQuantMode mode)
    {
        listener.on.insert(29, [=](const Event &) { modifiers()->setQuantity(quantity, mode); });
    }
};

} // namespace salefixture
