#pragma once

#include "abstractdocument.h"
#include "taskprogress.h"

#include <QObject>
#include <QSharedPointer>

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

    TaskProgress *getTaskProgress() const { return m_taskProgress; }

private:
    QSharedPointer<AbstractDocument> m_document;
    TaskProgress *m_taskProgress; // a Qt child
};
