// The prompts that goods of particular kinds need while they are added:
// the weight with its tare, the marking code and the discount code. They
// keep no state of their own; what they ask goes into the session's
// modifiers of the item being added.
#include "dravomirel.h"
#include "wirevalues.h"

#include <basicexception.h>
#include <bruttologic.h>
#include <catalogue.h>
#include <config.h>
#include <dialog.h>
#include <extendedoptionslogic.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <scanbarcodeparams.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kMarkedGoods = 7;
constexpr int kReturnDocument = 25;
constexpr int kSaleDocument = 1;
// An option bit of the goods card; with it set, scanDataMatrix lets the goods be added without a
// scanned mark.
constexpr qint64 kMayGoWithoutMark = 0x40000;

tr::Tr canceledByUser()
{
    return tr::Tr(QStringLiteral("canceledByUser"), QStringLiteral("Отменено пользователем"));
}

// Tare is chosen for goods whose tare mode asks for it and that are no
// tare themselves.
bool needsTareChoice(const Tmc &goods)
{
    // Only the low three bits of the tare mode are tested. A tare capacity at or below 0.0005
    // counts as none, so goods with a real capacity never get a tare prompt.
    return (goods.getTaraMode() & 0x7) != 0 && goods.getTaraCapacity() <= 0.0005;
}

} // namespace

// Throws CanceledByUser when the mark scan or the weight prompt is cancelled, and
// DocumentException for a marked good whose quantity came from its barcode, so the add stops
// before any tare is asked.
void DravoMirel::weightRequired(const QSharedPointer<TGoodsItem> &position)
{
    ModifiersContainer *modifiers = Singleton<Session>::getInstance()->getModifiersContainer();
    const Config *config = Singleton<Config>::getInstance();
    // Either switch lets a quantity that was set before the goods stand in place of weighing.
    const bool ignore = config->getBool(QStringLiteral("Misc:ignoreRequireQuantityScales"), false)
        || config->getBool(QStringLiteral("Misc:ignoreRequireQuantityScalesFull"), false);
    const int mode = modifiers->getQuantity().value(QStringLiteral("mode")).toInt();
    const QSharedPointer<Tmc> goods = position->getTmc();

    // Only here does a preset quantity skip every step, marking and tare included. A default-mode
    // quantity, or a barcode quantity of goods that take their quantity only from the barcode,
    // still goes on below.
    if (ignore && modifiers->isSetQuantity() && mode != QUANT_DEFAULT
        && !(mode == QUANT_BARCODE && goods->isSetQuantityOption(ETmcQuantityOptions::QUANTITY_FROM_BARCODE_ONLY)))
        return;

    if (goods->getType() == kMarkedGoods) {
        // A mark already scanned with the goods is kept. A scan accepted with a nonempty code is
        // parsed into the modifiers and its raw data stored as the marking code. Continuing
        // without a mark leaves the modifiers as they were.
        if (!modifiers->isSetMarkedGoodsDataMatrix()) {
            const core::BasicDialog::Result mark = scanDataMatrix(position);
            if (mark.canceled())
                throw CanceledByUser(canceledByUser());
            const QString code = mark.getData().toString();
            if (mark.getScanResult() == EScanResult::ACCEPTED && !code.isEmpty()) {
                Singleton<BcodeParser>::getInstance()->parse(code, modifiers);
                modifiers->setMarkingCode(mark.getRawData());
            }
        }
        // With both ignore switches off, a marked good must be weighed, so a quantity taken from
        // its barcode is refused.
        if (modifiers->isSetQuantityFromBcode() && !ignore)
            throw DocumentException(tr::Tr(QStringLiteral("markingQuantityRequiredFromScales"),
                                           QStringLiteral("Невозможно установить количество маркированному "
                                                          "товару с обязательным взвешиванием")),
                                    false);
    }

    // Under the switches a preset quantity skips the scale prompt, and only a quantity taken from
    // the barcode is applied to the position here.
    if (ignore && modifiers->isSetQuantity()) {
        if (modifiers->isSetQuantityFromBcode())
            MockFactory<PositionLogic>::creator()->applyModifiers(position);
    } else {
        // The prompt shows name, barcode, picture and the price in hundredths.
        mirel::GetItemWeightRequest request;
        request.set_name(position->getName().toStdString());
        request.set_barcode(position->getBcode().toStdString());
        setGoodsPicture(request, position->getBcode());
        request.set_price(wire::toHundredths(position->getPrice()));
        mirel::GetItemWeightReply reply;
        api->getItemWeight(request, reply);
        if (!reply.result())
            throw CanceledByUser(canceledByUser());
        // Thousandths whatever the unit; no limit is checked here.
        const double weight = enteredQuantity(reply.quantity(), true);
        // A reply of 1500 becomes 1.5, stored as a scale quantity and applied at once.
        modifiers->setQuantity(weight, QUANT_SCALE);
        MockFactory<PositionLogic>::creator()->applyModifiers(position);
    }

    // Tare is asked only when a tare catalog is configured; -1 means none.
    const int catalog = config->getInt(QStringLiteral("DravoMirel:taraCatalog"), -1);
    if (!needsTareChoice(*goods) || catalog == -1)
        return;
    // With addTaraPosition the tare is chosen now for this very position. Otherwise it is chosen
    // after the add, from a zero-delay timer.
    if (config->getBool(QStringLiteral("DravoMirel:addTaraPosition"), false)) {
        askForTara(catalog, true, position);
    } else {
        // After the add: the position is looked up when the timer fires,
        // and the timer dies with the bridge.
        QTimer::singleShot(0, this, [this, catalog] { askForTara(catalog, false, {}); });
    }
}

