#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace testsupport {

class TestFrontEnd;

/*
 * bridge-launcher as a process of its own, on a host tree under a temporary
 * root (TAVRO_ROOT) whose configuration points the bridge at a front-end
 * by host name ("localhost:<port>"), as the default address does.
 * A launcher still running when this object goes is killed.
 */
class LauncherProcess
{
public:
    explicit LauncherProcess(const TestFrontEnd &frontEnd);
    ~LauncherProcess();

    QString root() const { return m_root.path(); }
    // Writes a file of the host tree, named as the host sees it.
    bool writeHostFile(const QString &hostPath, const QByteArray &text) const;
    // Runs `work` with this host tree as the stand-in core's root, as the
    // launcher will see it.
    void withHostRoot(const std::function<void()> &work) const;

    // stderrFile: where the launcher's log goes; read it with log() when empty.
    bool start(const QString &program, const QString &stderrFile = QString());
    bool waitExit(int timeoutMs = 20000);
    QString log();
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_root;
    QProcess m_process;
};

} // namespace testsupport
