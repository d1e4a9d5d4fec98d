#pragma once

#include "abstractdocument.h"

#include <QMap>
#include <QSharedPointer>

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

    // The closed sale receipt that the goods are returned from.
    QSharedPointer<AbstractDocument> getSaleDocument() const { return m_saleDocument; }
    void setSaleDocument(const QSharedPointer<AbstractDocument> &document) { m_saleDocument = document; }

    QMap<int, double> permittedPayment() const { return m_permittedPayment; }
    void setPermittedPayment(const QMap<int, double> &payments) { m_permittedPayment = payments; }

    static void setRecalcablePositions(bool on) { s_recalcablePositions = on; }
    static bool recalcablePositions() { return s_recalcablePositions; }

private:
    QSharedPointer<AbstractDocument> m_saleDocument;
    QMap<int, double> m_permittedPayment;
    static inline bool s_recalcablePositions = false;
};
