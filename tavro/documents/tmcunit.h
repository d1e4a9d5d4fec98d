#pragma once

#include <QString>

// A unit of measure of goods: pieces, or a fractional unit such as the
// kilogram, whose quantities are weighed or measured.
class TmcUnit
{
public:
    TmcUnit() = default;
    TmcUnit(const QString &name, bool fractional) : m_name(name), m_fractional(fractional) {}

    QString getName() const { return m_name; }
    bool isFractional() const { return m_fractional; }

private:
    QString m_name;
    bool m_fractional = false;
};
