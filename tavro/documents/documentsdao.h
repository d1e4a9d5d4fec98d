#pragma once

#include "abstractdocument.h"
#include "documentheader.h"
#include "shiftrecord.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>

/*
 * The core's store of closed documents and shifts. The stand-in keeps it in
 * memory: the simulated checkout seeds it from the host configuration when
 * the store is first reached (see SimulatedDocuments), and every document
 * closed later is added with addDocument(). Lists come newest first (the
 * order in which documents and shifts were added, reversed); a limited
 * query reads no further than its page. Main thread only.
 */
class DocumentsDao
{
public:
    // The choice type of the documents a return is chosen from.
    static constexpr int kChoiceForReturn = 1;

    DocumentsDao();

    // Whether the shift `shiftId` holds documents: stored ones, or as set.
    bool hasShiftDocuments(int shiftId) const;
    void setShiftDocuments(int shiftId, bool has);

    // Adds a closed document of the shift `shiftId`; its number, type and
    // status are the document's own. Returns the id the store gave it.
    int addDocument(const QSharedPointer<AbstractDocument> &document, int shiftId, int frNumber,
                    const QDateTime &closeTime);
    // Adds a shift; a record whose id is already stored replaces it.
    void addShift(const ShiftRecord &shift);

    // Up to `limit` headers from `offset` on, of the shift `shiftId` (0:
    // every shift), of the types and statuses given (empty lists: any),
    // none of the discarded statuses, whose number, number in the fiscal
    // register or type name holds `filter` (case ignored). The choice type
    // is the caller's purpose: kChoiceForReturn lists only documents that
    // still hold goods not returned; any other lists them all.
    QVector<DocumentHeader> getDocuments(int shiftId, int limit, int offset, const QList<EDocumentType> &types,
                                         const QList<EDocument::Status> &statuses,
                                         const QList<EDocument::Status> &discardedStatuses, const QString &filter,
                                         int choiceType) const;
    // Up to `limit` shifts from `offset` on whose number or cashier's name
    // holds `filter` (case ignored), numbered `from` or above (0: any), of
    // the fiscal register with the serial number `serialNumber` (empty: any).
    QVector<ShiftRecord> getShifts(int limit, int offset, const QString &filter, int from,
                                   const QString &serialNumber) const;
    // The dates that the report `reportName` can be made for: the closing
    // times of the closed shifts, newest first, whatever the report.
    QVector<QDateTime> getReportDates(const QString &reportName) const;

    // A stored document by its id, or by its type and number (the newest
    // such); null when there is none.
    QSharedPointer<AbstractDocument> getDocument(int id) const;
    QSharedPointer<AbstractDocument> findDocument(EDocumentType type, int number) const;
    int documentCount() const { return m_documents.size(); }

    // Every stored document, oldest first.
    QList<QSharedPointer<AbstractDocument>> allDocuments() const;
    // The stored document whose own identifier (AbstractDocument::getId) is
    // `id`; null when there is none.
    QSharedPointer<AbstractDocument> findDocument(const QString &id) const;

private:
    struct StoredDocument
    {
        int id = 0;
        int shiftId = 0;
        int frNumber = 0;
        QDateTime closeTime;
        QSharedPointer<AbstractDocument> document;
    };
    static DocumentHeader headerOf(const StoredDocument &stored);

    QVector<StoredDocument> m_documents; // oldest first
    QVector<ShiftRecord> m_shifts;       // oldest first
    QSet<int> m_shiftsWithDocuments;
    int m_lastId = 0;
};

Q_DECLARE_METATYPE(QList<EDocument::Status>)
