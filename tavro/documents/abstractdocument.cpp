#include "abstractdocument.h"

#include <algorithm>

AbstractDocument::AbstractDocument(int type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
}

bool AbstractDocument::isSelectPriceNeed() const
{
    return std::any_of(m_goodsItems.cbegin(), m_goodsItems.cend(),
                       [](const QSharedPointer<TGoodsItem> &item) { return item->isSelectPriceNeed(); });
}
