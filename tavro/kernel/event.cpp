/*
 * Builds activity events from a code and an argument map, and names them from a fixed table of
 * codes.
 */
#include "event.h"

#include <QHash>

namespace {

const QHash<int, QString> &eventNames()
{
    // This static local is built once, on the first call; codes outside it get no symbolic name.
    static const QHash<int, QString> names = {
        {29, QStringLiteral("EVENT_QUANTITY_REQUIRED")},
        {45, QStringLiteral("EVENT_DOCUMENT_CHANGED")},
        {66, QStringLiteral("EVENT_NOTICE")},
        {71, QStringLiteral("EVENT_PROGRESS")},
        {77, QStringLiteral("EVENT_DIALOG_MESSAGE")},
        {78, QStringLiteral("EVENT_DIALOG_CHOICE")},
        {80, QStringLiteral("EVENT_DIALOG_INPUT")},
        {91, QStringLiteral("EVENT_SHUTDOWN")},
        {92, QStringLiteral("EVENT_LOGOUT_SHUTDOWN")},
        {95, QStringLiteral("EVENT_POS_READY")},
        {111, QStringLiteral("EVENT_TASK_PROGRESS")},
        {140, QStringLiteral("EVENT_RESTART")},
        {141, QStringLiteral("EVENT_REBOOT")},
        {180, QStringLiteral("EVENT_DIALOG_CLOSE")},
        {200, QStringLiteral("EVENT_MANUAL_QUANTITY")},
    };
    return names;
}

} // namespace

Event::Event(int code, const QVariantMap &arguments)
    : m_code(code)
    , m_arguments(arguments)
{
}

QString Event::getName() const
{
    // An unknown code falls back to decimal text, so code 12 reads "12".
    return eventNames().value(m_code, QString::number(m_code));
}

Event &Event::addArgument(const QString &name, const QVariant &value)
{
    // An existing argument of the same name is replaced; returning *this lets calls chain.
    m_arguments.insert(name, value);
    return *this;
}
