// The simulated tare selection: a simple choice (dialog event 133) of the
// goods of the tare catalogue, by name and tare weight.
#include "bruttologic.h"

#include "basicexception.h"
#include "catalogue.h"
#include "dialog.h"
#include "discountcodes.h"
#include "mockfactory.h"
#include "session.h"
#include "singleton.h"

#include <cmath>

bool BruttoLogic::processAction(const control::Action &action, const QSharedPointer<TGoodsItem> &position)
{
    const QString catalog = QString::number(action.getArgument(QStringLiteral("taracatalog")).toInt());
    QList<QSharedPointer<Tmc>> tares;
    QStringList choices;
    for (const QSharedPointer<Tmc> &tmc : Singleton<TmcFactory>::getInstance()->allTmc()) {
        if (tmc->hasCatalog(catalog)) {
            tares.append(tmc);
            choices.append(QStringLiteral("%1 (%2 кг)").arg(tmc->getName()).arg(tmc->getTaraCapacity(), 0, 'f', 3));
        }
    }
    // Nothing to choose from: the goods go without a tare.
    if (tares.isEmpty() || !position)
        return true;

    const core::BasicDialog::Result result = MockFactory<Dialog>::creator()->exec(
        133, {{QStringLiteral("title"),
               QVariant::fromValue(tr::Tr(QStringLiteral("taraChoiceTitle"), QStringLiteral("Выберите тару")))},
              {QStringLiteral("customer"), action.getArgument(QStringLiteral("viewForCustomer")).toBool()},
              {QStringLiteral("choicesHeader"), QStringLiteral("Тара")},
              {QStringLiteral("choices"), choices}});
    // Anything but one of the tares offered is no choice.
    const int index = result.getData().toInt();
    if (result.canceled() || index < 0 || index >= tares.size())
        throw CanceledByUser(tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем")));

    const double net = position->getQuantity() - tares.at(index)->getTaraCapacity();
    if (net <= 0.0005)
        throw DocumentException(tr::Tr(QStringLiteral("taraTooHeavy"), QStringLiteral("Тара тяжелее товара")), true);
    position->setQuantity(std::round(net * 1000) / 1000);
    // A tare chosen inside the add: the add applies the session's modifiers
    // to the position once more before it lands on the receipt, so the net
    // weight has to stand there too.
    ModifiersContainer *modifiers = Singleton<Session>::getInstance()->getModifiersContainer();
    if (action.getArgument(QStringLiteral("addTaraPosition")).toBool() && modifiers->isSetQuantity())
        modifiers->setQuantity(position->getQuantity(),
                               EQuantMode(modifiers->getQuantity().value(QStringLiteral("mode")).toInt()));
    position->setSumb(SimulatedSums::positionSum(position->getPrice(), position->getQuantity(),
                                                 position->getDiscountAbsolute()));
    SimulatedSums::recalculate(*Singleton<Session>::getInstance()->getDocument());
    return true;
}
