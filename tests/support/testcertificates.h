#pragma once

#include <QString>

#include <string>

namespace testsupport {

/*
 * Throw-away TLS material, made with the openssl tool the first time it is
 * asked for and kept in a temporary folder until the process ends: a
 * certificate authority, a server certificate that it signed for 127.0.0.1
 * and localhost, and a second, unrelated authority. Nothing of it outlives
 * the test run.
 */
class TestCertificates
{
public:
    static const TestCertificates &instance();

    // PEM files of the authorities (for "DravoMirel:rootCertificate").
    QString caFile() const { return m_dir + QStringLiteral("/ca.pem"); }
    QString otherCaFile() const { return m_dir + QStringLiteral("/other-ca.pem"); }

    // PEM texts of the server's certificate and private key.
    std::string serverCertificate() const { return m_serverCertificate; }
    std::string serverKey() const { return m_serverKey; }

private:
    TestCertificates();

    QString m_dir;
    std::string m_serverCertificate;
    std::string m_serverKey;
};

} // namespace testsupport
