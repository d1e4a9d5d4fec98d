/*
 * Base of activity listeners: when destroyed, it unregisters itself from the ActivityNotifier
 * singleton, if one exists.
 */
#include "baseactivitylistener.h"

#include "activitynotifier.h"
#include "singleton.h"

BaseActivityListener::BaseActivityListener(QObject *parent)
    : QObject(parent)
{
}

BaseActivityListener::~BaseActivityListener()
{
    if (ActivityNotifier *notifier = Singleton<ActivityNotifier>::instance)
        notifier->removeListener(this);
}
