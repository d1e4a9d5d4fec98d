/*
 * Keeps closed documents and shifts in memory, oldest first, and answers list queries by walking
 * them backwards through page(). page() filters, skips the offset and stops once the limit is
 * reached. Headers are built on demand from the stored document plus the store's own id, fiscal
 * number and close time. The constructor seeds the store through SimulatedDocuments, and document
 * ids come from a counter that only grows.
 */
#include "documentsdao.h"

#include "simulateddocuments.h"

#include <algorithm>

namespace {

bool holds(const QString &text, const QString &filter)
{
    // An empty filter is contained in every text, so it matches everything.
    return text.contains(filter, Qt::CaseInsensitive);
}

QString statusName(EDocument::Status status)
{
    // Any status other than closed or ordered gets the open label.
    switch (status) {
    case EDocument::CLOSED: return QStringLiteral("Закрыт");
    case EDocument::ORDER: return QStringLiteral("Отложен");
    default: return QStringLiteral("Открыт");
    }
}

// Whether a return can still take goods from `document`.
bool hasGoodsToReturn(const AbstractDocument &document)
{
    const auto goods = document.getGoodsItems();
    return std::any_of(goods.cbegin(), goods.cend(), [](const QSharedPointer<TGoodsItem> &item) {
        // A position is returnable while its quantity exceeds the quantity already returned by at
        // least 0.0005, which absorbs rounding. For example, 2 sold with 1.9998 back leaves
        // 0.0002, which is not returnable.
        return item->getQuantity() - item->getQuantBack().toDouble() >= 0.0005;
    });
}

// Walks `items` newest first, skipping `offset` matches and taking up to
// `limit`; stops at the last one taken.
template <typename Item, typename Match, typename Make>
auto page(const QVector<Item> &items, int limit, int offset, Match match, Make make)
{
    // The element type follows whatever make returns, so one template serves both document headers
    // and shift copies.
    QVector<decltype(make(items.first()))> result;
    // A negative offset counts as 0.
    qint64 skip = std::max(offset, 0);
    // A limit of 0 or below returns nothing. For example, limit 2 and offset 1 over matches A, B,
    // C, D (oldest first) skips D, then takes C and B.
    for (auto it = items.crbegin(); it != items.crend() && result.size() < limit; ++it) {
        if (!match(*it))
            continue;
        if (skip > 0)
            --skip;
        else
            result.append(make(*it));
    }
    return result;
}

} // namespace

DocumentsDao::DocumentsDao()
{
    // Seeding runs once here, after the members are initialised, so the store holds the seeded
    // data from first use.
    SimulatedDocuments::seed(*this);
}

bool DocumentsDao::hasShiftDocuments(int shiftId) const
{
    // True when the shift was marked, or when any stored document belongs to it. Unmarking a shift
    // cannot hide its stored documents.
    return m_shiftsWithDocuments.contains(shiftId)
        || std::any_of(m_documents.cbegin(), m_documents.cend(),
                       [shiftId](const StoredDocument &stored) { return stored.shiftId == shiftId; });
}

void DocumentsDao::setShiftDocuments(int shiftId, bool has)
{
    if (has)
        m_shiftsWithDocuments.insert(shiftId);
    else
        m_shiftsWithDocuments.remove(shiftId);
}

int DocumentsDao::addDocument(const QSharedPointer<AbstractDocument> &document, int shiftId, int frNumber,
                              const QDateTime &closeTime)
{
    StoredDocument stored;
    // Ids start at 1 and are never reused. The document's own number is not checked for
    // duplicates.
    stored.id = ++m_lastId;
    stored.shiftId = shiftId;
    stored.frNumber = frNumber;
    stored.closeTime = closeTime;
    stored.document = document;
    m_documents.append(stored);
    return stored.id;
}

void DocumentsDao::addShift(const ShiftRecord &shift)
{
    // A record with a matching id is overwritten in place and keeps its position. A replaced shift
    // therefore does not move to the newest end.
    for (ShiftRecord &stored : m_shifts) {
        if (stored.getId() == shift.getId()) {
            stored = shift;
            return;
        }
    }
    m_shifts.append(shift);
}

