/*
 * Parses scanned GS1 text with one anchored regular expression into a GTIN and a serial, and maps
 * between GTINs and goods barcodes by dropping or adding leading zeros.
 */
#include "markingcode.h"

#include <QRegularExpression>

MarkingCode MarkingCode::parse(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\x{1d}?01([0-9]{14})21([^\\x{1d}]{1,20})(\\x{1d}.*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(text);
    MarkingCode code;
    if (match.hasMatch()) {
        code.m_gtin = match.captured(1);
        code.m_serial = match.captured(2);
    }
    return code;
}

QString MarkingCode::barcode() const
{
    // Only one zero is dropped: "00000012345678" gives "0000012345678".
    return m_gtin.startsWith(QLatin1Char('0')) ? m_gtin.mid(1) : m_gtin;
}

QString MarkingCode::gtinOf(const QString &barcode)
{
    return barcode.rightJustified(14, QLatin1Char('0'));
}
