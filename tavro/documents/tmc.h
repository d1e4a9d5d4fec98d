#pragma once

#include "tmccatalog.h"

#include <QList>
#include <QString>

// A goods card of the catalogue.
class Tmc
{
public:
    virtual ~Tmc() = default;

    // Quantity options are flags: 32 a quantity must be entered, 64 the
    // goods are weighed.
    bool isSetQuantityOption(int option) const { return (m_quantityOptions & option) == option; }
    void setQuantityOptions(int options) { m_quantityOptions = options; }

    // Goods options are flags as well (0x10 check by eye, 0x2000 no weight
    // control, 0x4000 low weight, 0x20000 unsteady weight, among others).
    bool isSetOption(qint64 option) const { return (m_options & option) == option; }
    void setOptions(qint64 options) { m_options = options; }

    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // The minimum age of a buyer; 0 when none.
    int getAge() const { return m_age; }
    void setAge(int age) { m_age = age; }

    QList<TmcCatalog> getCatalogs() const { return m_catalogs; }
    void setCatalogs(const QList<TmcCatalog> &catalogs) { m_catalogs = catalogs; }

private:
    int m_quantityOptions = 0;
    qint64 m_options = 0;
    QString m_name;
    int m_age = 0;
    QList<TmcCatalog> m_catalogs;
};
