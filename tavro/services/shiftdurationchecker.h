#pragma once

#include "tr.h"

#include <QDateTime>
#include <QObject>
#include <QTime>

namespace Log4Qt {
class Logger;
}

// What a shift-duration check found for one moment: nothing, the shift ends
// soon (within a limit's warning offset), or a limit is exceeded.
class ShiftDurationStatus
{
public:
    enum State { Normal, Ends, Exceeded };

    ShiftDurationStatus() = default;
    ShiftDurationStatus(State state, const tr::Tr &text) : m_state(state), m_text(text) {}

    bool isExceeded() const { return m_state == Exceeded; }
    bool isEnds() const { return m_state == Ends; }
    operator tr::Tr() const { return m_text; }

private:
    State m_state = Normal;
    tr::Tr m_text;
};

/*
 * The core's watcher of the shift's duration. configure() reads three limits
 * from the section "Shift": the shift's length ("checkDuration",
 * "maxDuration" and its warning offset "durationWarning", in seconds), an
 * end time of day ("checkEndTime", "endTime" as "HH:mm:ss", warning offset
 * "endTimeWarning") and the end of the day ("checkDayEnd"; the day runs from
 * "dayStart" to "dayEnd"). check() measures the session's shift against
 * them; a closed shift is never over a limit. Replacements override the
 * virtual operations; the controller configures its checker when it is set.
 */
class ShiftDurationChecker : public QObject
{
    Q_OBJECT
public:
    explicit ShiftDurationChecker(QObject *parent = nullptr);

    virtual ShiftDurationStatus check(const QDateTime &moment) const;
    virtual void configure();
    virtual void watch(bool on) { Q_UNUSED(on); }

protected:
    Log4Qt::Logger *logger;
    QTime dayStart = QTime(0, 0);
    QTime dayEnd = QTime(23, 59, 59);
    bool lengthLimitOn = false;
    int maxLength = 0; // seconds
    int lengthOffset = 0;
    bool endTimeLimitOn = false;
    QTime endTime;
    int endTimeOffset = 0;
    bool dayEndLimitOn = false;
};
