#pragma once

#include "event.h"

#include <QObject>

/*
 * A receiver of the core's activity events. Registered listeners get every
 * event that ActivityNotifier dispatches, on the main thread, often nested
 * inside the action that raised it. A listener unregisters itself when it
 * is destroyed.
 */
class BaseActivityListener : public QObject
{
    Q_OBJECT
public:
    explicit BaseActivityListener(QObject *parent = nullptr);
    ~BaseActivityListener() override;

public Q_SLOTS:
    virtual void handleEvent(const Event &event) = 0;
};
