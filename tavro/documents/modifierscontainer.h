#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// How a quantity was given.
enum EQuantMode : int {
    QUANT_NONE = 0,
    QUANT_DEFAULT = 1, // the goods card's own quantity
    QUANT_ENTERED = 2, // entered by hand or in a prompt
    QUANT_BARCODE = 3, // carried by the barcode
    QUANT_SCALE = 4,   // read from the scale
};

/*
 * What the core applies to the next goods it adds: a quantity with the way
 * it was given, a marking code, an extended option (a discount code, for
 * instance). The session keeps one; the add and change actions clear it
 * when they end, however they end. The barcode parser fills a container
 * from what a code carries.
 */
class ModifiersContainer
{
public:
    virtual ~ModifiersContainer() = default;

    bool isSetQuantity() const { return m_quantity.isValid(); }
    // {"value": the quantity, "mode": an EQuantMode}; empty when none is set.
    QVariantMap getQuantity() const;
    void setQuantity(const QVariant &value, EQuantMode mode);
    // Whether the quantity came from the scanned barcode itself.
    bool isSetQuantityFromBcode() const { return isSetQuantity() && m_mode == QUANT_BARCODE; }

    bool isSetMarkedGoodsDataMatrix() const { return !m_markingCode.isEmpty(); }
    QString getMarkingCode() const { return m_markingCode; }
    void setMarkingCode(const QString &code) { m_markingCode = code; }

    bool isSetExtendedOption() const { return m_extendedOption.isValid(); }
    QVariant getExtendedOption() const { return m_extendedOption; }
    void setExtendedOption(const QVariant &option) { m_extendedOption = option; }

    void clearAll();

private:
    QVariant m_quantity;
    EQuantMode m_mode = QUANT_NONE;
    QString m_markingCode;
    QVariant m_extendedOption;
};
