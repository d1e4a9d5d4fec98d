#pragma once

#include "card.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

/*
 * A loyalty card presented on a document. The bonus balance is null when
 * the card's loyalty system reports none. Plain data.
 */
class DocumentCardRecord
{
public:
    virtual ~DocumentCardRecord() = default;

    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QVariant getBonusBalance() const { return m_bonusBalance; }
    void setBonusBalance(const QVariant &balance) { m_bonusBalance = balance; }
    double getPointsForEarn() const { return m_pointsForEarn; }
    void setPointsForEarn(double points) { m_pointsForEarn = points; }
    double getPointsForSpend() const { return m_pointsForSpend; }
    void setPointsForSpend(double points) { m_pointsForSpend = points; }

    // Whether the card's loyalty system has confirmed the card; a card that
    // is not verified keeps its sale document from being paid.
    bool isVerified() const { return m_verified; }
    void setVerified(bool verified) { m_verified = verified; }
    // The stand-in's loyalty system refuses to verify a card with this text
    // (empty: the card verifies).
    QString getVerifyError() const { return m_verifyError; }
    void setVerifyError(const QString &text) { m_verifyError = text; }
    // The kind of card (0 and 254 among others); the core's meaning.
    int getKind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    Card getCard() const { return m_card; }
    void setCard(const Card &card) { m_card = card; }
    // What the card's loyalty system reported on the document: a map from
    // names ("SummDiscounted", "CardNormalActiveBalance", "AvailablePayment",
    // "ChargedBonus", "ChargedStatusBonus", ...) to amounts.
    QVariant getOperationInfo() const { return m_operationInfo; }
    void setOperationInfo(const QVariant &info) { m_operationInfo = info; }

private:
    QString m_name;
    QVariant m_bonusBalance;
    double m_pointsForEarn = 0;
    double m_pointsForSpend = 0;
    bool m_verified = true;
    QString m_verifyError;
    int m_kind = 0;
    Card m_card;
    QVariant m_operationInfo;
};

Q_DECLARE_METATYPE(QSharedPointer<DocumentCardRecord>)
