#pragma once

#include "modifierscontainer.h"
#include "tmc.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

/*
 * Turns a scanned or typed text into a goods code. A weight barcode (a
 * configured prefix, the goods code and the weight in grams) gives the goods
 * code and leaves the weight in the container as a quantity in kilograms
 * from the barcode. Any other text is its own goods code. Reached through
 * Singleton<BcodeParser>.
 */
class BcodeParser
{
public:
    virtual ~BcodeParser() = default;
    virtual QString parse(const QString &text, ModifiersContainer *modifiers) const;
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
};

// The limits of quantities that an add or a change may apply.
class ModifiersLogic
{
public:
    static double minQuantity();
    static double maxQuantity();
};
