#include "catalogue.h"

#include "basicexception.h"

QString BcodeParser::parse(const QString &text, ModifiersContainer *) const
{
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
