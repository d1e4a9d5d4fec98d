/*
 * Narrows the base checker's status for the core to exceeded limits only, and, while watching is
 * on, shows the core's shift warning and re-arms a single-shot timer for the next check.
 * watch(true) runs startWatching at once, and each timeout runs it again through the connection
 * made in configure, so configure has to run before the timer can call back. watch(false) stops
 * the timer, closes a shown warning and bumps a call counter. That counter lets a check whose
 * warning was still waiting see that a newer watch call has overtaken it.
 */
#include "dravoshiftdurationchecker.h"

#include <basicexception.h>
#include <currenttime.h>
#include <dialog.h>
#include <documentsdao.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>
#include <timer.h>

#include <log4qt/logger.h>

#include <limits>

namespace {

QDateTime now()
{
    return MockFactory<CurrentTime>::creator()->currentDateTime();
}

// r seconds from now, one second late; the timer takes a 32-bit count of
// milliseconds, so a limit beyond its range wakes the watch up early instead
// of overflowing.
int wakeUpInterval(qint64 r)
{
    // For r = 30 the timer gets 31000 ms. For r = 3,000,000 the product is about 3.0e9, which is
    // above the int range, so it is cut to 2147483647 ms (about 24.8 days) and the check simply
    // runs again then.
    return int(qMin<qint64>(r * 1000 + 1000, std::numeric_limits<int>::max()));
}

} // namespace

DravoShiftDurationChecker::DravoShiftDurationChecker(QObject *parent)
    : ShiftDurationChecker(parent)
    , timer(new Timer(this))
    , dialog(MockFactory<Dialog>::creator())
{
}

DravoShiftDurationChecker::~DravoShiftDurationChecker() = default;

ShiftDurationStatus DravoShiftDurationChecker::check(const QDateTime &time) const
{
    const ShiftDurationStatus status = ShiftDurationChecker::check(time);
    // A near end and every other status that is not exceeded reach the core as an empty status.
    return status.isExceeded() ? status : ShiftDurationStatus();
}

void DravoShiftDurationChecker::configure()
{
    ShiftDurationChecker::configure();
    if (lengthLimitOn || endTimeLimitOn || dayEndLimitOn) {
        connect(timer, SIGNAL(timeout()), this, SLOT(startWatching()));
        timer->setSingleShot(true);
    }
}

void DravoShiftDurationChecker::watch(bool on)
{
    ++m_watchCalls;
    if (on) {
        startWatching();
        return;
    }
    timer->stop();
    if (dialog->isShown())
        dialog->close();
}

void DravoShiftDurationChecker::startWatching()
{
    const quint64 watchCalls = m_watchCalls;
    const ShiftDurationStatus status = ShiftDurationChecker::check(now());
    // A near limit warns once per approach. endsNotified, set below, stays true while the status
    // keeps reporting the end as near, so later timeouts inside the offset window do not repeat
    // the warning.
    if (status.isExceeded() || (status.isEnds() && !endsNotified)) {
        const tr::Tr text = status;
        logger->warn(text.ru());
        if (dialog->isShown())
            dialog->close();
        try {
            dialog->showShiftWarning(text, 2, 0);
        } catch (const InactivityTimeout &) {
            // A warning ended by inactivity returns here without updating endsNotified or
            // re-arming the timer.
            return;
        }
    }
    endsNotified = status.isEnds();
    // The warning waits in a nested loop; a watch() call made there (the
    // front-end changed its screen) has the last word on the timer.
    if (status.isExceeded() || watchCalls != m_watchCalls)
        return;

    const QSharedPointer<Shift> shift = Singleton<Session>::getInstance()->getShift();
    qint64 r = -1;
    if (lengthLimitOn && shift->isOpened()) {
        // Example: maxLength 43200, opened 40000 s ago gives a = 3200, and an offset of 600 makes
        // it 2600. Opened 42800 s ago gives a = 400, and 400 - 600 is not positive, so a stays 400
        // and the timer aims at the limit itself.
        qint64 a = maxLength - shift->getOpenTime().secsTo(now());
        if (a - lengthOffset > 0)
            a -= lengthOffset;
        r = a;
    }
    if (endTimeLimitOn) {
        const QTime time = now().time();
        qint64 b = time.secsTo(endTime);
        // Past today's end time the distance wraps over midnight. At 23:00 with endTime 01:00,
        // dayEnd 23:59:59 and dayStart 00:00, b = 3599 + 3600 = 7199.
        if (b < 0)
            b = time.secsTo(dayEnd) + dayStart.secsTo(endTime);
        if (b - endTimeOffset > 0)
            b -= endTimeOffset;
        r = r < 0 ? b : qMin(r, b);
    }
    // The day-end limit counts only once the shift holds documents, and it gets no warning offset.
    if (dayEndLimitOn && Singleton<DocumentsDao>::getInstance()->hasShiftDocuments(shift->getId())) {
        const qint64 c = now().time().secsTo(dayEnd);
        r = r < 0 ? c : qMin(r, c);
    }
    // r stays -1 when no limit applies, and a zero or negative distance arms nothing.
    if (r > 0)
        timer->start(wakeUpInterval(r));
}
