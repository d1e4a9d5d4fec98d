#pragma once

#include "coupon.h"
#include "documentcardrecord.h"
#include "documentimpact.h"
#include "failedmoneyitem.h"
#include "moneyitem.h"
#include "position.h"
#include "tgoodsitem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QVector>

namespace EDocument {
// PAYMENT: open and subtotalled, being paid.
enum Status : int { CLOSED = 0, OPEN = 1, PAYMENT = 2, ORDER = 7 };
}

/*
 * A document of the core: a receipt (type 1), a return by a sale receipt
 * (type 25) and so on. Plain data that the core's logic fills: sums in the
 * document's currency, positions, payments, cards, coupons and the
 * discounts (impacts) applied.
 */
class AbstractDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ getId)
    Q_PROPERTY(double total READ getTotal)
public:
    explicit AbstractDocument(int type = 1, QObject *parent = nullptr);

    // The document's identifier, given when it is closed; empty before.
    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }
    // The kind of document as the operator reads it ("Продажа" ...).
    virtual QString getTypeName() const;
    // The document's number, given when it is closed (0 before).
    virtual int getNumber() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    virtual QString getCashierName() const { return m_cashierName; }
    void setCashierName(const QString &name) { m_cashierName = name; }
    EDocument::Status getStatus() const { return m_status; }
    void setStatus(EDocument::Status status) { m_status = status; }
    bool isOpen() const { return m_status != EDocument::CLOSED; }

    double getTotal() const { return m_total; }
    void setTotal(double total) { m_total = total; }
    double getDiscount() const { return m_discount; }
    void setDiscount(double discount) { m_discount = discount; }
    // The part of the total paid with bonus points.
    double getBonusSum() const { return m_bonusSum; }
    void setBonusSum(double sum) { m_bonusSum = sum; }
    double getPaidSum() const { return m_paidSum; }
    void setPaidSum(double sum) { m_paidSum = sum; }
    // What is still to be paid in the currency `valCode`: the total less
    // what was paid, never below 0.
    virtual double getOpenAmount(int valCode) const;

    // The customer's address that the receipt is sent to; empty when none.
    QString getCustomerAddress() const { return m_customerAddress; }
    void setCustomerAddress(const QString &address) { m_customerAddress = address; }
    // How the receipt reaches the customer: 0 on paper, 1 by e-mail.
    int getReceiptKind() const { return m_receiptKind; }
    void setReceiptKind(int kind) { m_receiptKind = kind; }
    // Whether the receipt is printed: 0 print, 2 do not print.
    int getPrintMode() const { return m_printMode; }
    void setPrintMode(int mode) { m_printMode = mode; }

    // Whether a restored copy of this document is to be dropped rather than
    // taken up again.
    bool isDropOnRestore() const { return m_dropOnRestore; }
    void setDropOnRestore(bool drop) { m_dropOnRestore = drop; }

    bool isBonusPaymentAllowed() const { return m_bonusPaymentAllowed; }
    void setBonusPaymentAllowed(bool allowed) { m_bonusPaymentAllowed = allowed; }
    // Whether some position still needs one of its prices chosen.
    bool isSelectPriceNeed() const;

    // The amount that can still be paid back in the currency `valCode`; 0
    // when none.
    double getBackSum(int valCode) const { return m_backSums.value(valCode, 0); }
    void setBackSum(int valCode, double sum) { m_backSums.insert(valCode, sum); }

    QVector<QSharedPointer<TGoodsItem>> getGoodsItems() const { return m_goodsItems; }
    virtual int getGoodsCount() const { return m_goodsItems.size(); }
    // The position at `index` of the list; null out of range.
    virtual QSharedPointer<TGoodsItem> getGoodsItem(int index) const { return m_goodsItems.value(index); }
    void setGoodsItems(const QVector<QSharedPointer<TGoodsItem>> &items) { m_goodsItems = items; }
    // Appends a position under the next free number (numbers are never
    // reused within a document) and returns that number.
    int addGoodsItem(const QSharedPointer<TGoodsItem> &item);
    // The number given last (0 before the first), kept so that a restored
    // document goes on without reusing the numbers of removed positions.
    int getLastPosnum() const;
    void setLastPosnum(int posnum) { m_lastPosnum = posnum; }

    // Positions by their number, as the receipt shows it: the index in the
    // position list (-1 when there is none), the position itself (null).
    int getPositionIndex(int posnum) const;
    virtual QSharedPointer<TGoodsItem> getPosition(int posnum) const;
    // The selected position; selecting a default Position clears it.
    void selectPosition(const Position &position) { m_selected = position; }
    Position getSelectedPosition() const { return m_selected; }
    // The selected position's index when it is in range, else the last
    // position's; -1 for an empty document.
    int getCurrentIndex() const;
    QSharedPointer<TGoodsItem> getCurrentPosition() const;
    QList<QSharedPointer<MoneyItem>> getMoneyItems() const { return m_moneyItems; }
    void setMoneyItems(const QList<QSharedPointer<MoneyItem>> &items) { m_moneyItems = items; }
    // Payments that were refused while the document was paid.
    virtual QList<QSharedPointer<FailedMoneyItem>> getFailedMoneyItems() const { return m_failedMoneyItems; }
    void setFailedMoneyItems(const QList<QSharedPointer<FailedMoneyItem>> &items) { m_failedMoneyItems = items; }
    QList<QSharedPointer<DocumentCardRecord>> getCardRecords() const { return m_cardRecords; }
    void setCardRecords(const QList<QSharedPointer<DocumentCardRecord>> &records) { m_cardRecords = records; }
    // The card records of one kind (DocumentCardRecord::getKind()).
    QList<QSharedPointer<DocumentCardRecord>> getCardRecords(int kind) const;
    // Coupons applied to the document, and coupons that it issues.
    QVector<QSharedPointer<Coupon>> getCoupons() const { return m_coupons; }
    void setCoupons(const QVector<QSharedPointer<Coupon>> &coupons) { m_coupons = coupons; }
    QVector<QSharedPointer<Coupon>> getGivenCoupons() const { return m_givenCoupons; }
    void setGivenCoupons(const QVector<QSharedPointer<Coupon>> &coupons) { m_givenCoupons = coupons; }

    // The discounts applied to the document (bonus payments among them), and
    // those that its payments gave (gift cards).
    QList<QSharedPointer<DocumentImpact>> getImpacts() const { return m_impacts; }
    void setImpacts(const QList<QSharedPointer<DocumentImpact>> &impacts) { m_impacts = impacts; }
    QList<QSharedPointer<DocumentImpact>> getPaymentImpacts() const { return m_paymentImpacts; }
    void setPaymentImpacts(const QList<QSharedPointer<DocumentImpact>> &impacts) { m_paymentImpacts = impacts; }

private:
    QString m_id;
    int m_type;
    int m_number = 0;
    QString m_cashierName;
    EDocument::Status m_status = EDocument::CLOSED;
    double m_total = 0;
    double m_discount = 0;
    double m_bonusSum = 0;
    double m_paidSum = 0;
    QString m_customerAddress;
    int m_receiptKind = 0;
    int m_printMode = 0;
    bool m_bonusPaymentAllowed = false;
    bool m_dropOnRestore = false;
    QMap<int, double> m_backSums;
    QVector<QSharedPointer<TGoodsItem>> m_goodsItems;
    Position m_selected;
    int m_lastPosnum = 0;
    QList<QSharedPointer<MoneyItem>> m_moneyItems;
    QList<QSharedPointer<FailedMoneyItem>> m_failedMoneyItems;
    QList<QSharedPointer<DocumentCardRecord>> m_cardRecords;
    QVector<QSharedPointer<Coupon>> m_coupons;
    QVector<QSharedPointer<Coupon>> m_givenCoupons;
    QList<QSharedPointer<DocumentImpact>> m_impacts;
    QList<QSharedPointer<DocumentImpact>> m_paymentImpacts;
};
