/*
 * Merges the notifications of the OfdNotifier, FnNotifier, DBQueueNotifier and ErrorNotifier
 * singletons into one list of texts. Each source's last visibility and text are kept in m_entries,
 * keyed by the sending object. Any change rebuilds the list of visible, non-empty texts, and
 * messagesChanged is emitted only when that list differs. send() emits the current list again even
 * when it is unchanged.
 */
#include "dravonotifier.h"

#include <dbqueuenotifier.h>
#include <errornotifier.h>
#include <fnnotifier.h>
#include <ofdnotifier.h>
#include <singleton.h>

DravoNotifier::DravoNotifier(QObject *parent)
    : QObject(parent)
{
    OfdNotifier *ofd = Singleton<OfdNotifier>::getInstance();
    connect(ofd, &OfdNotifier::setVisibleOfdNotification, this, &DravoNotifier::onVisible);
    connect(ofd, &OfdNotifier::updateNotification, this, &DravoNotifier::onTextChanged);
    FnNotifier *fn = Singleton<FnNotifier>::getInstance();
    connect(fn, &FnNotifier::setVisible, this, &DravoNotifier::onVisible);
    connect(fn, &FnNotifier::updateNotification, this, &DravoNotifier::onTextChanged);
    DBQueueNotifier *queue = Singleton<DBQueueNotifier>::getInstance();
    connect(queue, &DBQueueNotifier::setVisible, this, &DravoNotifier::onVisible);
    connect(queue, &DBQueueNotifier::updateNotification, this, &DravoNotifier::onTextChanged);
    ErrorNotifier *errors = Singleton<ErrorNotifier>::getInstance();
    connect(errors, &ErrorNotifier::setVisibleErrorNotification, this, &DravoNotifier::onVisible);
    connect(errors, &ErrorNotifier::updateErrorNotification, this, &DravoNotifier::onTextChanged);
}

void DravoNotifier::onVisible(bool visible)
{
    // sender() is the key, so each notifier owns one entry, created on its first signal, and
    // visibility and text are updated independently.
    m_entries[sender()].visible = visible;
    update();
}

void DravoNotifier::onTextChanged(const QString &text)
{
    m_entries[sender()].text = text;
    update();
}

void DravoNotifier::update()
{
    QStringList shown;
    for (const Message &m : qAsConst(m_entries)) {
        // A text appears only when its source is visible and the text is non-empty.
        if (m.visible && !m.text.isEmpty())
            shown.append(m.text);
    }
    // No signal when the list is unchanged, for example when the text of a hidden source changes.
    if (shown == m_messages)
        return;
    m_messages = shown;
    Q_EMIT messagesChanged(m_messages);
}

void DravoNotifier::send()
{
    Q_EMIT messagesChanged(m_messages);
}
