/*
 * Keeps the next goods' modifiers; a quantity and its mode are set together, so an invalid
 * quantity never keeps a mode.
 */
#include "modifierscontainer.h"

QVariantMap ModifiersContainer::getQuantity() const
{
    if (!isSetQuantity())
        return {};
    return QVariantMap{{QStringLiteral("value"), m_quantity}, {QStringLiteral("mode"), int(m_mode)}};
}

void ModifiersContainer::setQuantity(const QVariant &value, EQuantMode mode)
{
    m_quantity = value;
    m_mode = value.isValid() ? mode : QUANT_NONE;
}

void ModifiersContainer::clearAll()
{
    *this = ModifiersContainer();
}
