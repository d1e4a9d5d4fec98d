#pragma once

#include "shiftdurationchecker.h"

#include <QObject>
#include <QSharedPointer>

// Asks the registered watcher whether the shift may go on.
class ShiftDurationController : public QObject
{
    Q_OBJECT
public:
    explicit ShiftDurationController(QObject *parent = nullptr) : QObject(parent) {}

    // Configures the checker as the core does when it starts watching.
    void setChecker(const QSharedPointer<ShiftDurationChecker> &checker)
    {
        m_checker = checker;
        if (m_checker)
            m_checker->configure();
    }
    QSharedPointer<ShiftDurationChecker> checker() const { return m_checker; }

    ShiftDurationStatus check(const QDateTime &moment) const
    {
        return m_checker ? m_checker->check(moment) : ShiftDurationStatus();
    }

private:
    QSharedPointer<ShiftDurationChecker> m_checker;
};
