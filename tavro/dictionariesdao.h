#pragma once

#include "tr.h"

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

// The core's reference tables; the stand-in holds the menus it is given.
class DictionariesDao
{
public:
    // An empty menu when `id` is unknown.
    Menu getMenu(int id) const { return m_menus.value(id); }
    void setMenu(int id, const Menu &menu) { m_menus.insert(id, menu); }

private:
    QHash<int, Menu> m_menus;
};
