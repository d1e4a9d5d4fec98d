#pragma once

#include <QMetaProperty>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace gadgetserialize {

/*
 * A gadget's properties as a map of name → value. nested: properties that
 * hold gadgets of a registered type are not looked into by the stand-in (it
 * has none), the flag is kept for the core's signature. Properties named in
 * `skip` are left out.
 */
template <typename Gadget>
QVariant g2v(const Gadget &gadget, bool nested, const QStringList &skip)
{
    Q_UNUSED(nested);
    QVariantMap map;
    const QMetaObject &meta = Gadget::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!skip.contains(name))
            map.insert(name, property.readOnGadget(&gadget));
    }
    return map;
}

} // namespace gadgetserialize
