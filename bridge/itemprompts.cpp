// The prompts that the core raises while it adds goods: the quantity of
// goods that ask for one (event 29) and of a code typed on the keyboard
// (event 200). They keep no state; what they decide goes into the
// session's modifiers of the next item.
#include "dravomirel.h"

#include <basicexception.h>
#include <catalogue.h>
#include <config.h>
#include <dialog.h>
#include <dictionariesdao.h>
#include <documentlogic.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

#include "wirevalues.h"

namespace {

// The data type of an entered quantity in the dialog result.
const EInput::DataType kQuantityData = 10;
// The core's action that adds goods by their code.
const int kAddGoods = 163;

tr::Tr invalidQuantityText()
{
    return tr::Tr(QStringLiteral("quantityInputInvalid"), QStringLiteral("Недопустимое значение количества"));
}

} // namespace

mirel::GetItemQuantityRequest DravoMirel::quantityRequest(const QString &name, const QString &barcode,
                                                          bool fractional, double price, const QString &imageBarcode)
{
    mirel::GetItemQuantityRequest request;
    request.set_name(name.toStdString());
    request.set_barcode(barcode.toStdString());
    request.set_fractional(fractional);
    request.set_price(wire::toHundredths(price));
    request.set_setquantityone(true);
    setGoodsPicture(request, imageBarcode);
    return request;
}

QByteArray DravoMirel::goodsPicture(const QString &code)
{
    return Singleton<DictionariesDao>::getInstance()->getGoodsPicture(code);
}

double DravoMirel::enteredQuantity(qint32 quantity, bool fractional)
{
    const double q = fractional ? quantity * 0.001 : quantity;
    const double shifted = q > 0 ? q + 0.0005 : q < 0 ? q - 0.0005 : q;
    return double(qint64(shifted * 1000)) / 1000;
}

bool DravoMirel::isQuantityAllowed(double quantity)
{
    return quantity >= ModifiersLogic::minQuantity() && quantity <= ModifiersLogic::maxQuantity();
}

void DravoMirel::quantityRequired(const QSharedPointer<TGoodsItem> &position)
{
    ModifiersContainer *modifiers = Singleton<Session>::getInstance()->getModifiersContainer();
    const int mode = modifiers->getQuantity().value(QStringLiteral("mode")).toInt();
    const bool keepSetQuantity = Singleton<Config>::getInstance()->getBool(QStringLiteral("Misc:ignoreRequireQuantityManual"), false);
    // A quantity entered before the goods always stands; with the switch on,
    // any quantity not from the goods card itself does too.
    if (modifiers->isSetQuantity() && ((keepSetQuantity && mode > QUANT_DEFAULT) || mode == QUANT_ENTERED))
        return;

    // handleEvent routes only positions that have a goods card.
    const bool fractional = position->getTmc()->getTmcUnit().isFractional();
    mirel::GetItemQuantityReply reply;
    api->getItemQuantity(quantityRequest(position->getName(), position->getBcode(), fractional, position->getPrice(),
                                         position->getBcode()),
                         reply);

    core::BasicDialog::Result result;
    result.setType(kQuantityData);
    result.setSource(EInput::KEYBOARD);
    if (!reply.result()) {
        result.setCanceled();
        throw CanceledByUser(tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем")));
    }
    const double quantity = enteredQuantity(reply.quantity(), fractional);
    const QString data = QString::number(quantity, 'f', 3);
    result.setData(data);
    result.setRawData(data);
    if (!isQuantityAllowed(quantity)) {
        result.dispatchEvent(invalidQuantityText());
        MockFactory<Dialog>::creator()->showNotice(invalidQuantityText(), true);
        throw CanceledByUser(tr::Tr());
    }
    modifiers->setQuantity(quantity, QUANT_ENTERED);
}

void DravoMirel::manualQuantityRequired(const QString &code, EInput::Source source)
{
    QSharedPointer<Tmc> tmc;
    try {
        tmc = Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);
    } catch (const BarcodeNotFoundException &) {
    }
    if (!tmc) {
        logger->warn(QStringLiteral("manualQuantityRequired: нет товара с кодом %1, количество не запрошено").arg(code));
        return;
    }

    const bool fractional = tmc->getTmcUnit().isFractional();
    mirel::GetItemQuantityReply reply;
    api->getItemQuantity(quantityRequest(tmc->getName(), code, fractional, tmc->getPrice(), tmc->getBarcode()), reply);
    if (!reply.result())
        return;

    const double quantity = enteredQuantity(reply.quantity(), fractional);
    if (!isQuantityAllowed(quantity)) {
        MockFactory<Dialog>::creator()->showNotice(invalidQuantityText(), true);
        return;
    }
    Singleton<Session>::getInstance()->getModifiersContainer()->setQuantity(quantity, QUANT_ENTERED);
    control::Action action(kAddGoods);
    action.appendArgument(code, QStringLiteral("data"));
    action.appendArgument(int(source), QStringLiteral("source"));
    MockFactory<DocumentLogic>::creator()->execute(action);
}
