/*
 * Turns the open document into one compact JSON object and back. save() builds the object from the
 * document's positions, payments, cards, coupons and, for a sale, its campaigns; load() rebuilds a
 * document of the stored type from it, and restore() hands that document to the session. The file
 * is rewritten through QSaveFile only when its bytes would change, and it is removed once the
 * document is no longer open. sync() saves whatever document the session holds.
 */
#include "uncloseddocumentlogic.h"

#include "backbysaledocument.h"
#include "basicexception.h"
#include "catalogue.h"
#include "hostpaths.h"
#include "saledocument.h"
#include "session.h"
#include "singleton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Written as "version" by save(); load() rejects any other value, and a file with no version reads
// as 0, so raising this makes older files unreadable rather than misread.
constexpr int kFormatVersion = 1;

QJsonObject unitToJson(const TmcUnit &unit)
{
    return QJsonObject{{"name", unit.getName()}, {"fractional", unit.isFractional()}};
}

// A missing or non-object value yields a unit with an empty name that is not fractional.
TmcUnit unitFromJson(const QJsonValue &value)
{
    const QJsonObject unit = value.toObject();
    return TmcUnit(unit.value("name").toString(), unit.value("fractional").toBool());
}

// Only the card's code, barcode, name, age, type, quantity options and unit are kept; its price,
// options, barcodes, catalogues, tare and index prices are not. A position with no card gets an
// empty goods object.
QJsonObject positionToJson(const TGoodsItem &item)
{
    QJsonObject goods;
    if (const QSharedPointer<Tmc> tmc = item.getTmc()) {
        goods = QJsonObject{{"code", tmc->getCode()},
                            {"barcode", tmc->getBarcode()},
                            {"name", tmc->getName()},
                            {"age", tmc->getAge()},
                            {"type", tmc->getType()},
                            {"quantityOptions", tmc->getQuantityOptions()},
                            {"unit", unitToJson(tmc->getTmcUnit())}};
    }
    return QJsonObject{
        {"posnum", item.getPosnum()},
        {"opcode", item.getOpcode()},
        {"bcode", item.getBcode()},
        {"name", item.getName()},
        {"price", item.getPrice()},
        {"quantity", item.getQuantity()},
        {"quantMode", item.getBquantMode()},
        {"sumb", item.getSumb()},
        {"selectPrice", item.isSelectPriceNeed()},
        {"unit", unitToJson(item.getTmcUnit())},
        {"goods", goods},
    };
}

// The goods card as the catalogue has it now; the stored copy when the
// catalogue no longer knows the code.
QSharedPointer<Tmc> goodsFromJson(const QJsonObject &goods)
{
    // An empty code, which is also what a position stored without a card has, skips the catalogue
    // and builds a blank card, so every read-back position has one.
    const QString code = goods.value("code").toString();
    if (!code.isEmpty()) {
        try {
            // Only BarcodeNotFoundException falls through to the stored copy; any other exception
            // from the factory passes out of load().
            return Singleton<TmcFactory>::getInstance()->createTmc(code, 1, 0);
        } catch (const BarcodeNotFoundException &) {
        }
    }
    // The fallback copy has just the stored fields; its price, options and catalogues stay at
    // their defaults, e.g. a price of 0.
    QSharedPointer<Tmc> tmc(new Tmc);
    tmc->setCode(code);
    tmc->setBarcode(goods.value("barcode").toString());
    tmc->setName(goods.value("name").toString());
    tmc->setAge(goods.value("age").toInt());
    tmc->setType(goods.value("type").toInt());
    tmc->setQuantityOptions(goods.value("quantityOptions").toInt());
    tmc->setTmcUnit(unitFromJson(goods.value("unit")));
    return tmc;
}

// Missing keys read as 0, empty or false. The position's unit is set apart from its card's, so a
// card fetched fresh from the catalogue may carry another unit.
QSharedPointer<TGoodsItem> positionFromJson(const QJsonObject &o)
{
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setPosnum(o.value("posnum").toInt());
    item->setOpcode(o.value("opcode").toInt());
    item->setBcode(o.value("bcode").toString());
    item->setName(o.value("name").toString());
    item->setPrice(o.value("price").toDouble());
    item->setQuantity(o.value("quantity").toDouble());
    item->setBquantMode(o.value("quantMode").toInt());
    item->setSumb(o.value("sumb").toDouble());
    item->setSelectPriceNeed(o.value("selectPrice").toBool());
    item->setTmcUnit(unitFromJson(o.value("unit")));
    item->setTmc(goodsFromJson(o.value("goods").toObject()));
    return item;
}

