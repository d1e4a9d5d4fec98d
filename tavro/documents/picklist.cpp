// The goods pick lists of DictionariesDao: configured groups, goods
// catalogues and goods by code.
#include "dictionariesdao.h"

#include "basicexception.h"
#include "catalogue.h"
#include "config.h"
#include "hostcatalogue.h"
#include "singleton.h"

#include <algorithm>

namespace {

// Builds the list entry of one goods card, with its name and code and the flag false that groups
// and catalogues set true.
PickListItem goodsEntry(const Tmc &goods)
{
    const DictionariesDao *dao = Singleton<DictionariesDao>::getInstance();
    QByteArray picture = dao->getGoodsPicture(goods.getCode());
    // When the code has no picture, the barcode's is tried; when both are empty the entry has
    // none.
    if (picture.isEmpty())
        picture = dao->getGoodsPicture(goods.getBarcode());
    // The picture's bytes become characters one for one (Latin-1).
    return PickListItem{goods.getName(), QString::fromLatin1(picture), false, goods.getCode()};
}

// An unknown code gives a null pointer instead of an exception; any other exception still passes
// to the caller.
QSharedPointer<Tmc> findGoods(const QString &code, int searchMode = TmcFactory::ByCodeOrBarcode)
{
    try {
        return Singleton<TmcFactory>::getInstance()->createTmc(code, searchMode, 0);
    } catch (const BarcodeNotFoundException &) {
        return {};
    }
}

// The configured groups, each with the goods that name it as their
// pick-list group appended to its own list; a group that only goods name
// sits at the top level under its id.
QList<PickListGroup> withHostGoods(QList<PickListGroup> groups)
{
    // The groups arrive by value, so the stored list is left as it was and each call builds the
    // merged one again.
    const HostCatalogue *catalogue = Singleton<HostCatalogue>::getInstance();
    for (const QSharedPointer<Tmc> &goods : catalogue->goods()) {
        const QString id = catalogue->pickListGroup(goods->getCode());
        if (id.isEmpty())
            continue;
        // A linear search by id; with duplicate ids the first group wins.
        auto group = std::find_if(groups.begin(), groups.end(), [&id](const PickListGroup &g) { return g.id == id; });
        if (group == groups.end())
            group = groups.insert(groups.end(), PickListGroup{id, id, QString(), QString(), {}});
        // A code already in the group's list is not added twice, and the configured codes keep
        // their places ahead of the others.
        if (!group->goods.contains(goods->getCode()))
            group->goods.append(goods->getCode());
    }
    return groups;
}

} // namespace

void DictionariesDao::readPickListGroups()
{
    const Config *config = Singleton<Config>::getInstance();
    const QString prefix = QStringLiteral("Tavro.picklist.");
    // Every configuration group that matches the pattern becomes a pick-list group whose id is the
    // rest of the name: "Tavro.picklist.drinks" gives "drinks".
    for (const QString &group : config->getGroups(QStringLiteral("Tavro\\.picklist\\..+"))) {
        PickListGroup entry;
        entry.id = group.mid(prefix.size());
        entry.name = config->getString(group + QStringLiteral(":name"), entry.id);
        entry.picture = config->getString(group + QStringLiteral(":picture"));
        entry.parent = config->getString(group + QStringLiteral(":parent"));
        for (const QString &code : config->getStringList(group + QStringLiteral(":goods"))) {
            // Blank codes are skipped and the others trimmed: " 123 " is stored as "123".
            if (!code.trimmed().isEmpty())
                entry.goods.append(code.trimmed());
        }
        // A group read again replaces the one with its id rather than adding another.
        setPickListGroup(entry);
    }
}

void DictionariesDao::setPickListGroup(const PickListGroup &group)
{
    // The same id overwrites in place and keeps its position; a new id is appended, so ids stay
    // unique.
    for (PickListGroup &existing : m_pickListGroups) {
        if (existing.id == group.id) {
            existing = group;
            return;
        }
    }
    m_pickListGroups.append(group);
}

QVector<PickListItem> DictionariesDao::getPickList(const QString &groupId, const QString &filter,
                                                   const QStringList &codes, bool catalogues,
                                                   bool codesAreBarcodes) const
{
    QVector<PickListItem> entries;
    // The first of three sources wins: explicit codes, then the catalogues, then the configured
    // groups; the filter applies to whichever ran.
    if (!codes.isEmpty()) {
        for (const QString &code : codes) {
            // Codes are looked up by barcode only or by code only, as the caller says; unknown
            // ones are skipped.
            if (const QSharedPointer<Tmc> goods =
                    findGoods(code, codesAreBarcodes ? TmcFactory::ByBarcode : TmcFactory::ByCode))
                entries.append(goodsEntry(*goods));
        }
    } else if (catalogues) {
        QList<QSharedPointer<Tmc>> goods = Singleton<TmcFactory>::getInstance()->allTmc();
        // Without a group, each distinct catalogue code is listed once as a group entry, in the
        // order it first appears on the cards, its code serving as its name.
        if (groupId.isEmpty()) {
            QStringList seen;
            for (const QSharedPointer<Tmc> &card : goods) {
                for (const TmcCatalog &catalogue : card->getCatalogs()) {
                    if (!seen.contains(catalogue.getCode())) {
                        seen.append(catalogue.getCode());
                        entries.append(PickListItem{catalogue.getCode(), QString(), true, catalogue.getCode()});
                    }
                }
            }
        } else {
            // With a group, the list holds the goods whose cards are in that catalogue.
            for (const QSharedPointer<Tmc> &card : goods) {
                if (card->hasCatalog(groupId))
                    entries.append(goodsEntry(*card));
            }
        }
    } else {
        const QList<PickListGroup> groups = withHostGoods(m_pickListGroups);
        const auto own = std::find_if(groups.cbegin(), groups.cend(),
                                      [&groupId](const PickListGroup &group) { return group.id == groupId; });
        // An unknown group id gives an empty list; an empty id means the top level, whose entries
        // are the groups with an empty parent.
        if (!groupId.isEmpty() && own == groups.cend())
            return entries;
        // Subgroups come first, in the order the groups are stored; the group's own goods follow.
        for (const PickListGroup &group : groups) {
            if (group.parent == groupId)
                entries.append(PickListItem{group.name, group.picture, true, group.id});
        }
        if (own != groups.cend()) {
            for (const QString &code : own->goods) {
                // Goods of a group are looked up by code or barcode; unknown ones are left out.
                if (const QSharedPointer<Tmc> goods = findGoods(code))
                    entries.append(goodsEntry(*goods));
            }
        }
    }
    if (!filter.isEmpty()) {
        // The filter is a case-insensitive substring of the name and also drops groups: "milk"
        // keeps "Milk 1L".
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&filter](const PickListItem &entry) {
                                         return !entry.name.contains(filter, Qt::CaseInsensitive);
                                     }),
                      entries.end());
    }
    return entries;
}
