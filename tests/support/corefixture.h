#pragma once

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

/*
 * A fresh stand-in core for one test: every service the tests reach is
 * dropped on entry and on exit, the action queue is wired to the context
 * manager as the launcher wires it, and the host tree is moved under a
 * temporary folder (TAVRO_ROOT) that the test may fill.
 */
class CoreSandbox
{
public:
    CoreSandbox();
    ~CoreSandbox();

    // The temporary folder that stands for "/".
    QString root() const { return m_root.path(); }
    // Writes `text` to the host path `hostPath` (e.g. "/bellmora/cash/conf/pintel.ini")
    // under the moved root, creating folders.
    void writeHostFile(const QString &hostPath, const QByteArray &text) const;

    static void resetCore();

private:
    QTemporaryDir m_root;
    QByteArray m_previousRoot;
    bool m_hadRoot;
};

} // namespace testsupport
