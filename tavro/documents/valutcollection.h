#pragma once

#include "basicexception.h"
#include "valut.h"

#include <QMap>
#include <QObject>

/*
 * The checkout's currencies (tenders), by code. The codes of the credit and
 * the gift certificate tenders are set once at start; updateSpecialValuts()
 * applies them. Lookups of a currency that the collection does not hold
 * throw ValutException.
 *
 * The tenders of the host configuration are known from the start: each
 * group "Tavro.tenders.<code>" ("name", "type", "processing") and, in the
 * group "Tavro.tenders", the codes "default" and "card" (see the README).
 */
class ValutCollection : public QObject
{
    Q_OBJECT
public:
    explicit ValutCollection(QObject *parent = nullptr);

    void addValut(const Valut &valut) { m_valuts.insert(valut.getCode(), valut); }
    bool contains(int code) const { return m_valuts.contains(code); }
    Valut getValut(int code) const
    {
        const auto it = m_valuts.constFind(code);
        if (it == m_valuts.constEnd())
            throw ValutException(QStringLiteral("Валюта %1 не найдена").arg(code));
        return *it;
    }

    // The currency of the checkout's own accounting, and the one that card
    // payments are made in; both must name a held currency when read.
    void setDefaultCode(int code) { m_defaultCode = code; }
    Valut getDefaultValut() const { return getValut(m_defaultCode); }
    void setCardCode(int code) { m_cardCode = code; }
    Valut getCardValut() const { return getValut(m_cardCode); }
    // The currency that gift certificates pay in: the certificate tender.
    Valut getCertificateValut() const { return getValut(m_certificateCode); }

    void setCreditCode(int code) { m_creditCode = code; }
    void setCertificateCode(int code) { m_certificateCode = code; }
    void updateSpecialValuts() { ++m_updates; }

    int creditCode() const { return m_creditCode; }
    int certificateCode() const { return m_certificateCode; }
    int updates() const { return m_updates; }

private:
    QMap<int, Valut> m_valuts;
    int m_defaultCode = -1;
    int m_cardCode = -1;
    int m_creditCode = -1;
    int m_certificateCode = -1;
    int m_updates = 0;
};
