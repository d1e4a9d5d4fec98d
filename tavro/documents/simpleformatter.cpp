/*
 * Fills a mask in one pass over its characters: literal text and doubled braces are copied, and
 * each placeholder's value is looked up first in the value maps, then in the objects' Qt
 * properties, and rendered by its format. Every problem throws BasicException naming the mask and
 * the reason, so no part-filled text is returned.
 */
#include "simpleformatter.h"

#include "basicexception.h"

#include <QDateTime>
#include <QMetaObject>
#include <QRegularExpression>

namespace {

// Declared noreturn, so callers may use it to end a branch without a return value.
[[noreturn]] void maskError(const QString &mask, const QString &why)
{
    throw BasicException(tr::Tr(QStringLiteral("maskError"), QStringLiteral("Ошибка в маске \"%1\": %2")).arg(mask).arg(why));
}

QVariant lookUp(const QString &source, const QString &field, const QList<QObject *> &objects,
                const QMap<QString, QMap<QString, QVariant>> &values, bool *found)
{
    *found = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The value maps match the source without regard to case and win over the objects; a map
        // of the source that lacks the field is passed over.
        if (it.key().compare(source, Qt::CaseInsensitive) == 0 && it->contains(field))
            return it->value(field);
    }
    for (QObject *object : objects) {
        if (!object)
            continue;
        // The class and each base are tried, so an object answers to any of their names; an
        // invalid property value lets the search go on.
        for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
            if (QString::fromLatin1(meta->className()).compare(source, Qt::CaseInsensitive) != 0)
                continue;
            const QVariant value = object->property(field.toLatin1().constData());
            if (value.isValid())
                return value;
        }
    }
    *found = false;
    return QVariant();
}

// The mask comes from outside: a width or a number of decimals beyond this
// is refused rather than built (a width of 050000000 would make 50 million
// characters).
const int kLongestFormat = 64;

// A width or number of decimals of a format; refused beyond kLongestFormat.
int formatLength(const QString &digits, const QString &format, const QString &mask)
{
    bool ok = false;
    // The digits come from the format's pattern, so the conversion fails only when the number
    // overflows an int.
    const int length = digits.toInt(&ok);
    if (!ok || length > kLongestFormat)
        maskError(mask, QStringLiteral("формат \"%1\" длиннее %2 знаков").arg(format).arg(kLongestFormat));
    return length;
}

QString render(const QVariant &value, const QString &format, const QString &mask)
{
    // A date-time takes the format as a QDateTime format, or ISO 8601 when there is none.
    if (value.userType() == QMetaType::QDateTime)
        return format.isEmpty() ? value.toDateTime().toString(Qt::ISODate) : value.toDateTime().toString(format);

    // An optional "0" with a width, then an optional "." with decimals; an empty format matches
    // and gives the plain text. "08.2" renders 3.14159 as "00003.14".
    static const QRegularExpression formatSyntax(QStringLiteral("^(?:0(\\d+))?(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch match = formatSyntax.match(format);
    if (!match.hasMatch())
        maskError(mask, QStringLiteral("формат \"%1\"").arg(format));
    const int width = match.captured(1).isEmpty() ? 0 : formatLength(match.captured(1), format, mask);
    QString text;
    if (!match.captured(2).isEmpty()) {
        const int decimals = formatLength(match.captured(2), format, mask);
        bool number = false;
        const double x = value.toDouble(&number);
        if (!number)
            maskError(mask, QStringLiteral("формат \"%1\" не для числа").arg(format));
        // Decimals need a value that converts to a double.
        text = QString::number(x, 'f', decimals);
    } else {
        text = value.toString();
    }
    // Zeros pad on the left up to the width; a longer text is not cut.
    return text.rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString SimpleFormatter::formatText(const QString &mask, const QList<QObject *> &objects, int,
                                    const QMap<QString, QMap<QString, QVariant>> &values) const
{
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // A lone "}" throws; "}}" writes one brace.
        if (c == QLatin1Char('}')) {
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('}')) {
                out += c;
                ++i;
                continue;
            }
            maskError(mask, QStringLiteral("лишняя \"}\""));
        }
        if (c != QLatin1Char('{')) {
            out += c;
            continue;
        }
        if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('{')) {
            out += c;
            ++i;
            continue;
        }
        // The placeholder ends at the first "}" after its "{", so placeholders cannot nest.
        const int end = mask.indexOf(QLatin1Char('}'), i);
        if (end < 0)
            maskError(mask, QStringLiteral("не закрыта \"{\""));
        const QString placeholder = mask.mid(i + 1, end - i - 1);
        const int colon = placeholder.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? placeholder : placeholder.left(colon);
        // The first colon splits name from format, so a format may hold colons, as "hh:mm" does.
        const QString format = colon < 0 ? QString() : placeholder.mid(colon + 1);
        const int dot = name.indexOf(QLatin1Char('.'));
        // The name needs a dot that is neither first nor last; the source runs to the first dot
        // and the field is the rest: "doc.sum.x" is field "sum.x" of "doc".
        if (dot <= 0 || dot == name.size() - 1)
            maskError(mask, QStringLiteral("поле \"%1\"").arg(name));
        bool found = false;
        const QVariant value = lookUp(name.left(dot), name.mid(dot + 1), objects, values, &found);
        if (!found)
            maskError(mask, QStringLiteral("нет поля \"%1\"").arg(name));
        out += render(value, format, mask);
        // The loop's increment then steps past the closing brace.
        i = end;
    }
    return out;
}
