#pragma once

#include "tmccatalog.h"
#include "tmcunit.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace ETmcQuantityOptions {
// Quantity options of a goods card (flags).
enum Value : int {
    QUANTITY_FROM_BARCODE_ONLY = 4, // a weight barcode's quantity stands for marked goods
    MANUAL_QUANTITY = 32,           // a quantity must be entered
    WEIGHT = 64,                    // the goods are weighed
};
} // namespace ETmcQuantityOptions

// One of several prices of a goods card, to be chosen when it is sold; the
// index is the price's code.
struct TmcIndexPrice
{
    int index = 0;
    double price = 0;
    QString name;

    int getCode() const { return index; }
    QString getName() const { return name; }
    double getPrice() const { return price; }
};

// A goods card of the catalogue.
class Tmc
{
public:
    virtual ~Tmc() = default;

    // The goods code (the card's key in the catalogue) and its main barcode.
    QString getCode() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QString getBarcode() const { return m_barcode; }
    void setBarcode(const QString &barcode) { m_barcode = barcode; }
    QStringList getBarcodes() const { return m_barcodes; }
    void setBarcodes(const QStringList &barcodes) { m_barcodes = barcodes; }

    double getPrice() const { return m_price; }
    void setPrice(double price) { m_price = price; }
    TmcUnit getTmcUnit() const { return m_unit; }
    void setTmcUnit(const TmcUnit &unit) { m_unit = unit; }

    // The kind of goods (0 ordinary, 7 marked, among others).
    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }

    // Quantity options are flags (ETmcQuantityOptions).
    bool isSetQuantityOption(int option) const { return (m_quantityOptions & option) == option; }
    bool isQuantMode(int option) const { return isSetQuantityOption(option); }
    int getQuantityOptions() const { return m_quantityOptions; }
    void setQuantityOptions(int options) { m_quantityOptions = options; }

    // Tare: the low three bits of the mode ask for a tare to be chosen; the
    // capacity is the tare's own weight when the goods are a tare.
    int getTaraMode() const { return m_taraMode; }
    void setTaraMode(int mode) { m_taraMode = mode; }
    double getTaraCapacity() const { return m_taraCapacity; }
    void setTaraCapacity(double capacity) { m_taraCapacity = capacity; }

    // The prices to choose from when the goods are sold at several.
    QList<TmcIndexPrice> getIndexPrices() const { return m_indexPrices; }
    void setIndexPrices(const QList<TmcIndexPrice> &prices) { m_indexPrices = prices; }

    // Goods options are flags as well (0x10 check by eye, 0x2000 no weight
    // control, 0x4000 low weight, 0x20000 unsteady weight, among others).
    bool isSetOption(qint64 option) const { return (m_options & option) == option; }
    void setOptions(qint64 options) { m_options = options; }

    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The name as a receipt line holds it (at most 40 characters).
    QString getTruncatedName() const { return m_name.left(40); }

    // The minimum age of a buyer; 0 when none.
    int getAge() const { return m_age; }
    void setAge(int age) { m_age = age; }

    QList<TmcCatalog> getCatalogs() const { return m_catalogs; }
    void setCatalogs(const QList<TmcCatalog> &catalogs) { m_catalogs = catalogs; }
    bool hasCatalog(const QString &code) const;

private:
    QString m_code;
    QString m_barcode;
    QStringList m_barcodes;
    double m_price = 0;
    TmcUnit m_unit;
    int m_type = 0;
    int m_taraMode = 0;
    double m_taraCapacity = 0;
    QList<TmcIndexPrice> m_indexPrices;
    int m_quantityOptions = 0;
    qint64 m_options = 0;
    QString m_name;
    int m_age = 0;
    QList<TmcCatalog> m_catalogs;
};

inline bool Tmc::hasCatalog(const QString &code) const
{
    for (const TmcCatalog &catalog : m_catalogs) {
        if (catalog.getCode() == code)
            return true;
    }
    return false;
}

using TmcPtr = QSharedPointer<Tmc>;
Q_DECLARE_METATYPE(QSharedPointer<Tmc>)