// Runs the core's tare-choice action against the given position, or against the receipt's current
// position when none is given.
void DravoMirel::askForTara(int catalog, bool addPosition, const QSharedPointer<TGoodsItem> &position)
{
    control::Action action;
    action.insert(QStringLiteral("taracatalog"), catalog);
    action.insert(QStringLiteral("addTaraPosition"), addPosition);
    action.insert(QStringLiteral("viewForCustomer"), true);

    {
        // After the add nothing else clears the next item's modifiers: they
        // are cleared however the choice ends.
        const Finally clear(addPosition ? std::function<void()>() : [] {
            // The lambda is built only for a deferred choice; with addPosition the Finally holds
            // an empty function.
            Singleton<Session>::getInstance()->getModifiersContainer()->clearAll();
        });

        QSharedPointer<TGoodsItem> goods = position;
        if (!goods) {
            // The receipt may have changed since the timer was started.
            const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
            const QVector<QSharedPointer<TGoodsItem>> items = document->getGoodsItems();
            const int index = document->getCurrentIndex();
            if (index < 0 || index >= items.size()) {
                logger->info(QStringLiteral("Выбор тары пропущен: нет текущей позиции"));
                // This return still clears the modifiers, since the Finally runs when the scope is
                // left.
                return;
            }
            goods = items.at(index);
        }
        // The choice is retried until processAction reports success.
        while (!MockFactory<BruttoLogic>::creator()->processAction(action, goods)) {
        }
    }
    // Only a deferred choice refreshes the front-end's check, and it does so after the modifiers
    // have been cleared, because the scope above has already ended.
    if (!addPosition)
        updateCheck();
}

