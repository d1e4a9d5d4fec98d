#pragma once

#include <QSet>

// The core's store of documents; the stand-in answers what it is told.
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

private:
    QSet<int> m_shiftsWithDocuments;
};
