#pragma once

#include "abstractdocument.h"

#include <QSharedPointer>

// The core's layer over gift certificates.
class CertificateLayer
{
public:
    // Takes up the certificates of a restored document again.
    void restoreCertificates(const QSharedPointer<AbstractDocument> &document)
    {
        m_lastRestored = document;
    }
    QSharedPointer<AbstractDocument> lastRestored() const { return m_lastRestored; }

private:
    QSharedPointer<AbstractDocument> m_lastRestored;
};
