#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace EActivityListener {
// Codes of the core's activity events that the core itself raises.
enum Event : int {
    EVENT_NONE = 0,
    EVENT_DIALOG_MESSAGE = 77,
    EVENT_DIALOG_CHOICE = 78,
    EVENT_DIALOG_INPUT = 80,
    EVENT_SHUTDOWN = 91,
    EVENT_LOGOUT_SHUTDOWN = 92,
    EVENT_POS_READY = 95,
    EVENT_RESTART = 140,
    EVENT_REBOOT = 141,
};
} // namespace EActivityListener

/*
 * An activity event of the core: a code and named arguments. A missing
 * argument reads as the default given (an invalid QVariant unless told).
 */
class Event
{
public:
    Event() = default;
    explicit Event(int code, const QVariantMap &arguments = QVariantMap());
    Event(EActivityListener::Event code) : Event(int(code)) {}

    int getEventCode() const { return m_code; }
    // The event's symbolic name, or its code as text.
    QString getName() const;

    bool contains(const QString &name) const { return m_arguments.contains(name); }
    QVariant value(const QString &name, const QVariant &defaultValue = QVariant()) const
    {
        return m_arguments.value(name, defaultValue);
    }
    Event &addArgument(const QString &name, const QVariant &value);
    const QVariantMap &getArguments() const { return m_arguments; }

private:
    int m_code = 0;
    QVariantMap m_arguments;
};

Q_DECLARE_METATYPE(Event)
