#pragma once

#include "fiscalinfo.h"

#include <QMap>

/*
 * One fiscal register of the checkout: its shift, its counters (cash in the
 * drawer per currency) and the fiscal data of the last document closed in
 * it. Plain state; what a close does is the simulated checkout's (see
 * SimulatedFiscal). Main thread only.
 */
class FiscalRegister
{
public:
    explicit FiscalRegister(int number) : m_number(number) {}

    int getNumber() const { return m_number; }

    bool isShiftOpen() const { return m_shiftOpen; }
    void setShiftOpen(bool open) { m_shiftOpen = open; }
    int getShiftNumber() const { return m_shiftNumber; }
    void setShiftNumber(int number) { m_shiftNumber = number; }
    // Receipts closed in the current shift.
    int getReceiptCount() const { return m_receiptCount; }
    void setReceiptCount(int count) { m_receiptCount = count; }

    QString getFnNumber() const { return m_fn; }
    void setFnNumber(const QString &fn) { m_fn = fn; }
    QString getRegNumber() const { return m_regNumber; }
    void setRegNumber(const QString &number) { m_regNumber = number; }
    QString getSerialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString &number) { m_serialNumber = number; }
    // The number of the last fiscal document (0 before the first).
    int getLastDocumentNumber() const { return m_lastDocument; }
    void setLastDocumentNumber(int number) { m_lastDocument = number; }

    // The fiscal data of a document: with (0, 0) the last one closed.
    FiscalInfo getFiscalInfo(int offset, int kind) const
    {
        Q_UNUSED(offset);
        Q_UNUSED(kind);
        return m_lastInfo;
    }
    void setLastFiscalInfo(const FiscalInfo &info) { m_lastInfo = info; }

    // Cash in the drawer, in the currency `valCode`.
    double getCashBalance(int valCode) const { return m_cash.value(valCode, 0); }
    void addCash(int valCode, double amount) { m_cash[valCode] += amount; }

    // How many of the next closes fail (a paper jam, say).
    int getFailingCloses() const { return m_failingCloses; }
    void setFailingCloses(int count) { m_failingCloses = count; }

private:
    int m_number;
    bool m_shiftOpen = true;
    int m_shiftNumber = 1;
    int m_receiptCount = 0;
    QString m_fn;
    QString m_regNumber;
    QString m_serialNumber;
    int m_lastDocument = 0;
    FiscalInfo m_lastInfo;
    QMap<int, double> m_cash;
    int m_failingCloses = 0;
};
