#pragma once

#include <QString>

/*
 * A coupon, applied to a document or issued by it. An issued coupon may
 * carry a number generated for it besides the campaign's number. Plain data.
 */
class Coupon
{
public:
    virtual ~Coupon() = default;

    QString getNumber() const { return m_number; }
    void setNumber(const QString &number) { m_number = number; }
    QString getGeneratedNumber() const { return m_generatedNumber; }
    void setGeneratedNumber(const QString &number) { m_generatedNumber = number; }
    QString getCampaignName() const { return m_campaignName; }
    void setCampaignName(const QString &name) { m_campaignName = name; }

private:
    QString m_number;
    QString m_generatedNumber;
    QString m_campaignName;
};
