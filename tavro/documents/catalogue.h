#pragma once

#include "modifierscontainer.h"
#include "tmc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

/*
 * Turns a scanned or typed text into a goods code. A weight barcode (a
 * configured prefix, the goods code and the weight in grams) gives the goods
 * code and leaves the weight in the container as a quantity in kilograms
 * from the barcode. A marking code gives the barcode of its GTIN. A
 * discount code (see DiscountCodes) is left in the container as its
 * extended option. Any other text is its own goods code. Reached through
 * Singleton<BcodeParser>.
 */
class BcodeParser
{
public:
    virtual ~BcodeParser() = default;
    virtual QString parse(const QString &text, ModifiersContainer *modifiers) const;

    // Prefixes of weight barcodes: prefix, goods code, grams, in
    // `codeLength` and `weightLength` digits (and a check digit).
    struct WeightFormat
    {
        QString prefix;
        int codeLength = 5;
        int weightLength = 5;
    };
    void setWeightFormats(const QList<WeightFormat> &formats) { m_weightFormats = formats; }
    QList<WeightFormat> weightFormats() const { return m_weightFormats; }

private:
    QList<WeightFormat> m_weightFormats;
};

/*
 * The goods cards. createTmc() finds the card for a goods code (or for any
 * of its barcodes); it throws BarcodeNotFoundException, whose text is the
 * code, when there is none. Reached through Singleton<TmcFactory>.
 */
class TmcFactory
{
public:
    virtual ~TmcFactory() = default;
    virtual QSharedPointer<Tmc> createTmc(const QString &code, int searchMode, int options) const;

    // The catalogue: cards by goods code and by each of their barcodes.
    void addTmc(const QSharedPointer<Tmc> &tmc);
    void clear() { m_byCode.clear(); m_byBarcode.clear(); }
    QList<QSharedPointer<Tmc>> allTmc() const { return m_byCode.values(); }

private:
    QMap<QString, QSharedPointer<Tmc>> m_byCode;
    QHash<QString, QSharedPointer<Tmc>> m_byBarcode;
};

// The limits of quantities that an add or a change may apply.
class ModifiersLogic
{
public:
    static double minQuantity() { return s_min; }
    static double maxQuantity() { return s_max; }
    static void setQuantityLimits(double min, double max)
    {
        s_min = min;
        s_max = max;
    }

private:
    static inline double s_min = 0.001;
    static inline double s_max = 9999.999;
};