QJsonObject cardToJson(const DocumentCardRecord &card)
{
    QJsonObject o{{"name", card.getName()},
                  {"pointsForEarn", card.getPointsForEarn()},
                  {"pointsForSpend", card.getPointsForSpend()},
                  {"verified", card.isVerified()},
                  {"verifyError", card.getVerifyError()}};
    // A null bonus balance is left out rather than written as a number; cardFromJson then leaves
    // it unset, so the null survives the round trip.
    if (!card.getBonusBalance().isNull())
        o.insert("bonusBalance", card.getBonusBalance().toDouble());
    return o;
}

QSharedPointer<DocumentCardRecord> cardFromJson(const QJsonObject &o)
{
    QSharedPointer<DocumentCardRecord> card(new DocumentCardRecord);
    card->setName(o.value("name").toString());
    card->setPointsForEarn(o.value("pointsForEarn").toDouble());
    card->setPointsForSpend(o.value("pointsForSpend").toDouble());
    // A record stored without "verified" counts as verified.
    card->setVerified(o.value("verified").toBool(true));
    card->setVerifyError(o.value("verifyError").toString());
    if (o.contains("bonusBalance"))
        card->setBonusBalance(o.value("bonusBalance").toDouble());
    return card;
}

QJsonObject couponToJson(const Coupon &coupon)
{
    return QJsonObject{{"number", coupon.getNumber()}, {"campaign", coupon.getCampaignName()}};
}

QSharedPointer<Coupon> couponFromJson(const QJsonObject &o)
{
    QSharedPointer<Coupon> coupon(new Coupon);
    coupon->setNumber(o.value("number").toString());
    coupon->setCampaignName(o.value("campaign").toString());
    return coupon;
}

QJsonObject paymentToJson(const MoneyItem &m)
{
    return QJsonObject{{"valCode", m.getValCode()},
                       {"valName", m.getValName()},
                       {"operation", m.getValutOperation()},
                       {"amount", m.getAmount()},
                       {"discNumber", m.getDiscNumber()}};
}

QSharedPointer<MoneyItem> paymentFromJson(const QJsonObject &o)
{
    QSharedPointer<MoneyItem> m(new MoneyItem);
    m->setValCode(o.value("valCode").toInt());
    m->setValName(o.value("valName").toString());
    m->setValutOperation(o.value("operation").toInt());
    m->setAmount(o.value("amount").toDouble());
    m->setDiscNumber(o.value("discNumber").toInt());
    return m;
}

} // namespace

QString UnclosedDocumentLogic::storePath()
{
    return HostPaths::resolve(QStringLiteral("/bellmora/cash/data/unclosed.json"));
}

