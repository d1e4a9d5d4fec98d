/*
 * Decides whether the session's open shift is fine, nearly over or over at a given moment.
 * configure() copies every limit and the day bounds from the configuration into the members.
 * check() reads only those members, so a checker not yet configured has every limit off and
 * reports Normal. If any limit is exceeded the result is Exceeded, which outranks a warning from
 * any limit.
 */
#include "shiftdurationchecker.h"

#include "config.h"
#include "session.h"
#include "singleton.h"

#include <log4qt/logger.h>

ShiftDurationChecker::ShiftDurationChecker(QObject *parent)
    : QObject(parent)
    , logger(Log4Qt::Logger::logger(QStringLiteral("shift-duration")))
{
}

void ShiftDurationChecker::configure()
{
    const Config *config = Singleton<Config>::getInstance();
    // A missing or malformed "HH:mm:ss" value falls back to the default, so endTime is midnight
    // when unset.
    const auto time = [config](const QString &key, const QTime &defaultValue) {
        const QTime value = QTime::fromString(config->getString(key), QStringLiteral("HH:mm:ss"));
        return value.isValid() ? value : defaultValue;
    };
    dayStart = time(QStringLiteral("Shift:dayStart"), QTime(0, 0));
    dayEnd = time(QStringLiteral("Shift:dayEnd"), QTime(23, 59, 59));
    lengthLimitOn = config->getBool(QStringLiteral("Shift:checkDuration"), false);
    maxLength = config->getInt(QStringLiteral("Shift:maxDuration"), 0);
    lengthOffset = config->getInt(QStringLiteral("Shift:durationWarning"), 0);
    endTimeLimitOn = config->getBool(QStringLiteral("Shift:checkEndTime"), false);
    endTime = time(QStringLiteral("Shift:endTime"), QTime(0, 0));
    endTimeOffset = config->getInt(QStringLiteral("Shift:endTimeWarning"), 0);
    dayEndLimitOn = config->getBool(QStringLiteral("Shift:checkDayEnd"), false);
}

ShiftDurationStatus ShiftDurationChecker::check(const QDateTime &moment) const
{
    const QSharedPointer<Shift> shift = Singleton<Session>::getInstance()->getShift();
    if (!shift || !shift->isOpened())
        return ShiftDurationStatus();
    const QDateTime opened = shift->getOpenTime();

    bool exceeded = false;
    bool ends = false;
    if (lengthLimitOn) {
        // Example: with maxLength 43200 and lengthOffset 1800, the warning holds from 41400
        // seconds after opening and the shift is exceeded from 43200.
        const qint64 elapsed = opened.secsTo(moment);
        exceeded |= elapsed >= maxLength;
        // The subtraction is done in 64 bits so a large offset cannot overflow int.
        ends |= elapsed >= qint64(maxLength) - lengthOffset;
    }
    if (endTimeLimitOn) {
        QDateTime end(opened.date(), endTime);
        // An end time earlier than the opening time means the next day: opened at 20:00 with
        // endTime 08:00, the limit is 08:00 the following day.
        if (opened.time() > endTime)
            end = end.addDays(1);
        exceeded |= moment >= end;
        // Past the end, secsTo is negative, so the warning also holds; Exceeded still wins below.
        ends |= moment.secsTo(end) <= endTimeOffset;
    }
    if (dayEndLimitOn)
        exceeded |= moment > QDateTime(opened.date(), dayEnd);

    if (exceeded) {
        return ShiftDurationStatus(ShiftDurationStatus::Exceeded,
                                   tr::Tr(QStringLiteral("shiftDurationExceeded"),
                                          QStringLiteral("Превышена допустимая длительность смены. Закройте смену")));
    }
    if (ends) {
        return ShiftDurationStatus(ShiftDurationStatus::Ends,
                                   tr::Tr(QStringLiteral("shiftDurationEnds"),
                                          QStringLiteral("Смена скоро закончится. Закройте смену")));
    }
    return ShiftDurationStatus();
}
