#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

/*
 * Fills a text mask with values, for receipts' barcodes and printed forms.
 * Reached through MockFactory<SimpleFormatter>::creator. The mask's syntax
 * is in the README ("Masks"): "{source.field}" or "{source.field:format}"
 * placeholders, "{{" and "}}" for braces. Throws BasicException for a mask
 * it cannot fill.
 */
class SimpleFormatter
{
public:
    virtual ~SimpleFormatter() = default;

    // objects: read by Qt property, each under the lower-case names of its
    // class and of the classes it derives from ("saledocument",
    // "abstractdocument"); values: maps of fields by source name. mode is
    // the core's and not used by the stand-in.
    virtual QString formatText(const QString &mask, const QList<QObject *> &objects, int mode,
                               const QMap<QString, QMap<QString, QVariant>> &values) const;
};
