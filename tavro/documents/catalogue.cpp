/*
 * Turns scanned text into goods codes and finds goods cards. Both the parser and the factory are
 * seeded from the HostCatalogue singleton when constructed, and later changes reach them only
 * through setWeightFormats() or addTmc(). The quantity limits use the optional overrides before
 * the host values.
 */
#include "catalogue.h"

#include "basicexception.h"
#include "discountcodes.h"
#include "hostcatalogue.h"
#include "markingcode.h"
#include "singleton.h"

#include <algorithm>

BcodeParser::BcodeParser()
    : m_weightFormats(Singleton<HostCatalogue>::getInstance()->weightFormats())
{
}

QString BcodeParser::parse(const QString &text, ModifiersContainer *modifiers) const
{
    // A discount code is no goods: it becomes the container's extended option.
    if (modifiers && DiscountCodes::find(text)) {
        modifiers->setExtendedOption(text);
        return text;
    }
    // A marking code scanned for the goods brings its mark along.
    const MarkingCode mark = MarkingCode::parse(text);
    if (mark.isValid()) {
        if (modifiers)
            modifiers->setMarkingCode(text);
        return mark.barcode();
    }
    const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    for (const WeightFormat &format : m_weightFormats) {
        // Prefix "22" with 5 and 5 digits needs 13 digits. "2200123012349" gives code "123" and
        // 1234 grams, so the quantity is 1.234.
        const int length = format.prefix.size() + format.codeLength + format.weightLength + 1; // and a check digit
        if (!digits || format.prefix.isEmpty() || text.size() != length || !text.startsWith(format.prefix))
            continue;
        QString code = text.mid(format.prefix.size(), format.codeLength);
        // Leading zeros are dropped but one digit stays, so "00000" gives "0".
        while (code.size() > 1 && code.startsWith(QLatin1Char('0')))
            code.remove(0, 1);
        const int grams = text.mid(format.prefix.size() + format.codeLength, format.weightLength).toInt();
        if (modifiers)
            modifiers->setQuantity(grams / 1000.0, QUANT_BARCODE);
        return code;
    }
    return text;
}

TmcFactory::TmcFactory()
{
    for (const QSharedPointer<Tmc> &tmc : Singleton<HostCatalogue>::getInstance()->goods())
        addTmc(tmc);
}

QSharedPointer<Tmc> TmcFactory::createTmc(const QString &code, int searchMode, int) const
{
    // Any mode other than ByCode or ByBarcode searches goods codes first and then barcodes. The
    // options argument is unused.
    if (searchMode != ByBarcode) {
        if (const QSharedPointer<Tmc> tmc = m_byCode.value(code))
            return tmc;
    }
    if (searchMode != ByCode) {
        if (const QSharedPointer<Tmc> tmc = m_byBarcode.value(code))
            return tmc;
    }
    throw BarcodeNotFoundException(code);
}

void TmcFactory::addTmc(const QSharedPointer<Tmc> &tmc)
{
    // A later card with the same code or barcode replaces the earlier one in that index.
    m_byCode.insert(tmc->getCode(), tmc);
    if (!tmc->getBarcode().isEmpty())
        m_byBarcode.insert(tmc->getBarcode(), tmc);
    for (const QString &barcode : tmc->getBarcodes())
        m_byBarcode.insert(barcode, tmc);
}

double ModifiersLogic::minQuantity()
{
    return s_min ? *s_min : Singleton<HostCatalogue>::getInstance()->minQuantity();
}

double ModifiersLogic::maxQuantity()
{
    return s_max ? *s_max : Singleton<HostCatalogue>::getInstance()->maxQuantity();
}
