#pragma once

#include "action.h"

#include <QHash>
#include <QString>

namespace control {

/*
 * Makes the core's commands by number or by name. The stand-in knows the
 * commands registered with it, starting with those that action.h names.
 */
class ActionFactory
{
public:
    ActionFactory();

    // Throws ActionNotFoundException for a number that it does not know.
    Action createAction(int type) const;
    // An action that is not valid, carrying the name, for a name that it does
    // not know.
    Action createAction(const QString &name) const;

    void registerAction(int type, const QString &name);

private:
    QHash<int, QString> m_names;
    QHash<QString, int> m_types;
};

} // namespace control
