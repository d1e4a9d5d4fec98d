/*
 * Wraps a QTimer held as a Qt child and deleted with this object; its timeout is forwarded as this
 * object's own signal, and every other call goes straight to it.
 */
#include "timer.h"

#include <QTimer>

Timer::Timer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &Timer::timeout);
}

Timer::~Timer() = default;

bool Timer::isSingleShot() const { return m_timer->isSingleShot(); }
void Timer::setSingleShot(bool singleShot) { m_timer->setSingleShot(singleShot); }
bool Timer::isActive() const { return m_timer->isActive(); }
int Timer::interval() const { return m_timer->interval(); }
void Timer::start(int msec) { m_timer->start(msec); }
void Timer::stop() { m_timer->stop(); }
