#pragma once

#include <shiftdurationchecker.h>

#include <QSharedPointer>

class Dialog;
class Timer;

/*
 * The bridge's watcher of the shift's duration, shared with the core's
 * ShiftDurationController. The core only ever learns of exceeded limits from
 * it; while the front-end shows its idle or cash screen (watch(true)) it
 * keeps a single-shot timer set to the nearest limit, less its warning
 * offset, and shows the core's shift warning when a limit is near or over.
 * Main thread only; showing the warning runs a nested event loop.
 */
class DravoShiftDurationChecker : public ShiftDurationChecker
{
    Q_OBJECT
public:
    // Takes its dialog from the Dialog factory (an empty creator throws).
    explicit DravoShiftDurationChecker(QObject *parent = nullptr);
    ~DravoShiftDurationChecker() override;

    // The base's status when it is exceeded, else no status at all.
    ShiftDurationStatus check(const QDateTime &time) const override;
    // Wires the timer when at least one limit is on; each call adds one
    // more connection.
    void configure() override;
    // true: checks at once and keeps the timer armed; false: stops the timer
    // and closes a warning that is shown. The newest call stands: a check
    // whose warning was still waiting when it came never re-arms the timer.
    void watch(bool on) override;

public Q_SLOTS:
    // Warns when a limit is exceeded, or is near for the first time since it
    // was last not near, then re-arms the timer unless a limit is exceeded.
    void startWatching();

private:
    Q_DISABLE_COPY(DravoShiftDurationChecker)

    Timer *timer; // a Qt child
    QSharedPointer<Dialog> dialog;
    bool endsNotified = false;
    quint64 m_watchCalls = 0; // calls of watch(), so far
};
