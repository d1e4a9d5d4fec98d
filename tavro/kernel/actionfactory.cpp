/*
 * Maps numbers to names and names to numbers, both filled by registerAction(), and makes actions
 * that carry the registered name.
 */
#include "actionfactory.h"

#include "simulatedediting.h"

#include "basicexception.h"

namespace control {

ActionFactory::ActionFactory()
{
    registerAction(X_REPORT, QStringLiteral("X_REPORT"));
    registerAction(BACK_TO_FORMING, QStringLiteral("BACK_TO_FORMING"));
    registerAction(START_POS, QStringLiteral("START_POS"));
    registerAction(SimulatedEditing::PICK_GOODS, QStringLiteral("PICK_GOODS"));
    registerAction(DIALOG_ANSWER, QStringLiteral("DIALOG_ANSWER"));
    registerAction(DIALOG_CONFIRM, QStringLiteral("DIALOG_CONFIRM"));
    registerAction(DIALOG_ACKNOWLEDGE, QStringLiteral("DIALOG_ACKNOWLEDGE"));
}

Action ActionFactory::createAction(int type) const
{
    const auto name = m_names.constFind(type);
    // An unknown number throws instead of yielding an action with no registered name.
    if (name == m_names.constEnd())
        throw ActionNotFoundException(tr::Tr());
    Action action(type);
    action.setActionName(*name);
    return action;
}

Action ActionFactory::createAction(const QString &name) const
{
    // An unknown name gives type UNKNOWN, so isValid() is false.
    Action action(m_types.value(name, UNKNOWN));
    action.setActionName(name);
    return action;
}

void ActionFactory::registerAction(int type, const QString &name)
{
    // Registering a number again replaces its name, but the old name still maps to that number.
    m_names.insert(type, name);
    m_types.insert(name, type);
}

} // namespace control
