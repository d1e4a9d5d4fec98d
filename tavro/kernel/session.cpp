/*
 * Creates the session with a new default document and a task progress reporter that is a Qt child.
 */
#include "session.h"

Session::Session(QObject *parent)
    : QObject(parent)
    , m_document(new AbstractDocument)
    , m_taskProgress(new TaskProgress(this))
{
}
