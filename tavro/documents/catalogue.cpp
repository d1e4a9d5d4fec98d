#include "catalogue.h"

#include "basicexception.h"
#include "discountcodes.h"
#include "markingcode.h"

QString BcodeParser::parse(const QString &text, ModifiersContainer *modifiers) const
{
    // A discount code is no goods: it becomes the container's extended option.
    if (modifiers && DiscountCodes::find(text)) {
        modifiers->setExtendedOption(text);
        return text;
    }
    const MarkingCode mark = MarkingCode::parse(text);
    if (mark.isValid())
        return mark.barcode();
    return text;
}

QSharedPointer<Tmc> TmcFactory::createTmc(const QString &code, int, int) const
{
    if (const QSharedPointer<Tmc> tmc = m_byCode.value(code))
        return tmc;
    if (const QSharedPointer<Tmc> tmc = m_byBarcode.value(code))
        return tmc;
    throw BarcodeNotFoundException(code);
}

void TmcFactory::addTmc(const QSharedPointer<Tmc> &tmc)
{
    m_byCode.insert(tmc->getCode(), tmc);
    if (!tmc->getBarcode().isEmpty())
        m_byBarcode.insert(tmc->getBarcode(), tmc);
    for (const QString &barcode : tmc->getBarcodes())
        m_byBarcode.insert(barcode, tmc);
}
