#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Prints the core's text templates; made through MockFactory<TextPrinter>.
class TextPrinter
{
public:
    virtual ~TextPrinter() = default;

    // Prints the template `name` with `texts` and `arguments` on `printer`
    // (-1: the default one); true when it was printed. The stand-in has no
    // printer and reports success.
    virtual bool printTemplate(const QString &name, const QStringList &texts, const QVariantMap &arguments,
                               int printer, int copies)
    {
        Q_UNUSED(name);
        Q_UNUSED(texts);
        Q_UNUSED(arguments);
        Q_UNUSED(printer);
        Q_UNUSED(copies);
        return true;
    }
};
