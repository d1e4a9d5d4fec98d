#pragma once

#include <QString>

// A payment that was refused while the document was paid: kept with the
// document for its view. Plain data.
class FailedMoneyItem
{
public:
    QString getOpName() const { return m_opName; }
    void setOpName(const QString &name) { m_opName = name; }
    QString getValName() const { return m_valName; }
    void setValName(const QString &name) { m_valName = name; }
    double getSumB() const { return m_sumB; }
    void setSumB(double sum) { m_sumB = sum; }

private:
    QString m_opName;
    QString m_valName;
    double m_sumB = 0;
};
