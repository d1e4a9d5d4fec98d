#pragma once

#include "tr.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One entry of a menu of the checkout: a core command by its code, or a
// named command with arguments.
struct MenuItem
{
    int code = 0;
    QString text;
    QString command;
    QList<QPair<QString, QVariant>> arguments; // in the order configured
};

struct Menu
{
    QList<MenuItem> items;
    tr::Tr title;
};

/*
 * The core's reference tables; the stand-in holds the menus it is given,
 * starting with those of the host configuration: a group "Tavro.menu.<id>"
 * with "title" and items "item1", "item2", ... each "text|command" or
 * "text|command|name=value|...", where a number is a core command's code
 * and anything else a named command.
 */
class DictionariesDao
{
public:
    DictionariesDao();

    // An empty menu when `id` is unknown.
    Menu getMenu(int id) const { return m_menus.value(id); }
    void setMenu(int id, const Menu &menu) { m_menus.insert(id, menu); }

    // The picture of goods by their barcode or goods code, as base64 text;
    // empty when there is none. A picture set here stands before the host
    // data's.
    QByteArray getGoodsPicture(const QString &code) const;
    void setGoodsPicture(const QString &code, const QByteArray &base64) { m_pictures.insert(code, base64); }

private:
    QHash<int, Menu> m_menus;
    QHash<QString, QByteArray> m_pictures;
};
