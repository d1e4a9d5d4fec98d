#pragma once

#include "modifierscontainer.h"
#include "tmc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <optional>

/*
 * Turns a scanned or typed text into a goods code. A weight barcode (a
 * configured prefix, the goods code and the weight in grams) gives the goods
 * code and leaves the weight in the container as a quantity in kilograms
 * from the barcode. A marking code gives the barcode of its GTIN and
 * leaves itself in the container as the marking code. A
 * discount code (see DiscountCodes) is left in the container as its
 * extended option. Any other text is its own goods code. Reached through
 * Singleton<BcodeParser>.
 */
class BcodeParser
{
public:
    // Starts with the weight barcode formats of the host data.
    BcodeParser();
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
 * The goods cards. createTmc() finds the card for a goods code or for any
 * of its barcodes, as its search mode says; it throws
 * BarcodeNotFoundException, whose text is the code, when there is none.
 * Reached through Singleton<TmcFactory>; it starts with the goods cards of
 * the host data.
 */
class TmcFactory
{
public:
    // What createTmc() takes `code` for: a goods code and then a barcode
    // (what the checkout's lookups pass), or only the one or the other.
    enum SearchMode { ByCodeOrBarcode = 1, ByCode = 2, ByBarcode = 3 };

    TmcFactory();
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

// The limits of quantities that an add or a change may apply: those of the
// host data unless set here.
class ModifiersLogic
{
public:
    static double minQuantity();
    static double maxQuantity();
    static void setQuantityLimits(double min, double max)
    {
        s_min = min;
        s_max = max;
    }
    // Back to the host data's limits.
    static void resetQuantityLimits()
    {
        s_min.reset();
        s_max.reset();
    }

private:
    static inline std::optional<double> s_min;
    static inline std::optional<double> s_max;
};