bool UnclosedDocumentLogic::save(const AbstractDocument &document)
{
    const QString path = storePath();
    // A document that is not open leaves nothing to restore: the file goes, and true means it was
    // absent or its removal worked.
    if (!document.isOpen())
        return !QFileInfo::exists(path) || QFile::remove(path);

    QJsonArray positions;
    for (const auto &item : document.getGoodsItems())
        positions.append(positionToJson(*item));
    QJsonArray payments;
    for (const auto &m : document.getMoneyItems())
        payments.append(paymentToJson(*m));
    QJsonArray cards;
    for (const auto &card : document.getCardRecords())
        cards.append(cardToJson(*card));
    QJsonArray coupons;
    for (const auto &coupon : document.getCoupons())
        coupons.append(couponToJson(*coupon));
    QJsonArray campaigns;
    bool verifyCards = false;
    // Campaigns and the card-verification flag exist only on a SaleDocument; for other documents
    // the array stays empty and the flag false.
    if (const auto *sale = qobject_cast<const SaleDocument *>(&document)) {
        for (const SelectedCampaign &campaign : sale->getSelectedCampaigns())
            campaigns.append(QJsonObject{{"id", campaign.getId()}, {"name", campaign.getName()}});
        verifyCards = sale->isVerifyCardsNeed();
    }
    const QJsonObject root{
        {"version", kFormatVersion},
        {"type", document.getType()},
        {"status", int(document.getStatus())},
        {"total", document.getTotal()},
        {"discount", document.getDiscount()},
        {"bonusSum", document.getBonusSum()},
        {"paidSum", document.getPaidSum()},
        {"drop", document.isDropOnRestore()},
        {"lastPosnum", document.getLastPosnum()},
        {"positions", positions},
        {"payments", payments},
        {"cards", cards},
        {"coupons", coupons},
        {"campaigns", campaigns},
        {"verifyCards", verifyCards},
    };

    // Most actions leave the document as it was: write (and sync) only when
    // there is something new to keep.
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QFile current(path);
    // When the file can't be opened, e.g. because it does not exist yet, the comparison is skipped
    // and the write goes ahead.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return true;
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // open, write or commit returns false and leaves the previous file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

void UnclosedDocumentLogic::sync()
{
    // With no current document nothing is touched; the result of save() is not passed on.
    if (const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument())
        save(*document);
}

// Returns null when the file is missing, is not a JSON object or has another format version;
// fields missing inside an accepted file fall back to 0, empty or false.
QSharedPointer<AbstractDocument> UnclosedDocumentLogic::load()
{
    QFile file(storePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return {};
    const QJsonObject root = json.object();
    if (root.value("version").toInt() != kFormatVersion)
        return {};

    const int type = root.value("type").toInt();
    QSharedPointer<AbstractDocument> document;
    // Type 25 is read back as a BackBySaleDocument and type 1 as a SaleDocument; any other type
    // becomes a plain AbstractDocument carrying that number.
    if (type == 25)
        document.reset(new BackBySaleDocument);
    else if (type == 1)
        document.reset(new SaleDocument);
    else
        document.reset(new AbstractDocument(type));
    document->setStatus(EDocument::Status(root.value("status").toInt()));
    document->setTotal(root.value("total").toDouble());
    document->setDiscount(root.value("discount").toDouble());
    document->setBonusSum(root.value("bonusSum").toDouble());
    document->setPaidSum(root.value("paidSum").toDouble());
    document->setDropOnRestore(root.value("drop").toBool());
    QVector<QSharedPointer<TGoodsItem>> items;
    for (const QJsonValue &v : root.value("positions").toArray())
        items.append(positionFromJson(v.toObject()));
    document->setGoodsItems(items);
    QList<QSharedPointer<MoneyItem>> payments;
    for (const QJsonValue &v : root.value("payments").toArray())
        payments.append(paymentFromJson(v.toObject()));
    document->setMoneyItems(payments);
    QList<QSharedPointer<DocumentCardRecord>> cards;
    for (const QJsonValue &v : root.value("cards").toArray())
        cards.append(cardFromJson(v.toObject()));
    document->setCardRecords(cards);
    QVector<QSharedPointer<Coupon>> coupons;
    for (const QJsonValue &v : root.value("coupons").toArray())
        coupons.append(couponFromJson(v.toObject()));
    document->setCoupons(coupons);
    // The last position number is restored as it was saved, not worked out from the positions.
    document->setLastPosnum(root.value("lastPosnum").toInt());
    if (const auto sale = document.dynamicCast<SaleDocument>()) {
        QList<SelectedCampaign> campaigns;
        for (const QJsonValue &v : root.value("campaigns").toArray())
            campaigns.append(SelectedCampaign(v.toObject().value("id").toInt(), v.toObject().value("name").toString()));
        sale->setSelectedCampaigns(campaigns);
        sale->setVerifyCardsNeed(root.value("verifyCards").toBool());
    }
    return document;
}

bool UnclosedDocumentLogic::restore(bool)
{
    const QSharedPointer<AbstractDocument> document = load();
    // A stored document that is no longer open counts as none: false is returned and the session
    // keeps its current document.
    if (!document || !document->isOpen())
        return false;
    Singleton<Session>::getInstance()->setDocument(document);
    return true;
}
