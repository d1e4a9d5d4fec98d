/*
 * Holds a document's data and derives a few views of it: the type's display name, position
 * numbers, the current position and the open amount. addGoodsItem() never hands out a number at or
 * below one already in use.
 */
#include "abstractdocument.h"

#include <algorithm>

AbstractDocument::AbstractDocument(int type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
}

QString AbstractDocument::getTypeName() const
{
    switch (m_type) {
    case 1: return QStringLiteral("Продажа");
    case 25: return QStringLiteral("Возврат по чеку");
    // Any other type reads as its number; type 7 gives "Документ 7".
    default: return QStringLiteral("Документ %1").arg(m_type);
    }
}

bool AbstractDocument::isSelectPriceNeed() const
{
    return std::any_of(m_goodsItems.cbegin(), m_goodsItems.cend(),
                       [](const QSharedPointer<TGoodsItem> &item) { return item->isSelectPriceNeed(); });
}

int AbstractDocument::addGoodsItem(const QSharedPointer<TGoodsItem> &item)
{
    // Taking the maximum first matters after setGoodsItems(): with positions 3 and 5 and
    // m_lastPosnum 0, the new item gets 6.
    m_lastPosnum = getLastPosnum();
    item->setPosnum(++m_lastPosnum);
    m_goodsItems.append(item);
    return m_lastPosnum;
}

int AbstractDocument::getLastPosnum() const
{
    // Positions set as a whole (setGoodsItems) count too.
    int last = m_lastPosnum;
    for (const auto &existing : m_goodsItems)
        last = qMax(last, existing->getPosnum());
    return last;
}

int AbstractDocument::getPositionIndex(int posnum) const
{
    for (int i = 0; i < m_goodsItems.size(); ++i) {
        if (m_goodsItems.at(i)->getPosnum() == posnum)
            return i;
    }
    return -1;
}

QSharedPointer<TGoodsItem> AbstractDocument::getPosition(int posnum) const
{
    const int index = getPositionIndex(posnum);
    return index < 0 ? QSharedPointer<TGoodsItem>() : m_goodsItems.at(index);
}

int AbstractDocument::getCurrentIndex() const
{
    // A selection of another kind or out of range falls back to the last position.
    if (m_selected.kind == Position::Goods && m_selected.index >= 0 && m_selected.index < m_goodsItems.size())
        return m_selected.index;
    return m_goodsItems.size() - 1;
}

QSharedPointer<TGoodsItem> AbstractDocument::getCurrentPosition() const
{
    const int index = getCurrentIndex();
    return index < 0 ? QSharedPointer<TGoodsItem>() : m_goodsItems.at(index);
}

double AbstractDocument::getOpenAmount(int) const
{
    // valCode is unused. A total of 100 with 120 paid gives 0, not -20.
    return qMax(0.0, m_total - m_paidSum);
}

QList<QSharedPointer<DocumentCardRecord>> AbstractDocument::getCardRecords(int kind) const
{
    QList<QSharedPointer<DocumentCardRecord>> records;
    // Keeps the records in their stored order.
    for (const auto &record : m_cardRecords) {
        if (record->getKind() == kind)
            records.append(record);
    }
    return records;
}
