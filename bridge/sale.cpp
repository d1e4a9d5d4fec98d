// The front-end events that work on the receipt: adding items, looking up
// goods and their pictures, and the sale events still to come. Every one of
// them answers through runSaleEvent(). Owns frNumber (written by the close
// hook), tags and the payment failure tables (read here, filled by init).
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <basicexception.h>
#include <catalogue.h>
#include <config.h>
#include <dictionariesdao.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <services.h>
#include <session.h>
#include <singleton.h>

#include "wirevalues.h"

#include "misc.pb.h"

#include <QMetaType>

namespace {

// Raw POS action types of the items that EvAddItem adds.
const int kAddGoods = 163;
const int kAddBag = 30;
const int kAddCard = 16;
const int kAddCoupon = 37;

// The core's numbering of card numbers: as printed, a phone number, a
// payment code.
const int kCardNumber = 0;
const int kPhoneNumber = 1;
const int kPaymentCode = 6;

// The data type of a coupon's code in the dialog result that carries it.
const EInput::DataType kCouponData = 4;

// Goods options that the product lookup reports.
const qint64 kLowWeight = 0x4000;
const qint64 kBypassWeightControl = 0x2000;
const qint64 kFuzzyWeight = 0x20000;

// The core's event that a price checker showed goods.
const int kPriceCheckerGoods = 101;
// The core's event that no goods were found for a code.
const int kGoodsNotFound = 19;

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// How a sale event answers a failure that its handler did not expect.
DravoMirel::EvResult failureOf(const std::exception_ptr &failure)
{
    DravoMirel::EvResult result;
    result.result = mirel::ERROR;
    try {
        std::rethrow_exception(failure);
    } catch (const InactivityTimeout &) {
        result.result = mirel::CANCELED;
    } catch (const DocumentException &e) {
        result.error = e.tr().ui().toUtf8();
        result.forCustomer = e.isForCustomer();
    } catch (const BasicException &e) {
        result.error = e.tr().ui().toUtf8();
    } catch (const std::exception &e) {
        result.error = e.what();
    } catch (...) {
    }
    return result;
}

} // namespace

void DravoMirel::runSaleEvent(const std::function<void()> &work, bool mirror,
                              const std::function<void(const EvResult *failure)> &answer)
{
    try {
        work();
        if (mirror)
            updateCheck();
    } catch (...) {
        // The front-end waits for the answer without a deadline: it gets one
        // before the failure goes on to the application's guard.
        const EvResult failure = failureOf(std::current_exception());
        answer(&failure);
        throw;
    }
    answer(nullptr);
}

void DravoMirel::evAddItem(const mirel::Event &event)
{
    mirel::EvAddItem item;
    event.body().UnpackTo(&item);
    mirel::AddItemResultRequest request;
    request.set_result(mirel::OK);

    EvResult outcome;
    // Installed inside the work, removed only when the answer has been sent.
    Finally handler;
    runSaleEvent(
        [&] {
            if (!Singleton<Session>::getInstance()->getDocument()->isOpen())
                Singleton<DocumentFacade>::getInstance()->newDocument();
            handler = setEventHandler([this, &outcome](const Event &e) { return itemEventHandler(e, outcome); });
            try {
                addItem(item);
                // The outcome comes from the core's events, not from the
                // run's flag.
                outcome.copyTo(request);
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Добавление товара отменено"));
                request.set_result(mirel::CANCELED);
            } catch (const DocumentException &e) {
                request.set_result(mirel::ERROR);
                request.set_error(e.tr().ui().toStdString());
                request.set_forcustomer(e.isForCustomer());
            } catch (const BasicException &e) {
                request.set_result(mirel::ERROR);
                request.set_error(e.tr().ui().toStdString());
            }
        },
        true,
        resultAnswer(request, &DravoMirelApi::addItemResult));
}

