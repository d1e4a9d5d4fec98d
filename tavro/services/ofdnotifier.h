#pragma once

#include <QObject>
#include <QString>

// The core's standing warning about the fiscal data operator: shown or hidden, with one
// text. show() and hide() emit from the calling thread.
class OfdNotifier : public QObject
{
    Q_OBJECT
public:
    explicit OfdNotifier(QObject *parent = nullptr) : QObject(parent) {}

    void show(const QString &text)
    {
        Q_EMIT updateNotification(text);
        Q_EMIT setVisibleOfdNotification(true);
    }
    void hide() { Q_EMIT setVisibleOfdNotification(false); }

Q_SIGNALS:
    void setVisibleOfdNotification(bool visible);
    void updateNotification(const QString &text);
};