DocumentHeader DocumentsDao::headerOf(const StoredDocument &stored)
{
    DocumentHeader header;
    header.setId(stored.id);
    // Number, type name, status and sum are read from the document at query time, so they follow
    // later changes to it.
    header.setNumber(stored.document->getNumber());
    header.setFrNumber(stored.frNumber);
    header.setCloseTime(stored.closeTime);
    header.setTypeName(stored.document->getTypeName());
    header.setStatusName(statusName(stored.document->getStatus()));
    header.setSum(stored.document->getTotal());
    return header;
}

QVector<DocumentHeader> DocumentsDao::getDocuments(int shiftId, int limit, int offset,
                                                   const QList<EDocumentType> &types,
                                                   const QList<EDocument::Status> &statuses,
                                                   const QList<EDocument::Status> &discardedStatuses,
                                                   const QString &filter, int choiceType) const
{
    const auto match = [&](const StoredDocument &stored) {
        const AbstractDocument &document = *stored.document;
        // A shiftId of 0 matches every shift, and the return check runs only for kChoiceForReturn.
        // A status found in both lists is excluded, because the discarded list is always checked.
        return (shiftId == 0 || stored.shiftId == shiftId)
            && (choiceType != kChoiceForReturn || hasGoodsToReturn(document))
            && (types.isEmpty() || types.contains(EDocumentType(document.getType())))
            && (statuses.isEmpty() || statuses.contains(document.getStatus()))
            && !discardedStatuses.contains(document.getStatus())
            && (holds(QString::number(document.getNumber()), filter)
                || holds(QString::number(stored.frNumber), filter) || holds(document.getTypeName(), filter));
    };
    return page(m_documents, limit, offset, match, &DocumentsDao::headerOf);
}

QVector<ShiftRecord> DocumentsDao::getShifts(int limit, int offset, const QString &filter, int from,
                                             const QString &serialNumber) const
{
    const auto match = [&](const ShiftRecord &shift) {
        // The serial number must match exactly when given, and `from` is a lower bound on the
        // shift number.
        return shift.getNumber() >= from && (serialNumber.isEmpty() || shift.getSerialNumber() == serialNumber)
            && (holds(QString::number(shift.getNumber()), filter) || holds(shift.getCashierName(), filter));
    };
    return page(m_shifts, limit, offset, match, [](const ShiftRecord &shift) { return shift; });
}

QVector<QDateTime> DocumentsDao::getReportDates(const QString &) const
{
    QVector<QDateTime> dates;
    // Only shifts with a valid close time contribute, newest first. No limit applies.
    for (auto it = m_shifts.crbegin(); it != m_shifts.crend(); ++it) {
        if (it->getCloseTime().isValid())
            dates.append(it->getCloseTime());
    }
    return dates;
}

QSharedPointer<AbstractDocument> DocumentsDao::getDocument(int id) const
{
    // Ids are unique by construction, so the first match is the only one.
    for (const StoredDocument &stored : m_documents) {
        if (stored.id == id)
            return stored.document;
    }
    return {};
}

QSharedPointer<AbstractDocument> DocumentsDao::findDocument(EDocumentType type, int number) const
{
    // Searching from the end returns the newest document when a type and number repeat.
    for (auto it = m_documents.crbegin(); it != m_documents.crend(); ++it) {
        if (it->document->getType() == type && it->document->getNumber() == number)
            return it->document;
    }
    return {};
}

QList<QSharedPointer<AbstractDocument>> DocumentsDao::allDocuments() const
{
    QList<QSharedPointer<AbstractDocument>> documents;
    documents.reserve(m_documents.size());
    for (const StoredDocument &stored : m_documents)
        documents.append(stored.document);
    return documents;
}

QSharedPointer<AbstractDocument> DocumentsDao::findDocument(const QString &id) const
{
    for (const StoredDocument &stored : m_documents) {
        // Compares the document's own string id, not the store's numeric id. The oldest match
        // wins.
        if (stored.document->getId() == id)
            return stored.document;
    }
    return {};
}
