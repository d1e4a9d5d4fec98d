#pragma once

#include <QString>

// A catalogue (goods group) that a goods card belongs to, by its code.
class TmcCatalog
{
public:
    TmcCatalog() = default;
    explicit TmcCatalog(const QString &code) : m_code(code) {}

    QString getCode() const { return m_code; }

private:
    QString m_code;
};
