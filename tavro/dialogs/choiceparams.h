#pragma once

#include "tr.h"

#include <QMetaType>
#include <QVariant>

// The parameters of a yes/no question of the core (dialog event 78).
struct ChoiceParams
{
    quint8 flags = 0;
    tr::Tr title{QStringLiteral("dialogChoiceTitle"), QStringLiteral("Выберите действие")};
    QVariant question; // a tr::Tr or a tr::TrList
    tr::Tr okButton{QStringLiteral("dialogChoiceOk"), QStringLiteral("ОК")};
    tr::Tr cancelButton{QStringLiteral("dialogChoiceCancel"), QStringLiteral("Отмена")};
    bool defaultOk = true;
    int timeout = 0;
};

Q_DECLARE_METATYPE(ChoiceParams)
