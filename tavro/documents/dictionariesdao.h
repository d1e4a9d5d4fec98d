#pragma once

#include "tr.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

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

// One entry of a goods pick list: a group to open or goods to pick.
struct PickListItem
{
    QString name;
    QString picture; // base64 text, empty when none
    bool group = false;
    QString code; // the group's id, or the goods code

    QString getName() const { return name; }
    QString getPicture() const { return picture; }
    bool isGroup() const { return group; }
    QString getCode() const { return code; }
};

// A group of the pick lists that the checkout offers: its subgroups name
// it as their parent; its goods are goods codes, listed in this order.
struct PickListGroup
{
    QString id;
    QString name;
    QString picture; // base64 text
    QString parent;  // empty: a group of the top level
    QStringList goods;
};

/*
 * The core's reference tables; the stand-in holds the menus it is given,
 * starting with those of the host configuration: a group "Tavro.menu.<id>"
 * with "title" and items "item1", "item2", ... each "text|command" or
 * "text|command|name=value|...", where a number is a core command's code
 * and anything else a named command. Its pick lists likewise come from
 * groups "Tavro.picklist.<id>" (see README.md).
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

    // One level of the goods pick list, filtered by name (case ignored):
    // - with `codes`, the goods of those codes in that order, unknown ones
    //   left out: barcodes when `codesAreBarcodes`, else goods codes;
    // - else with `catalogues`, the goods catalogues as groups (an empty
    //   `groupId`) or the goods of the catalogue `groupId`;
    // - else the configured groups of the top level (an empty `groupId`), or
    //   the subgroups and then the goods of the group `groupId`.
    // An unknown group lists nothing. Goods come from the goods cards; a
    // group also lists the host data's goods that name it as their pick-list
    // group (see README.md).
    QVector<PickListItem> getPickList(const QString &groupId, const QString &filter, const QStringList &codes,
                                      bool catalogues, bool codesAreBarcodes) const;
    void setPickListGroup(const PickListGroup &group);
    void clearPickListGroups() { m_pickListGroups.clear(); }

private:
    void readPickListGroups();

    QHash<int, Menu> m_menus;
    QList<PickListGroup> m_pickListGroups; // in the order set
    QHash<QString, QByteArray> m_pictures;
};
