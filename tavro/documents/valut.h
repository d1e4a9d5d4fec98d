#pragma once

#include <QString>

/*
 * A currency (tender) of the checkout, a plain value. Type 1 is cash; a
 * processing currency is paid through a payment processor (card terminal,
 * payment system).
 */
class Valut
{
public:
    Valut() = default;
    Valut(int code, int type, bool processing = false, const QString &name = QString())
        : m_code(code), m_type(type), m_processing(processing), m_name(name) {}

    int getCode() const { return m_code; }
    int getType() const { return m_type; }
    bool isProcessing() const { return m_processing; }
    QString getName() const { return m_name; }

private:
    int m_code = 0;
    int m_type = 0;
    bool m_processing = false;
    QString m_name;
};