void DravoMirel::addItem(const mirel::EvAddItem &item)
{
    Session *session = Singleton<Session>::getInstance();
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    const int source = posInputSource(item.source());
    const QString input = text(item.input());
    const auto addCard = [&](const QString &numberKey, int numberType) {
        control::Action action(kAddCard);
        action.appendArgument(source, QStringLiteral("source"));
        action.appendArgument(input, numberKey);
        action.appendArgument(numberType, QStringLiteral("cardNumberType"));
        const int cardMode = Singleton<Config>::getInstance()->getInt(QStringLiteral("Card:cardMode"), -1);
        if (cardMode != -1)
            action.appendArgument(cardMode, QStringLiteral("cardMode"));
        queue->exec(action);
    };

    switch (item.itemtype()) {
    case mirel::EvAddItem::UNDEFINED: {
        const QSharedPointer<AbstractDocument> document = session->getDocument();
        Position position;
        if (item.selectedtype() == mirel::Check::POSITION) {
            const int index = document->getPositionIndex(item.selectedid());
            if (index != -1)
                position = Position(Position::Goods, index);
        }
        // An unknown position clears the selection: the goods are then added
        // rather than applied to a position chosen earlier.
        document->selectPosition(position);
        const Finally clearSelection([document] { document->selectPosition(Position()); });

        control::Action action(kAddGoods);
        action.appendArgument(input, QStringLiteral("data"));
        action.appendArgument(text(item.rawdata()), QStringLiteral("rawdata"));
        action.appendArgument(source, QStringLiteral("source"));
        action.appendArgument(int(posInputType(item.inputtype())), QStringLiteral("inputtype"));
        if (item.quantity() != 0)
            session->getModifiersContainer()->setQuantity(item.quantity(), QUANT_ENTERED);
        queue->exec(action);
        break;
    }
    case mirel::EvAddItem::BAG: {
        control::Action action(kAddBag);
        action.appendArgument(input, QStringLiteral("data"));
        action.appendArgument(source, QStringLiteral("source"));
        action.appendArgument(int(item.quantity()), QStringLiteral("quantity"));
        MockFactory<PositionLogic>::creator()->addBag(action, false);
        break;
    }
    case mirel::EvAddItem::CARD:
        addCard(QStringLiteral("cardNumber"), kCardNumber);
        break;
    case mirel::EvAddItem::CARDBYPHONE:
        if (Singleton<Config>::getInstance()->getBool(QStringLiteral("Card:findCardByPhoneNumber"), true))
            addCard(QStringLiteral("phoneNumber"), kPhoneNumber);
        else
            addCard(QStringLiteral("cardNumber"), kCardNumber);
        break;
    case mirel::EvAddItem::CARDBYPAYMENTCODE:
        addCard(QStringLiteral("paymentCode"), kPaymentCode);
        break;
    case mirel::EvAddItem::COUPON: {
        qRegisterMetaType<core::BasicDialog::Result>("core::BasicDialog::Result");
        core::BasicDialog::Result coupon(input, kCouponData);
        coupon.setSource(EInput::Source(source));
        coupon.setRawData(text(item.rawdata()));
        coupon.setDispatchEvent(true);
        control::Action action(kAddCoupon);
        action.appendArgument(QVariant::fromValue(coupon), QStringLiteral("data"));
        queue->exec(action);
        break;
    }
    default:
        // Nothing to add; the front-end still gets its answer.
        break;
    }
}

void DravoMirel::evGetProduct(const mirel::Event &event)
{
    mirel::EvGetProduct product;
    event.body().UnpackTo(&product);
    const QString input = text(product.input());
    logger->info(QStringLiteral("Поиск товара по штрих-коду: %1").arg(input));

    mirel::GetProductResultRequest request;
    runSaleEvent(
        [&] {
            try {
                ModifiersContainer modifiers;
                const QString code = Singleton<BcodeParser>::getInstance()->parse(input, &modifiers);
                logger->info(QStringLiteral("Штрих-код после разбора: %1").arg(code));
                const TmcPtr tmc = Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);

                request.set_barcode(code.toStdString());
                request.set_name(tmc->getName().toStdString());
                request.set_price(wire::toHundredths(tmc->getPrice()));
                request.set_requestweight(tmc->isQuantMode(ETmcQuantityOptions::WEIGHT));
                request.set_lowweight(tmc->isSetOption(kLowWeight));
                request.set_bypassweightcontrol(tmc->isSetOption(kBypassWeightControl));
                request.set_fuzzyweight(tmc->isSetOption(kFuzzyWeight));
                request.set_unit(tmc->getTmcUnit().getName().toStdString());
                if (modifiers.isSetQuantity()) {
                    const double quantity = modifiers.getQuantity().value(QStringLiteral("value")).toDouble();
                    if (tmc->getTmcUnit().isFractional())
                        request.set_weight(wire::toThousandths(quantity));
                    else
                        request.set_quantity(wire::toPieces(quantity));
                }
                if (product.mode() == mirel::EvGetProduct::PRICECHECKER) {
                    qRegisterMetaType<TmcPtr>("TmcPtr");
                    Event shown(kPriceCheckerGoods);
                    shown.addArgument(QStringLiteral("tmc"), QVariant::fromValue(tmc));
                    Singleton<ActivityNotifier>::getInstance()->dispatch(shown);
                }
                request.set_result(true);
            } catch (const BarcodeNotFoundException &e) {
                const QString code = e.tr().ru();
                Event notFound(kGoodsNotFound);
                notFound.addArgument(QStringLiteral("barcode"), code);
                notFound.addArgument(QStringLiteral("bycode"), false);
                notFound.addArgument(QStringLiteral("text"),
                                     QVariant::fromValue(tr::Tr(QStringLiteral("tmcInfoBarcodeNotFound"),
                                                                QStringLiteral("Товар со штрих-кодом '%1' не найден"))
                                                             .arg(e.tr())));
                Singleton<ActivityNotifier>::getInstance()->dispatch(notFound);
                request.set_error("addItemProductNotFound");
            } catch (const BasicException &e) {
                request.set_error(e.tr().ui().toStdString());
            }
        },
        false,
        [&](const EvResult *failure) {
            if (failure) {
                request.set_result(false);
                request.set_error(failure->error.toStdString());
            }
            api->getProductResult(request);
        });
}

void DravoMirel::evSearchImage(const mirel::Event &event)
{
    mirel::EvSearchImage search;
    event.body().UnpackTo(&search);
    mirel::SearchImageRequest request;
    runSaleEvent(
        [&] {
            // The id ends at its first NUL byte, if any.
            const QString id = QString::fromUtf8(search.imageid().c_str());
            const QByteArray picture = Singleton<DictionariesDao>::getInstance()->getGoodsPicture(id);
            if (!picture.isEmpty()) {
                request.mutable_image()->set_type(mirel::Image::BASE64);
                request.mutable_image()->set_data(picture.toStdString());
            }
        },
        false, [&](const EvResult *) { api->searchImage(request); });
}
