#pragma once

#include <QObject>
#include <QString>

// Reports of a long task of the core: a status text and a progress value.
class TaskProgress : public QObject
{
    Q_OBJECT
public:
    explicit TaskProgress(QObject *parent = nullptr) : QObject(parent) {}

    void setStatus(const QString &text) { Q_EMIT statusChanged(text); }
    void setProgress(int value) { Q_EMIT progressChanged(value); }

Q_SIGNALS:
    void statusChanged(const QString &text);
    void progressChanged(int value);
};
