#pragma once

#include "tr.h"

#include <QMetaType>
#include <QString>

// The parameters of the core's goods pick list (dialog event 143): a title
// and the level of the goods dictionary to list.
struct PickListParams
{
    // The configured pick-list groups rather than the goods catalogues.
    bool ownGroups = true;
    tr::Tr title{QStringLiteral("pickListTitle"), QStringLiteral("Выберите товар")};
    QString groupId; // empty: the top level
    QString filter;
};

Q_DECLARE_METATYPE(PickListParams)
