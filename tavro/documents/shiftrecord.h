#pragma once

#include <QDateTime>
#include <QString>

// One shift as the core's store of documents lists it; an open shift has
// no valid closing time. Plain data.
class ShiftRecord
{
public:
    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    int getNumber() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    QString getCashierName() const { return m_cashierName; }
    void setCashierName(const QString &name) { m_cashierName = name; }
    QDateTime getOpenTime() const { return m_openTime; }
    void setOpenTime(const QDateTime &time) { m_openTime = time; }
    QDateTime getCloseTime() const { return m_closeTime; }
    void setCloseTime(const QDateTime &time) { m_closeTime = time; }
    // The serial number of the fiscal register the shift was worked on.
    QString getSerialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString &number) { m_serialNumber = number; }

private:
    int m_id = 0;
    int m_number = 0;
    QString m_cashierName;
    QDateTime m_openTime;
    QDateTime m_closeTime;
    QString m_serialNumber;
};
