#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace control {

// The command types of the core. Any number is a valid type; the names are
// those of the commands the stand-in knows.
enum EActionType : int {
    UNKNOWN = 0,
    X_REPORT = 36,
    BACK_TO_FORMING = 149,
    START_POS = 157,
    DIALOG_ANSWER = 158,
    DIALOG_CONFIRM = 159,
    DIALOG_ACKNOWLEDGE = 160,
};

/*
 * A command for the core's action queue: a type, a display name and named
 * arguments.
 */
class Action
{
public:
    Action() = default;
    explicit Action(EActionType type, const QVariantMap &arguments = QVariantMap());
    explicit Action(int type, const QVariantMap &arguments = QVariantMap())
        : Action(EActionType(type), arguments) {}

    EActionType getActionType() const { return m_type; }
    void setActionType(EActionType type) { m_type = type; }
    bool isValid() const { return m_type != UNKNOWN; }

    // The display name; "Action <type>" unless set.
    QString getActionName() const;
    void setActionName(const QString &name) { m_name = name; }

    Action &appendArgument(const QVariant &value, const QString &name);
    Action &insert(const QString &name, const QVariant &value) { return appendArgument(value, name); }
    Action &appendArguments(const QVariantMap &arguments);
    bool contains(const QString &name) const { return m_arguments.contains(name); }
    QVariant getArgument(const QString &name, const QVariant &defaultValue = QVariant()) const
    {
        return m_arguments.value(name, defaultValue);
    }
    const QVariantMap &getArguments() const { return m_arguments; }

    // Whether the core reports the action's outcome as activity events.
    bool isDispatchEvent() const { return m_dispatchEvent; }
    void setDispatchEvent(bool on) { m_dispatchEvent = on; }
    // Whether a failure of this action fails the action that runs it.
    bool isStopOuterActionOnFail() const { return m_stopOuterActionOnFail; }
    void setStopOuterActionOnFail(bool on) { m_stopOuterActionOnFail = on; }

    bool operator==(const Action &other) const
    {
        return m_type == other.m_type && m_name == other.m_name && m_arguments == other.m_arguments;
    }

private:
    EActionType m_type = UNKNOWN;
    QString m_name;
    QVariantMap m_arguments;
    bool m_dispatchEvent = true;
    bool m_stopOuterActionOnFail = false;
};

} // namespace control

Q_DECLARE_METATYPE(control::Action)
