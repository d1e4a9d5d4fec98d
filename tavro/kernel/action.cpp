/*
 * Builds actions and fills their named arguments; both append methods return the action for
 * chaining.
 */
#include "action.h"

namespace control {

Action::Action(EActionType type, const QVariantMap &arguments)
    : m_type(type)
    , m_arguments(arguments)
{
}

QString Action::getActionName() const
{
    return m_name.isEmpty() ? QStringLiteral("Action %1").arg(int(m_type)) : m_name;
}

Action &Action::appendArgument(const QVariant &value, const QString &name)
{
    // An argument under an existing name replaces the old value.
    m_arguments.insert(name, value);
    return *this;
}

Action &Action::appendArguments(const QVariantMap &arguments)
{
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        m_arguments.insert(it.key(), it.value());
    return *this;
}

} // namespace control
