/*
 * Implements the operators' log-in and rights checks. The constructor loads the users from
 * configuration; find() serves both checkCredentials() and login(), which differ only in the event
 * code and in login() keeping the user; isAllowedWithoutPassword() reads that kept user and the
 * session's document.
 */
#include "services.h"

#include "activitynotifier.h"
#include "config.h"
#include "session.h"
#include "singleton.h"
#include "tr.h"

AuthenticationManager::AuthenticationManager(QObject *parent)
    : QObject(parent)
{
    const Config *config = Singleton<Config>::getInstance();
    // Each child key is a user name, and its value is the credential.
    for (const QString &name : config->getChildKeys(QStringLiteral("Tavro.users")))
        addUser(User(name, config->getString(QStringLiteral("Tavro.users:") + name)));
}

QSharedPointer<User> AuthenticationManager::find(const Credentials &credentials, int eventCode,
                                                 bool withEvents) const
{
    // Users are scanned in the order added; only the first whose credential matches decides, so a
    // later user with the same credential is never returned.
    for (const User &user : m_users) {
        if (user.credential() != credentials.text())
            continue;
        if (!user.isBlocked())
            return QSharedPointer<User>::create(user);
        // A blocked user's event carries only the message, without "notFound".
        if (withEvents) {
            // The name goes in through arg(QString), so it is shown as it is, never translated.
            const tr::Tr message = tr::Tr(QStringLiteral("authUserBlocked"), QStringLiteral("Пользователь %1 заблокирован"))
                                       .arg(user.getName());
            Singleton<ActivityNotifier>::getInstance()->dispatch(
                Event(eventCode, {{QStringLiteral("message"), QVariant::fromValue(message)}}));
        }
        return QSharedPointer<User>::create();
    }
    if (withEvents) {
        const tr::Tr message(QStringLiteral("authUserNotFound"), QStringLiteral("Пользователь не найден"));
        Singleton<ActivityNotifier>::getInstance()->dispatch(
            Event(eventCode, {{QStringLiteral("message"), QVariant::fromValue(message)},
                              {QStringLiteral("notFound"), true}}));
    }
    return QSharedPointer<User>::create();
}

QSharedPointer<User> AuthenticationManager::checkCredentials(const Credentials &credentials, bool withEvents)
{
    return find(credentials, 5, withEvents);
}

bool AuthenticationManager::login(const Credentials &credentials)
{
    const QSharedPointer<User> user = find(credentials, 2, true);
    // On refusal the user logged in before stays current.
    if (!user->isValid())
        return false;
    m_current = user;
    Singleton<Session>::getInstance()->setCashierName(user->getName());
    return true;
}

void AuthenticationManager::setProtected(const QString &rightKey, bool on)
{
    if (on)
        m_protected.insert(rightKey);
    else
        m_protected.remove(rightKey);
}

bool AuthenticationManager::isAllowedWithoutPassword(const control::Action &action) const
{
    if (!m_protected.contains(User::rightKey(action)))
        return true;
    // With no one logged in, a protected action always needs a password; this line needs the
    // session to hold a document.
    return m_current && m_current->hasRight(action, Singleton<Session>::getInstance()->getDocument()->getType());
}
