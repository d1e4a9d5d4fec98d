#include "catalogue.h"

#include "basicexception.h"

QString BcodeParser::parse(const QString &text, ModifiersContainer *) const
{
    return text;
}

QSharedPointer<Tmc> TmcFactory::createTmc(const QString &code, int, int) const
{
    throw BarcodeNotFoundException(code);
}

double ModifiersLogic::minQuantity()
{
    return 0.001;
}

double ModifiersLogic::maxQuantity()
{
    return 9999.999;
}
