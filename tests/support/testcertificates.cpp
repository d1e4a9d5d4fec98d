/*
 * Builds, once per process, a throw-away certificate authority, an unrelated second authority and
 * a server certificate signed by the first. It does so by running the openssl command-line tool in
 * a temporary folder. It then keeps the server's PEM certificate and key in memory. Any failed
 * openssl run or file access ends the process through qFatal.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

namespace {

void openssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Merged channels put openssl's error text into readAll, so the fatal message shows why it
    // failed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Gives openssl up to 60 seconds; a timeout, a crash or a nonzero exit code is fatal.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAll().constData());
}

std::string readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll().toStdString();
}

void makeAuthority(const QString &dir, const QString &name, const QString &commonName)
{
    // Makes a self-signed P-256 authority with an unencrypted key (-nodes), valid for two days,
    // and writes name.key and name.pem into dir.
    openssl(dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                  QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                  name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                  QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

} // namespace

const TestCertificates &TestCertificates::instance()
{
    // A function-local static is built once, thread-safely, on the first call; every later call
    // returns the same files.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // Static so the folder and its files last until the process ends; a local QTemporaryDir would
    // remove them when the constructor returns.
    static QTemporaryDir folder;
    m_dir = folder.path();

    makeAuthority(m_dir, QStringLiteral("ca"), QStringLiteral("Test front-end authority"));
    makeAuthority(m_dir, QStringLiteral("other-ca"), QStringLiteral("Unrelated authority"));

    QFile extensions(m_dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(extensions.fileName()));
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();

    // First a new key and signing request for CN=localhost, then the authority signs that request
    // with the extensions above; -CAcreateserial writes the serial file it needs.
    openssl(m_dir, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    openssl(m_dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    QStringLiteral("server.ext")});

    m_serverCertificate = readAll(m_dir + QStringLiteral("/server.pem"));
    m_serverKey = readAll(m_dir + QStringLiteral("/server.key"));
}

} // namespace testsupport
