/*
 * Builds the checkout's single fiscal register from the "Tavro.fiscal" configuration group when
 * the collection is made, and answers lookups over the std::map of registers.
 */
#include "frcollection.h"

#include "config.h"
#include "singleton.h"

FRCollection::FRCollection(QObject *parent)
    : QObject(parent)
{
    Config *config = Singleton<Config>::getInstance();
    const auto key = [](const char *name) { return QStringLiteral("Tavro.fiscal:") + QLatin1String(name); };
    // With "absent" set the map stays empty: isFiscal() is false and mainFr() returns null.
    if (config->getBool(key("absent"), false))
        return;
    const int number = config->getInt(key("register"), 1);
    auto fr = std::make_unique<FiscalRegister>(number);
    fr->setShiftOpen(config->getBool(key("shiftOpen"), true));
    fr->setShiftNumber(config->getInt(key("shift"), 1));
    fr->setLastDocumentNumber(config->getInt(key("lastDocument"), 0));
    fr->setFnNumber(config->getString(key("fn"), QStringLiteral("9999078900012345")));
    fr->setRegNumber(config->getString(key("regNumber"), QStringLiteral("0000000001012345")));
    fr->setSerialNumber(config->getString(key("serialNumber"), QStringLiteral("0491000001")));
    fr->setFailingCloses(config->getInt(key("failCloses"), 0));
    // Each child key is a currency code: key 5 with the value 100.5 adds 100.5 to currency 5; a
    // key that is not a number becomes code 0.
    for (const QString &code : config->getChildKeys(QStringLiteral("Tavro.fiscal.cash")))
        fr->addCash(code.toInt(), config->getDouble(QStringLiteral("Tavro.fiscal.cash:") + code, 0));
    m_registers.emplace(number, std::move(fr));
}

FRCollection::~FRCollection() = default;

FiscalRegister *FRCollection::getFr(int number) const
{
    const auto it = m_registers.find(number);
    return it == m_registers.end() ? nullptr : it->second.get();
}

FiscalRegister *FRCollection::mainFr() const
{
    // std::map keeps its keys ordered, so the main register is the lowest-numbered one.
    return m_registers.empty() ? nullptr : m_registers.begin()->second.get();
}

bool FRCollection::isShiftOpen() const
{
    const FiscalRegister *fr = mainFr();
    // False when there is no register.
    return fr && fr->isShiftOpen();
}
