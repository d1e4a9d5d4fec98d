#pragma once

#include "event.h"

#include <QList>
#include <QObject>

class BaseActivityListener;

/*
 * Hands each activity event to every registered listener, in registration
 * order, synchronously. An exception thrown by a listener passes out of
 * dispatch() unchanged and the remaining listeners do not see the event.
 */
class ActivityNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ActivityNotifier(QObject *parent = nullptr);

    void addListener(BaseActivityListener *listener);
    void removeListener(BaseActivityListener *listener);
    QList<BaseActivityListener *> listeners() const { return m_listeners; }

    void dispatch(const Event &event);

private:
    QList<BaseActivityListener *> m_listeners; // not owned
};