// Builds the scan dialog from the MarkedGoods settings; weightRequired reads the result's canceled
// flag, scan result, data and raw data.
core::BasicDialog::Result DravoMirel::scanDataMatrix(const QSharedPointer<TGoodsItem> &position) const
{
    const Config *config = Singleton<Config>::getInstance();
    const bool skipCheckExcise = config->getBool(QStringLiteral("MarkedGoods:skipCheckExciseMark"), false);
    const bool allowNotMatching = config->getBool(QStringLiteral("MarkedGoods:allowNotMatchingBarcodes"), false);
    const QString name = position->getTruncatedName();
    const QString barcode = position->getBcode();
    const QRegularExpression notMatching(QRegularExpression::anchoredPattern(
        config->getString(QStringLiteral("MarkedGoods:notMatchingBarcodesMask"), QStringLiteral("[0-9]*"))));

    ScanBarcodeParams params;
    // The barcode that the mark must match is sent left-padded with zeros to 14 characters, so
    // 4600123456789 becomes 04600123456789. It is left out when not-matching barcodes are allowed
    // and this barcode fits the mask, matched over the whole string and by default digits only.
    if (!(allowNotMatching && notMatching.match(barcode).hasMatch()))
        params.texts.insert(QStringLiteral("barcode"), barcode.rightJustified(14, QLatin1Char('0')));
    // Either the setting or the goods' own option lets the operator go on without a mark.
    params.continueWithoutMark = config->getBool(QStringLiteral("MarkedGoods:addWithoutScanMark"), false)
        || position->getTmc()->isSetOption(kMayGoWithoutMark);
    // Each config group whose name is MarkedGoods followed by a dot and more text may add one
    // anchored mask; groups with an empty mask add none.
    for (const QString &group : config->getGroups(QStringLiteral("MarkedGoods\\..+"))) {
        const QString mask = config->getString(group + QStringLiteral(":mask"));
        if (!mask.isEmpty())
            params.checkPatterns.append(QRegularExpression(QRegularExpression::anchoredPattern(mask)));
    }
    params.title = tr::Tr(QStringLiteral("markingCodeScanTitle"), QStringLiteral("Сканирование кода маркировки"));
    params.text = tr::Tr(QStringLiteral("markingCodeScanMessage"), QStringLiteral("Отсканируйте код маркировки%1"))
                      .arg(name.isEmpty() ? QString() : QStringLiteral("\n'%1'").arg(name));
    params.errorText = tr::Tr(QStringLiteral("markingCodeScanError"),
                              QStringLiteral("Ошибка считывания кода маркировки, повторите сканирование"));
    params.pictureFile = QStringLiteral(":/tobaccoDataMatrix.png");
    params.okButton = tr::Tr(QStringLiteral("markingCodeScanButtonOk"), QStringLiteral("Без маркировки"));
    params.mark = true;
    // Excise checking is off only for a return document while skipCheckExciseMark is set.
    params.checkExcise =
        !(skipCheckExcise && Singleton<Session>::getInstance()->getDocument()->getType() == kReturnDocument);
    return MockFactory<Dialog>::creator()->scanBarcode(params);
}

void DravoMirel::requestScanDiscount(const Tmc &goods)
{
    const Config *config = Singleton<Config>::getInstance();
    const int catalog = config->getInt(QStringLiteral("DravoMirel:requestDiscountCatalogId"), -1);
    // Asks only in a sale document, only for goods in the configured discount catalog, and never
    // when no catalog is configured.
    if (catalog == -1 || Singleton<Session>::getInstance()->getDocument()->getType() != kSaleDocument
        || !goods.hasCatalog(QString::number(catalog)))
        return;

    ScanBarcodeParams params;
    params.title = tr::Tr(QStringLiteral("mirelScanExtendedOptionTitle"), QStringLiteral("Сканирование скидки"));
    params.text = tr::Tr(QStringLiteral("mirelScanExtendedOptionMessage"),
                         QStringLiteral("Если на товаре есть код скидки, отсканируйте его"));
    params.pictureFile = config->getString(QStringLiteral("DravoMirel:requestDiscountImage"));
    params.cancelButton = tr::Tr(QStringLiteral("mirelScanExtendedOptionCancelButton"), QStringLiteral("Нет скидки"));
    params.checkExcise = false;

    ModifiersContainer scanned;
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    // Asks again after any code that parses to no extended option. Only a parsed option ends the
    // loop, and it is applied once. Parsed results build up in the same container across passes.
    for (;;) {
        // "Нет скидки", a failed call and an empty code all mean no discount.
        const core::BasicDialog::Result result = dialog->scanBarcode(params);
        const QString code = result.getData().toString();
        if (result.canceled() || code.isEmpty())
            return;
        Singleton<BcodeParser>::getInstance()->parse(code, &scanned);
        if (scanned.isSetExtendedOption()) {
            MockFactory<ExtendedOptionsLogic>::creator()->apply(scanned.getExtendedOption().toString());
            return;
        }
    }
}
