#pragma once

#include <QString>

// What an operator presents to log in or to confirm an operation: a
// password, or the text of a scanned card.
class Credentials
{
public:
    Credentials() = default;
    explicit Credentials(const QString &text) : m_text(text) {}

    QString text() const { return m_text; }

private:
    QString m_text;
};
