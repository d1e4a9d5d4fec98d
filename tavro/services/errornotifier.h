#pragma once

#include <QObject>
#include <QString>

// The core's standing warning about the standing errors: shown or hidden, with one
// text. show() and hide() emit from the calling thread.
class ErrorNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ErrorNotifier(QObject *parent = nullptr) : QObject(parent) {}

    void show(const QString &text)
    {
        Q_EMIT updateErrorNotification(text);
        Q_EMIT setVisibleErrorNotification(true);
    }
    void hide() { Q_EMIT setVisibleErrorNotification(false); }

Q_SIGNALS:
    void setVisibleErrorNotification(bool visible);
    void updateErrorNotification(const QString &text);
};
