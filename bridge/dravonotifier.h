#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>

/*
 * The feed of the core's standing warnings (fiscal data operator, fiscal
 * storage, sending queue, errors): the texts currently shown, announced
 * whenever the list changes. Owned by the bridge as a Qt child; main thread.
 */
class DravoNotifier : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        bool visible = false;
        QString text;
    };

    explicit DravoNotifier(QObject *parent = nullptr);

    QStringList messages() const { return m_messages; }

    // Announces the current list at once, changed or not.
    void send();

Q_SIGNALS:
    void messagesChanged(const QStringList &messages);

private:
    void onVisible(bool visible);
    void onTextChanged(const QString &text);
    void update();

    QStringList m_messages;
    QMap<QObject *, Message> m_entries; // by sender; never removed
};
