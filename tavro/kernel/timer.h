#pragma once

#include <QObject>

class QTimer;

/*
 * The core's timer: a QTimer that the core's watchers own, so that tests can
 * read what was armed. Main thread only.
 */
class Timer : public QObject
{
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    bool isSingleShot() const;
    void setSingleShot(bool singleShot);
    bool isActive() const;
    // The interval of the last start(), in milliseconds.
    int interval() const;

public Q_SLOTS:
    void start(int msec);
    void stop();

Q_SIGNALS:
    void timeout();

private:
    QTimer *m_timer; // a Qt child
};
