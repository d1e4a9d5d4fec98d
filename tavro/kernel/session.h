#pragma once

#include "abstractdocument.h"
#include "modifierscontainer.h"
#include "shift.h"
#include "taskprogress.h"
#include "tr.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

// The versions of the checkout's software: six texts, the fifth is the
// version of the POS core itself.
struct VersionInfo
{
    QStringList texts = {QStringLiteral("tavro"), QStringLiteral("stand-in"), QStringLiteral("1"),
                         QStringLiteral("0"), QStringLiteral("1.0.0"), QStringLiteral("")};
    QString text(int index) const { return texts.value(index); }
};

/*
 * The state of the checkout's session: the current document (which need
 * not be open) and the task progress reporter.
 */
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);

    QSharedPointer<AbstractDocument> getDocument() const { return m_document; }
    void setDocument(const QSharedPointer<AbstractDocument> &document) { m_document = document; }
    // Takes up a document restored from an earlier run as the one worked on.
    bool restoreDocument(const QSharedPointer<AbstractDocument> &document)
    {
        m_document = document;
        ++m_restoredDocuments;
        return true;
    }
    int restoredDocuments() const { return m_restoredDocuments; }

    TaskProgress *getTaskProgress() const { return m_taskProgress; }

    // What the next add or change applies to its position.
    virtual ModifiersContainer *getModifiersContainer() { return &m_modifiers; }

    QString getCashCode() const { return m_cashCode; }
    void setCashCode(const QString &code) { m_cashCode = code; }
    VersionInfo getVersionInfo() const { return m_version; }
    void setVersionInfo(const VersionInfo &version) { m_version = version; }
    // The text of the program information: the checkout and its version.
    tr::Tr getProgramInfo() const
    {
        return tr::Tr(QStringLiteral("programInfo"), QStringLiteral("Касса %1, версия %2"))
            .arg(m_cashCode)
            .arg(m_version.text(4));
    }

    // The logged-in cashier and the current shift (never null).
    QString getCashierName() const { return m_cashierName; }
    void setCashierName(const QString &name) { m_cashierName = name; }
    QSharedPointer<Shift> getShift() const { return m_shift; }
    void setShift(const QSharedPointer<Shift> &shift) { m_shift = shift; }

    // Yes/no queries of the session's state by number (1: training mode,
    // 2: demo operation).
    bool getState(int query) const { return m_states.value(query, false); }
    void setState(int query, bool on) { m_states.insert(query, on); }

private:
    QString m_cashCode = QStringLiteral("1");
    VersionInfo m_version;
    QHash<int, bool> m_states;
    int m_restoredDocuments = 0;
    QString m_cashierName;
    QSharedPointer<Shift> m_shift = QSharedPointer<Shift>::create();
    QSharedPointer<AbstractDocument> m_document;
    ModifiersContainer m_modifiers;
    TaskProgress *m_taskProgress; // a Qt child
};
