/*
 * Fills the collection from the host configuration's tender groups and reads the default and card
 * tender codes.
 */
#include "valutcollection.h"

#include "config.h"
#include "singleton.h"

ValutCollection::ValutCollection(QObject *parent)
    : QObject(parent)
{
    Config *config = Singleton<Config>::getInstance();
    const QString prefix = QStringLiteral("Tavro.tenders.");
    for (const QString &group : config->getGroups(QStringLiteral("Tavro\\.tenders\\.[0-9]+"))) {
        // The code is the digits after the prefix: "Tavro.tenders.3" gives 3.
        const int code = group.mid(prefix.size()).toInt();
        const QString key = group + QLatin1Char(':');
        addValut(Valut(code, config->getInt(key + QStringLiteral("type"), 0),
                       config->getBool(key + QStringLiteral("processing"), false),
                       config->getString(key + QStringLiteral("name"))));
    }
    // These stay -1 when absent, so getDefaultValut() and getCardValut() then throw.
    m_defaultCode = config->getInt(QStringLiteral("Tavro.tenders:default"), -1);
    m_cardCode = config->getInt(QStringLiteral("Tavro.tenders:card"), -1);
}
