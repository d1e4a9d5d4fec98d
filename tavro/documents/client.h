#pragma once

#include <QSet>
#include <QString>

// Options of a loyalty client, by number; their meaning is the core's.
enum ClientOptions : int {};

// The loyalty client that a card belongs to. Plain data.
class Client
{
public:
    QString getEmail() const { return m_email; }
    void setEmail(const QString &email) { m_email = email; }
    bool isSetOption(ClientOptions option) const { return m_options.contains(int(option)); }
    void setOption(ClientOptions option, bool on)
    {
        if (on)
            m_options.insert(int(option));
        else
            m_options.remove(int(option));
    }

private:
    QString m_email;
    QSet<int> m_options;
};
