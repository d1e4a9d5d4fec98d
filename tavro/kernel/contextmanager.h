#pragma once

#include "action.h"
#include "econtext.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

/*
 * One work context of the core (a screen of the checkout, in the core's
 * terms). The launcher registers the four the bridge works in.
 */
class BasicContext : public QObject
{
    Q_OBJECT
public:
    explicit BasicContext(EContext::Code code, QObject *parent = nullptr);
    EContext::Code code() const { return m_code; }

private:
    EContext::Code m_code;
};

class DocumentOpenContext : public BasicContext
{
    Q_OBJECT
public:
    DocumentOpenContext() : BasicContext(EContext::DOCUMENT_OPEN) {}
};

class MainMenuContext : public BasicContext
{
    Q_OBJECT
public:
    MainMenuContext() : BasicContext(EContext::MAIN_MENU) {}
};

class StartupContext : public BasicContext
{
    Q_OBJECT
public:
    explicit StartupContext(bool autoStart = false)
        : BasicContext(EContext::STARTUP), m_autoStart(autoStart) {}
    bool isAutoStart() const { return m_autoStart; }

private:
    bool m_autoStart;
};

class PrepareContext : public BasicContext
{
    Q_OBJECT
public:
    PrepareContext() : BasicContext(EContext::PREPARE) {}
};

/*
 * The stack of the core's contexts. The top is the current context.
 * Runs queued actions when the action queue reports one (onHasAction), and
 * asks the application to quit through quit().
 */
class ContextManager : public QObject
{
    Q_OBJECT
public:
    explicit ContextManager(QObject *parent = nullptr);

    bool isActive(EContext::Code code) const { return m_stack.contains(code); }
    EContext::Code currentContext() const { return m_stack.isEmpty() ? EContext::NONE : m_stack.last(); }
    QList<EContext::Code> contextStack() const { return m_stack; }

    // push true: the context goes on top; false: it replaces the top.
    void changeContext(EContext::Code code, bool push);
    void leaveContext();
    void setContextStack(const QList<EContext::Code> &stack) { m_stack = stack; }

    // Whether the action may run in the current context: an action refused
    // with setForbiddenAction() is refused everywhere.
    bool isActionAllowed(const control::Action &action) const;
    void setForbiddenAction(control::EActionType type, bool forbidden);

    void registerContext(const QSharedPointer<QObject> &context, bool replace);
    QList<QSharedPointer<QObject>> contexts() const { return m_contexts; }
    void setContextCodes(const QList<EContext::Code> &codes) { m_codes = codes; }
    QList<EContext::Code> contextCodes() const { return m_codes; }

    // Ends the core's work (code 0: power off as configured); the
    // application is asked to quit.
    void shutdown(int code);
    int lastShutdownCode() const { return m_shutdownCode; }

public Q_SLOTS:
    void onHasAction();

Q_SIGNALS:
    void quit();
    void contextChanged(EContext::Code code);

private:
    QList<EContext::Code> m_stack;
    QList<int> m_forbidden;
    QList<QSharedPointer<QObject>> m_contexts;
    QList<EContext::Code> m_codes;
    int m_shutdownCode = -1;
};
