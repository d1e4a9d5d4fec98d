#pragma once

#include "action.h"

#include <QHash>
#include <QSet>
#include <QString>

/*
 * An operator of the checkout and the rights granted to them. A right names
 * an action by its type, or by its name when the action has no type (the
 * front-end's own commands), and holds for the document types it was granted
 * for.
 */
class User
{
public:
    // An invalid user: what a check of unknown credentials returns.
    User() = default;
    User(const QString &name, const QString &credential) : m_name(name), m_credential(credential), m_valid(true) {}

    bool isValid() const { return m_valid; }
    QString getName() const { return m_name; }
    QString credential() const { return m_credential; }

    bool isBlocked() const { return m_blocked; }
    void setBlocked(bool blocked) { m_blocked = blocked; }

    // documentType -1: for every document type.
    void grant(const QString &key, int documentType = -1) { m_rights[key].insert(documentType); }
    bool hasRight(const control::Action &action, int documentType) const
    {
        const auto types = m_rights.constFind(rightKey(action));
        return types != m_rights.constEnd() && (types->contains(-1) || types->contains(documentType));
    }

    static QString rightKey(const control::Action &action)
    {
        return action.getActionType() != control::UNKNOWN ? QString::number(int(action.getActionType()))
                                                          : action.getActionName();
    }

private:
    QString m_name;
    QString m_credential;
    bool m_valid = false;
    bool m_blocked = false;
    QHash<QString, QSet<int>> m_rights;
};
