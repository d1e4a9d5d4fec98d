#pragma once

#include <QCoreApplication>

/*
 * The process's application object. Delivers every event through a guard:
 * a standard exception that escapes a handler is logged on "terminal" and
 * the loop goes on. Shuts logging down when destroyed.
 */
class Application : public QCoreApplication
{
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
};
