#include "uncloseddocumentlogic.h"

#include "backbysaledocument.h"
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

constexpr int kFormatVersion = 1;

QJsonObject positionToJson(const TGoodsItem &item)
{
    QJsonObject goods;
    if (const QSharedPointer<Tmc> tmc = item.getTmc()) {
        goods = QJsonObject{{"name", tmc->getName()}, {"age", tmc->getAge()}};
    }
    return QJsonObject{
        {"posnum", item.getPosnum()},
        {"opcode", item.getOpcode()},
        {"bcode", item.getBcode()},
        {"name", item.getName()},
        {"price", item.getPrice()},
        {"quantity", item.getQuantity()},
        {"sumb", item.getSumb()},
        {"unit", QJsonObject{{"name", item.getTmcUnit().getName()},
                             {"fractional", item.getTmcUnit().isFractional()}}},
        {"goods", goods},
    };
}

QSharedPointer<TGoodsItem> positionFromJson(const QJsonObject &o)
{
    QSharedPointer<TGoodsItem> item(new TGoodsItem);
    item->setPosnum(o.value("posnum").toInt());
    item->setOpcode(o.value("opcode").toInt());
    item->setBcode(o.value("bcode").toString());
    item->setName(o.value("name").toString());
    item->setPrice(o.value("price").toDouble());
    item->setQuantity(o.value("quantity").toDouble());
    item->setSumb(o.value("sumb").toDouble());
    const QJsonObject unit = o.value("unit").toObject();
    item->setTmcUnit(TmcUnit(unit.value("name").toString(), unit.value("fractional").toBool()));
    const QJsonObject goods = o.value("goods").toObject();
    QSharedPointer<Tmc> tmc(new Tmc);
    tmc->setName(goods.value("name").toString());
    tmc->setAge(goods.value("age").toInt());
    item->setTmc(tmc);
    return item;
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
    if (!document.isOpen())
        return !QFileInfo::exists(path) || QFile::remove(path);

    QJsonArray positions;
    for (const auto &item : document.getGoodsItems())
        positions.append(positionToJson(*item));
    QJsonArray payments;
    for (const auto &m : document.getMoneyItems())
        payments.append(paymentToJson(*m));
    const QJsonObject root{
        {"version", kFormatVersion},
        {"type", document.getType()},
        {"status", int(document.getStatus())},
        {"total", document.getTotal()},
        {"discount", document.getDiscount()},
        {"bonusSum", document.getBonusSum()},
        {"paidSum", document.getPaidSum()},
        {"drop", document.isDropOnRestore()},
        {"positions", positions},
        {"payments", payments},
    };

    // Most actions leave the document as it was: write (and sync) only when
    // there is something new to keep.
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return true;
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

void UnclosedDocumentLogic::sync()
{
    if (const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument())
        save(*document);
}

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
    return document;
}

bool UnclosedDocumentLogic::restore(bool)
{
    const QSharedPointer<AbstractDocument> document = load();
    if (!document || !document->isOpen())
        return false;
    Singleton<Session>::getInstance()->setDocument(document);
    return true;
}
