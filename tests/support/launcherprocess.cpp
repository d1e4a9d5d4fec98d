/*
 * Runs bridge-launcher as a child process over its own temporary host tree. The constructor writes
 * the bridge's configuration, which names the front-end by host address and the test CA file.
 * start() launches the program with TAVRO_ROOT set to that tree. waitExit() and log() observe the
 * run. The destructor kills a launcher that is still running.
 */
#include "launcherprocess.h"

#include "testcertificates.h"
#include "testfrontend.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

LauncherProcess::LauncherProcess(const TestFrontEnd &frontEnd)
{
    writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/dravo-mirel/dravomirel.ini"),
                  QStringLiteral("[DravoMirel]\naddress=%1\nrootCertificate=%2\n")
                      .arg(frontEnd.hostAddress(), TestCertificates::instance().caFile())
                      .toUtf8());
}

LauncherProcess::~LauncherProcess()
{
    // Killing and then waiting ensures the child has ended before m_process is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool LauncherProcess::writeHostFile(const QString &hostPath, const QByteArray &text) const
{
    const QString path = m_root.path() + hostPath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Returns true only when the file opened and every byte was written; a short write gives
    // false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

void LauncherProcess::withHostRoot(const std::function<void()> &work) const
{
    const bool had = qEnvironmentVariableIsSet("TAVRO_ROOT");
    const QByteArray previous = qgetenv("TAVRO_ROOT");
    qputenv("TAVRO_ROOT", m_root.path().toUtf8());
    work();
    if (had)
        qputenv("TAVRO_ROOT", previous);
    else
        qunsetenv("TAVRO_ROOT");
}

bool LauncherProcess::start(const QString &program, const QString &stderrFile)
{
    // The variables are set only in the child's copy of the environment, so the test process's own
    // TAVRO_ROOT is left unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRO_ROOT"), m_root.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is discarded. Standard error goes to stderrFile when one is given; otherwise
    // it stays in QProcess's buffer for log().
    m_process.setStandardOutputFile(QProcess::nullDevice());
    if (!stderrFile.isEmpty())
        m_process.setStandardErrorFile(stderrFile);
    m_process.start(program, QStringList());
    return m_process.waitForStarted();
}

bool LauncherProcess::waitExit(int timeoutMs)
{
    // The condition is the process no longer running. The result is what waitUntil reports for it
    // within timeoutMs.
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString LauncherProcess::log()
{
    // readAllStandardError() drains the buffer, so each call returns only what arrived since the
    // previous call. It is empty when stderr goes to a file.
    return QString::fromUtf8(m_process.readAllStandardError());
}

} // namespace testsupport
