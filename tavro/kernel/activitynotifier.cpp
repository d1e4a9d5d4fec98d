#include "activitynotifier.h"

#include "baseactivitylistener.h"

ActivityNotifier::ActivityNotifier(QObject *parent)
    : QObject(parent)
{
}

void ActivityNotifier::addListener(BaseActivityListener *listener)
{
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void ActivityNotifier::removeListener(BaseActivityListener *listener)
{
    m_listeners.removeAll(listener);
}

void ActivityNotifier::dispatch(const Event &event)
{
    // A listener may add or remove listeners, or be destroyed, while it
    // handles the event: walk a copy and skip whoever has left meanwhile.
    const QList<BaseActivityListener *> snapshot = m_listeners;
    for (BaseActivityListener *listener : snapshot) {
        if (m_listeners.contains(listener))
            listener->handleEvent(event);
    }
}
