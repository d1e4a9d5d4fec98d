#pragma once

#include "documentcardrecord.h"

#include <QSharedPointer>

/*
 * What a discount did to a document: its number, its sum, its type (5 a
 * bonus payment, among others) and the card record that it came from, null
 * when none. Plain data.
 */
class DocumentImpactDetail
{
public:
    int getDiscountNumber() const { return m_discountNumber; }
    void setDiscountNumber(int number) { m_discountNumber = number; }
    double getDiscountSum() const { return m_discountSum; }
    void setDiscountSum(double sum) { m_discountSum = sum; }
    int getDiscountType() const { return m_discountType; }
    void setDiscountType(int type) { m_discountType = type; }
    QSharedPointer<DocumentCardRecord> getCardRecord() const { return m_cardRecord; }
    void setCardRecord(const QSharedPointer<DocumentCardRecord> &record) { m_cardRecord = record; }

private:
    int m_discountNumber = 0;
    double m_discountSum = 0;
    int m_discountType = 0;
    QSharedPointer<DocumentCardRecord> m_cardRecord;
};
