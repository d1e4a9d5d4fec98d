#pragma once

#include <QString>

/*
 * A payment record of a document: an amount in a currency (tender) and the
 * kind of payment operation (0 cash, 3 gift card, 10 bank card, among
 * others). Plain data.
 */
class MoneyItem
{
public:
    virtual ~MoneyItem() = default;

    int getValCode() const { return m_valCode; }
    void setValCode(int code) { m_valCode = code; }
    QString getValName() const { return m_valName; }
    void setValName(const QString &name) { m_valName = name; }
    int getValutOperation() const { return m_valutOperation; }
    void setValutOperation(int operation) { m_valutOperation = operation; }
    // The operation as the operator reads it ("Оплата", "Возврат" ...).
    QString getOpName() const { return m_opName; }
    void setOpName(const QString &name) { m_opName = name; }
    double getAmount() const { return m_amount; }
    void setAmount(double amount) { m_amount = amount; }
    // The number of the discount that the payment gave (gift cards); 0 when none.
    int getDiscNumber() const { return m_discNumber; }
    void setDiscNumber(int number) { m_discNumber = number; }
    // The number of the card or certificate that paid; empty for cash.
    QString getCardNumber() const { return m_cardNumber; }
    void setCardNumber(const QString &number) { m_cardNumber = number; }

private:
    int m_valCode = 0;
    QString m_valName;
    int m_valutOperation = 0;
    QString m_opName;
    double m_amount = 0;
    int m_discNumber = 0;
    QString m_cardNumber;
};
