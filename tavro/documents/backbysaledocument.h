#pragma once

#include "abstractdocument.h"

#include <QMap>

/*
 * A return made from a sale receipt (document type 25). The payments
 * permitted for it map each currency code to the amount that may be paid
 * back in it.
 */
class BackBySaleDocument : public AbstractDocument
{
    Q_OBJECT
public:
    explicit BackBySaleDocument(QObject *parent = nullptr);

    QMap<int, double> permittedPayment() const { return m_permittedPayment; }
    void setPermittedPayment(const QMap<int, double> &payments) { m_permittedPayment = payments; }

    static void setRecalcablePositions(bool on) { s_recalcablePositions = on; }
    static bool recalcablePositions() { return s_recalcablePositions; }

private:
    QMap<int, double> m_permittedPayment;
    static inline bool s_recalcablePositions = false;
};
