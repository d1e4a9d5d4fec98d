/*
 * Keeps one process-wide table of translations and the interface language, guarded by a mutex, and
 * renders Tr values against it. A Tr carries its id, its default text and its arguments; render()
 * picks the text, then fills the arguments in order, each rendered the same way.
 */
#include "tr.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace tr {

namespace {

struct Translations
{
    QMutex mutex;
    QString language = QStringLiteral("ru");
    QHash<QString, QHash<QString, QString>> texts; // language -> id -> text
};

Translations &translations()
{
    static Translations t;
    return t;
}

// Registers both types with Qt's meta-type system during static initialization, so they can travel
// in QVariant and in queued signals.
const int kTrMetaTypes = (qRegisterMetaType<Tr>("tr::Tr"), qRegisterMetaType<TrList>("tr::TrList"));

} // namespace

Tr::Tr(const QString &id, const QString &text)
    : m_id(id)
    , m_text(text)
    , m_isNull(false)
{
    Q_UNUSED(kTrMetaTypes);
}

Tr Tr::arg(const QString &value) const
{
    // The id "undefined" keeps ui() from looking the plain value up as a translation.
    return arg(Tr(QStringLiteral("undefined"), value));
}

Tr Tr::arg(const Tr &value) const
{
    Tr copy = *this;
    copy.m_args.append(value);
    return copy;
}

QString Tr::render(bool ui) const
{
    if (m_isNull)
        return QString();
    QString text = m_text;
    // The lock lives only inside this block: the arguments below call render() again, and holding
    // the non-recursive mutex then would deadlock.
    if (ui && m_id != QLatin1String("undefined")) {
        Translations &t = translations();
        QMutexLocker lock(&t.mutex);
        const auto language = t.texts.constFind(t.language);
        if (language != t.texts.constEnd()) {
            const auto found = language->constFind(m_id);
            if (found != language->constEnd())
                text = *found;
        }
    }
    // Each argument fills the lowest remaining %n marker: with "%1 of %2" and the arguments 3 and
    // 5, the first pass gives "3 of %2", the second "3 of 5".
    for (const Tr &a : m_args)
        text = text.arg(a.render(ui));
    return text;
}

QString Tr::ru() const { return render(false); }
QString Tr::ui() const { return render(true); }

void Tr::setUiLanguage(const QString &language)
{
    Translations &t = translations();
    QMutexLocker lock(&t.mutex);
    t.language = language;
}

QString Tr::uiLanguage()
{
    Translations &t = translations();
    QMutexLocker lock(&t.mutex);
    return t.language;
}

void Tr::addTranslation(const QString &language, const QString &id, const QString &text)
{
    Translations &t = translations();
    QMutexLocker lock(&t.mutex);
    t.texts[language][id] = text;
}

void Tr::clearTranslations()
{
    Translations &t = translations();
    QMutexLocker lock(&t.mutex);
    t.texts.clear();
    // Clearing also returns the interface language to "ru".
    t.language = QStringLiteral("ru");
}

bool Tr::operator==(const Tr &other) const
{
    return m_isNull == other.m_isNull && m_id == other.m_id && m_text == other.m_text
        && m_args == other.m_args;
}

QString TrList::joinUi(const QString &separator) const
{
    QStringList parts;
    for (const Tr &t : *this)
        parts << t.ui();
    return parts.join(separator);
}

QString TrList::joinRu(const QString &separator) const
{
    QStringList parts;
    for (const Tr &t : *this)
        parts << t.ru();
    return parts.join(separator);
}

} // namespace tr
