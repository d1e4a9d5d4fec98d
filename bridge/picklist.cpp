// Goods pick lists: the one the front-end asks for (EvGetPickList) and the
// one the core raises as a dialog (143). Both read the core's goods
// dictionary. Reads catalogPicklist.
#include "dravomirel.h"
#include "wirevalues.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <catalogue.h>
#include <config.h>
#include <dictionariesdao.h>
#include <picklistparams.h>
#include <singleton.h>

#include "misc.pb.h"

#include <algorithm>

namespace {

// Name, picture, group flag and id of a dictionary entry; both pick lists'
// items have these fields.
template <typename Item>
void fillEntry(Item *item, const PickListItem &entry)
{
    // The dictionary's picture text goes out unchanged as the image data, marked as base64;
    // nothing is encoded here.
    item->set_name(entry.getName().toStdString());
    item->mutable_image()->set_type(mirel::Image::BASE64);
    item->mutable_image()->set_data(entry.getPicture().toStdString());
    item->set_isgroup(entry.isGroup());
    item->set_id(entry.getCode().toStdString());
}

// Price and unit from the goods card of `code`; a lookup that finds no card
// throws BarcodeNotFoundException, one that returns none leaves the item.
template <typename Item>
void fillPrice(Item *item, const QString &code)
{
    // A null card returns before anything is set, so the item goes out with neither price nor
    // unit.
    const QSharedPointer<Tmc> goods = Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);
    if (!goods)
        return;
    // Hundredths, rounded half up: a price held as 19.9899999 gives 1998.99999 + 0.5 = 1999.49999,
    // truncated to 1999.
    item->set_price(static_cast<qint64>(goods->getPrice() * 100 + 0.5));
    item->set_unit(goods->getTmcUnit().getName().toStdString());
}

// Keeps the order of the repeated field; an empty field gives an empty list.
QStringList texts(const google::protobuf::RepeatedPtrField<std::string> &values)
{
    QStringList list;
    for (const std::string &value : values)
        list.append(QString::fromStdString(value));
    return list;
}

} // namespace

// The list is built inside runSaleEvent and sent from its completion callback, which empties it
// first when the build is reported as failed.
void DravoMirel::evGetPickList(const mirel::Event &event)
{
    mirel::EvGetPickList ask;
    event.body().UnpackTo(&ask);
    mirel::GetPickListResultRequest result;

    const Config *config = Singleton<Config>::getInstance();
    // Both default to false: no prices, and codes are not read as barcodes.
    const bool withPrice = config->getBool(QStringLiteral("DravoMirel:pickListWithPrice"), false);
    const bool codesAreBarcodes = config->getBool(QStringLiteral("DravoMirel:pickListCodesIsBarcodes"), false);
    // The front-end waits for its list: a failure of the dictionary answers
    // an empty one.
    runSaleEvent(
        [&] {
            try {
                const QVector<PickListItem> entries = Singleton<DictionariesDao>::getInstance()->getPickList(
                    QString::fromStdString(ask.groupid()), QString::fromStdString(ask.filter()), texts(ask.codes()),
                    catalogPicklist, codesAreBarcodes);
                for (const PickListItem &entry : entries) {
                    mirel::GetPickListResultRequest::Item *item = result.add_items();
                    fillEntry(item, entry);
                    // Groups never get a price, and with pickListWithPrice off no entry does.
                    if (entry.isGroup() || !withPrice)
                        continue;
                    // A goods card that is not found keeps the item at price 0; any other
                    // exception reaches the outer catch and empties the list.
                    try {
                        fillPrice(item, entry.getCode());
                    } catch (const BarcodeNotFoundException &) {
                        item->set_price(0);
                    }
                }
            } catch (const std::exception &failure) {
                logger->error(
                    QStringLiteral("Ошибка получения списка товаров: %1").arg(exceptionText(failure, false)));
                // Drops the items added before the failure, so no partial list is sent.
                result.clear_items();
            }
        },
        false,
        [&](bool failed) {
            if (failed)
                result.clear_items();
            api->getPickListResult(result);
        });
}

// Serves the core's dialog 143 with no codes, the catalogue choice !params.ownGroups and codes not
// read as barcodes. Nothing is caught here: a throwing dictionary or price lookup leaves the
// method before the dialog is shown.
void DravoMirel::pickList(const Event &event)
{
    const PickListParams params = event.value(QStringLiteral("params")).value<PickListParams>();
    mirel::PickListRequest request;
    request.set_title(params.title.ui().toStdString());
    // Defaults to true only when the key is absent; a present key is read as a bool, even when it
    // is false.
    request.set_forcustomer(event.contains(QStringLiteral("forCustomer"))
                                ? event.value(QStringLiteral("forCustomer")).toBool()
                                : true);
    request.set_attention(event.value(QStringLiteral("attention")).toBool());
    request.set_callid(event.value(QStringLiteral("dialogId")).toInt());

    const bool withPrice = Singleton<Config>::getInstance()->getBool(QStringLiteral("DravoMirel:pickListWithPrice"), false);
    const QVector<PickListItem> entries = Singleton<DictionariesDao>::getInstance()->getPickList(
        params.groupId, params.filter, QStringList(), !params.ownGroups, false);
    for (const PickListItem &entry : entries) {
        mirel::PickListRequest::Item *item = request.add_items();
        fillEntry(item, entry);
        if (withPrice && !entry.isGroup())
            fillPrice(item, entry.getCode());
    }

    mirel::PickListReply reply;
    showDialog(request.callid(), [&](auto *withdrawal) { api->pickList(request, reply, withdrawal); });

    // Only an entry that was offered is a choice.
    const std::string selected = reply.selected();
    // Only an id the list offered counts: with items "a" and "b", a reply of "c" or an empty
    // selection answers a null QString, unless some item's id is itself empty.
    const bool offered = std::any_of(request.items().cbegin(), request.items().cend(),
                                     [&selected](const mirel::PickListRequest::Item &item) { return item.id() == selected; });
    control::Action answer(control::DIALOG_ANSWER);
    answer.appendArgument(offered ? QString::fromStdString(selected) : QString(), QStringLiteral("data"));
    Singleton<ActionQueueController>::getInstance()->addAction(answer, true);
}
