#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// Kinds of the core's documents as its store lists them.
enum EDocumentType : int {
    DOCUMENT_SALE = 1,
    DOCUMENT_BACK_BY_SALE = 25,
};

/*
 * One line of the core's list of stored documents: what a document table
 * shows of a document without loading it. Plain data.
 */
class DocumentHeader
{
public:
    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    int getNumber() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    // The document's number in the fiscal register.
    int getFrNumber() const { return m_frNumber; }
    void setFrNumber(int number) { m_frNumber = number; }
    QDateTime getCloseTime() const { return m_closeTime; }
    void setCloseTime(const QDateTime &time) { m_closeTime = time; }
    QString getTypeName() const { return m_typeName; }
    void setTypeName(const QString &name) { m_typeName = name; }
    QString getStatusName() const { return m_statusName; }
    void setStatusName(const QString &name) { m_statusName = name; }
    double getSum() const { return m_sum; }
    void setSum(double sum) { m_sum = sum; }

private:
    int m_id = 0;
    int m_number = 0;
    int m_frNumber = 0;
    QDateTime m_closeTime;
    QString m_typeName;
    QString m_statusName;
    double m_sum = 0;
};

Q_DECLARE_METATYPE(EDocumentType)
Q_DECLARE_METATYPE(QList<EDocumentType>)
