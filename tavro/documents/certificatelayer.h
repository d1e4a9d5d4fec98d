#pragma once

#include "abstractdocument.h"
#include "certificate.h"
#include "tr.h"

#include <QHash>
#include <QSharedPointer>

/*
 * The core's layer over gift certificates: whether the certificate system
 * can be reached, its checks of a presented certificate (both must pass;
 * the failure's text is then the layer's error text) and what was spent on
 * each certificate in this run. Reached as a Singleton. Main thread only.
 */
class CertificateLayer
{
public:
    // Takes up the certificates of a restored document again.
    void restoreCertificates(const QSharedPointer<AbstractDocument> &document)
    {
        m_lastRestored = document;
    }
    QSharedPointer<AbstractDocument> lastRestored() const { return m_lastRestored; }

    bool isAvailable() const { return m_available; }
    void setAvailable(bool available);
    tr::Tr getErrorText() const { return m_errorText; }

    // The certificate system knows the certificate.
    bool checkExists(const Certificate &certificate);
    // The certificate is not blocked.
    bool checkNotBlocked(const Certificate &certificate);

    double spent(const QString &number) const { return m_spent.value(number, 0); }
    void spend(const QString &number, double amount) { m_spent[number] += amount; }

private:
    QSharedPointer<AbstractDocument> m_lastRestored;
    bool m_available = true;
    tr::Tr m_errorText;
    QHash<QString, double> m_spent;
};
