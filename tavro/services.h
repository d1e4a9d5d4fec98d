#pragma once

// The host services that the launcher prepares before the bridge exists.
// What they do inside is the core's; the stand-in records what it was told.

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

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
    QSharedPointer<AbstractRegistrationPolicy> registrationPolicy() const { return m_policy; }

private:
    QSharedPointer<AbstractRegistrationPolicy> m_policy;
};

class AuthenticationManager : public QObject
{
    Q_OBJECT
public:
    explicit AuthenticationManager(QObject *parent = nullptr) : QObject(parent) {}

    // Whether the core asks for an operator's login on its own.
    void setAuthenticationEnabled(bool enabled) { m_enabled = enabled; }
    bool isAuthenticationEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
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
