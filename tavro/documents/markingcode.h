#pragma once

#include <QString>

/*
 * A marking code as the scanner reads it: GS1 DataMatrix text, application
 * identifier 01 with the 14-digit GTIN, then 21 with the serial number up
 * to a group separator (0x1D) or the end; further identifiers (the crypto
 * tail 91, 92, ...) follow separators. A leading separator (FNC1) is
 * allowed.
 */
class MarkingCode
{
public:
    // A code that is not a marking code gives an invalid one.
    static MarkingCode parse(const QString &text);
    // The GTIN that the marks of goods with `barcode` carry: the barcode
    // padded with zeros on the left to 14 digits (a longer one unchanged).
    static QString gtinOf(const QString &barcode);

    bool isValid() const { return !m_gtin.isEmpty(); }
    QString gtin() const { return m_gtin; }
    QString serial() const { return m_serial; }
    // The goods barcode the GTIN stands for: an EAN-13 when the GTIN has a
    // leading zero, else the GTIN itself.
    QString barcode() const;

private:
    QString m_gtin;
    QString m_serial;
};
