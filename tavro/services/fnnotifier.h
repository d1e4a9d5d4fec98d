#pragma once

#include <QObject>
#include <QString>

// The core's standing warning about the fiscal storage: shown or hidden, with one
// text. show() and hide() emit from the calling thread.
class FnNotifier : public QObject
{
    Q_OBJECT
public:
    explicit FnNotifier(QObject *parent = nullptr) : QObject(parent) {}

    void show(const QString &text)
    {
        Q_EMIT updateNotification(text);
        Q_EMIT setVisible(true);
    }
    void hide() { Q_EMIT setVisible(false); }

Q_SIGNALS:
    void setVisible(bool visible);
    void updateNotification(const QString &text);
};
