#pragma once

#include "abstractdocument.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>

// The core's store of documents; the stand-in keeps the documents closed in
// this run, in the order they were closed, and answers what it is told.
class DocumentsDao
{
public:
    // Whether the shift `shiftId` holds documents.
    bool hasShiftDocuments(int shiftId) const { return m_shiftsWithDocuments.contains(shiftId); }
    void setShiftDocuments(int shiftId, bool has)
    {
        if (has)
            m_shiftsWithDocuments.insert(shiftId);
        else
            m_shiftsWithDocuments.remove(shiftId);
    }

    // Keeps a closed document (receipts, returns, cash in and out).
    void saveDocument(const QSharedPointer<AbstractDocument> &document) { m_documents.append(document); }
    QList<QSharedPointer<AbstractDocument>> getDocuments() const { return m_documents; }
    // The kept document with the identifier `id`; null when there is none.
    QSharedPointer<AbstractDocument> findDocument(const QString &id) const
    {
        for (const auto &document : m_documents) {
            if (document->getId() == id)
                return document;
        }
        return {};
    }

private:
    QSet<int> m_shiftsWithDocuments;
    QList<QSharedPointer<AbstractDocument>> m_documents;
};
