#pragma once

#include "basicdialog.h"

#include <QString>

/*
 * A gift certificate as the certificate system reports it when it is
 * presented: its number, whether the system knows it, its balance, its
 * status text and whether it may be spent now. The stand-in reads the
 * group "Tavro.certificates.<number>" of the host configuration ("balance",
 * "status", "spendable", "blocked"; see the README), less what was spent
 * on it in this run (CertificateLayer).
 */
class Certificate
{
public:
    Certificate(EInput::Source source, const QString &number, bool saleDocument);

    QString getNumber() const { return m_number; }
    EInput::Source getSource() const { return m_source; }
    bool isSaleDocument() const { return m_saleDocument; }
    bool isKnown() const { return m_known; }
    bool isBlocked() const { return m_blocked; }
    double getBalance() const { return m_balance; }
    QString getStatusText() const { return m_status; }
    bool canBeSpent() const { return m_spendable; }

private:
    QString m_number;
    EInput::Source m_source;
    bool m_saleDocument;
    bool m_known = false;
    bool m_blocked = false;
    double m_balance = 0;
    QString m_status;
    bool m_spendable = false;
};
