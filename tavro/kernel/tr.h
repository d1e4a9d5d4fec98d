#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tr {

/*
 * A translatable text: an identifier and its default Russian text, with
 * arguments filled in at rendering time. ru() renders the Russian text,
 * ui() the text in the customer's interface language (the Russian one when
 * no translation is known). The identifier "undefined" marks texts that have
 * no translation: ui() renders their text as it is.
 */
class Tr
{
public:
    Tr() = default;
    Tr(const QString &id, const QString &text);

    QString id() const { return m_id; }
    QString text() const { return m_text; }
    bool isEmpty() const { return m_id.isEmpty() && m_text.isEmpty(); }

    // Fills the next %n marker, as QString::arg does, when rendered.
    Tr arg(const QString &value) const;
    Tr arg(int value) const { return arg(QString::number(value)); }
    Tr arg(const Tr &value) const;

    QString ru() const;
    QString ui() const;

    // The interface language of the customer ("ru" unless set) and the
    // translations that ui() may use.
    static void setUiLanguage(const QString &language);
    static QString uiLanguage();
    static void addTranslation(const QString &language, const QString &id, const QString &text);
    static void clearTranslations();

    bool operator==(const Tr &other) const;
    bool operator!=(const Tr &other) const { return !(*this == other); }

private:
    QString render(bool ui) const;

    QString m_id;
    QString m_text;
    QList<Tr> m_args;
    bool m_isNull = true;
};

class TrList : public QList<Tr>
{
public:
    TrList() = default;
    TrList(std::initializer_list<Tr> list) : QList<Tr>(list) {}

    QString joinUi(const QString &separator = QStringLiteral("\n")) const;
    QString joinRu(const QString &separator = QStringLiteral("\n")) const;
};

} // namespace tr

Q_DECLARE_METATYPE(tr::Tr)
Q_DECLARE_METATYPE(tr::TrList)
