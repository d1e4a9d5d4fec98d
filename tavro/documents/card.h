#pragma once

#include "client.h"

#include <QSharedPointer>
#include <QString>

// A loyalty card: its number and its client (null when the card has none).
// Plain data.
class Card
{
public:
    QString getNumber() const { return m_number; }
    void setNumber(const QString &number) { m_number = number; }
    QSharedPointer<Client> getClient() const { return m_client; }
    void setClient(const QSharedPointer<Client> &client) { m_client = client; }

private:
    QString m_number;
    QSharedPointer<Client> m_client;
};
