/*
 * Builds the menus from the host configuration's numbered menu groups and then reads the pick-list
 * groups. Goods pictures come from this object's own table first and from the host catalogue
 * otherwise.
 */
#include "dictionariesdao.h"

#include "config.h"
#include "hostcatalogue.h"
#include "singleton.h"

#include <QRegularExpression>

namespace {

// Splits one item on '|'. Field 0 is the text, and field 1 is a numeric core code or else a
// command name. For example, "Back|12" gives code 12 with an empty command, while
// "Pay|pay|mode=cash" gives command "pay" with the argument ("mode", "cash").
MenuItem parseItem(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    MenuItem item;
    item.text = parts.value(0).trimmed();
    const QString command = parts.value(1).trimmed();
    bool numeric = false;
    const int code = command.toInt(&numeric);
    if (numeric)
        item.code = code;
    else
        item.command = command;
    for (int i = 2; i < parts.size(); ++i) {
        const int eq = parts.at(i).indexOf(QLatin1Char('='));
        // A field with no '=' or one starting with '=' is dropped. Argument values stay strings
        // inside the QVariant.
        if (eq > 0)
            item.arguments.append({parts.at(i).left(eq).trimmed(), parts.at(i).mid(eq + 1).trimmed()});
    }
    return item;
}

} // namespace

DictionariesDao::DictionariesDao()
{
    const Config *config = Singleton<Config>::getInstance();
    const QString prefix = QStringLiteral("Tavro.menu.");
    // The menu id is the group name after the prefix, converted to int. setMenu replaces any menu
    // already held under that id.
    for (const QString &group : config->getGroups(QStringLiteral("Tavro\\.menu\\.[0-9]+"))) {
        Menu menu;
        menu.title = tr::Tr(QStringLiteral("undefined"), config->getString(group + QStringLiteral(":title")));
        QMap<int, QString> items; // by number, not by name: item10 after item9
        for (const QString &key : config->getChildKeys(group)) {
            // Keys other than itemN, such as title, are skipped. Keys like item01 and item1 share
            // the number 1, so only one of them survives.
            static const QRegularExpression itemKey(QStringLiteral("^item([0-9]+)$"));
            const auto match = itemKey.match(key);
            if (match.hasMatch())
                items.insert(match.captured(1).toInt(), config->getString(group + QLatin1Char(':') + key));
        }
        for (const QString &text : qAsConst(items))
            menu.items.append(parseItem(text));
        setMenu(group.mid(prefix.size()).toInt(), menu);
    }
    readPickListGroups();
}

QByteArray DictionariesDao::getGoodsPicture(const QString &code) const
{
    // A picture set here wins even when it is empty; only a code with no entry falls through to
    // the host catalogue.
    const auto it = m_pictures.constFind(code);
    if (it != m_pictures.constEnd())
        return *it;
    return Singleton<HostCatalogue>::getInstance()->goodsPicture(code);
}
