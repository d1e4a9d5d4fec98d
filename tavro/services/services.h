#pragma once

// The host services that the launcher prepares before the bridge exists.
// What they do inside is the core's; the stand-in records what it was told.

#include "action.h"
#include "credentials.h"
#include "user.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

class AbstractDocument;

class AbstractRegistrationPolicy
{
public:
    virtual ~AbstractRegistrationPolicy() = default;
    virtual QString name() const = 0;
};

// Registers a document again when its first registration failed.
class RepeatRegistrationPolicy : public AbstractRegistrationPolicy
{
public:
    QString name() const override { return QStringLiteral("repeat"); }
};

class DocumentFacade : public QObject
{
    Q_OBJECT
public:
    explicit DocumentFacade(QObject *parent = nullptr) : QObject(parent) {}

    void setRegistrationPolicy(const QSharedPointer<AbstractRegistrationPolicy> &policy) { m_policy = policy; }
    // Begins a new, empty current document of the session.
    void newDocument();
    // Closes `document` and keeps it in the store of documents; print,
    // fiscal and copy are the core's options (see SimulatedFiscal). Throws
    // DocumentException when the document cannot be closed.
    void closeDocument(const QSharedPointer<AbstractDocument> &document, bool print, bool fiscal, bool copy);
    QSharedPointer<AbstractRegistrationPolicy> registrationPolicy() const { return m_policy; }

private:
    QSharedPointer<AbstractRegistrationPolicy> m_policy;
};

/*
 * The operators of the checkout and their rights. A check of credentials
 * reports its failures as activity events 5 (a log-in's as event 2) with the
 * arguments "message" (a tr::Tr) and "notFound" (no user has them), before
 * it returns. Main thread only.
 */
class AuthenticationManager : public QObject
{
    Q_OBJECT
public:
    // The attendants of the group "Tavro.users" of the host configuration
    // (name=credential) are known from the start.
    explicit AuthenticationManager(QObject *parent = nullptr);

    // Whether the core asks for an operator's login on its own.
    void setAuthenticationEnabled(bool enabled) { m_enabled = enabled; }
    bool isAuthenticationEnabled() const { return m_enabled; }

    void addUser(const User &user) { m_users.append(user); }

    // The user that the credentials belong to; an invalid one when they are
    // unknown or the user is blocked. withEvents: report failures (event 5).
    QSharedPointer<User> checkCredentials(const Credentials &credentials, bool withEvents);
    // Logs the user in and makes them the session's cashier; false when the
    // credentials are refused (reported as event 2).
    bool login(const Credentials &credentials);
    QSharedPointer<User> currentUser() const { return m_current; }

    // An action needs a password when it was protected, unless the logged-in
    // user has the right to it for the current document.
    void setProtected(const QString &rightKey, bool on);
    bool isAllowedWithoutPassword(const control::Action &action) const;

private:
    QSharedPointer<User> find(const Credentials &credentials, int eventCode, bool withEvents) const;

    bool m_enabled = false;
    QList<User> m_users;
    QSharedPointer<User> m_current;
    QSet<QString> m_protected;
};

class PluginManager : public QObject
{
    Q_OBJECT
public:
    explicit PluginManager(QObject *parent = nullptr) : QObject(parent) {}

    bool loadPlugin(const QString &name)
    {
        if (!m_loaded.contains(name))
            m_loaded.append(name);
        return true;
    }
    QStringList loadedPlugins() const { return m_loaded; }

private:
    QStringList m_loaded;
};

namespace hw {

class HardwareManager : public QObject
{
    Q_OBJECT
public:
    explicit HardwareManager(QObject *parent = nullptr) : QObject(parent) {}

    void setForbiddenDevices(int devices) { m_forbidden = devices; }
    int forbiddenDevices() const { return m_forbidden; }

private:
    int m_forbidden = 0;
};

} // namespace hw

// Locks the checkout after a period without activity.
class InactivityLocker
{
public:
    static void disable() { s_enabled = false; }
    static void enable() { s_enabled = true; }
    static bool isEnabled() { return s_enabled; }

private:
    static inline bool s_enabled = true;
};
