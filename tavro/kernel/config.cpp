/*
 * Loads INI files into one flat hash of "Section:key" values, keeps values set in code in a second
 * hash, and answers typed reads from both. reload() refills the file hash through readFile() from
 * the root and the extra folders. setValue() entries survive reloads and win in every read. The
 * extra folders live in one process-wide list shared by all Config objects, so a folder is read
 * only by Config objects constructed or reloaded after it was added.
 */
#include "config.h"

#include "hostpaths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace {

// A function-local static exists from its first use whatever the order of static initialization,
// and every Config shares it.
QStringList &extraPaths()
{
    static QStringList paths;
    return paths;
}

// QSettings reads the bytes of INI key names as Latin-1; the host's files
// are UTF-8, Russian key names included.
QString utf8KeyName(const QString &name)
{
    // A character above 0xff cannot have come from a single Latin-1 byte, so the name was not
    // misread.
    for (const QChar c : name) {
        if (c.unicode() > 0xff)
            return name; // written with %U escapes: already right
    }
    // Each Latin-1 character holds one byte of the UTF-8 text, so toLatin1() gets the bytes back
    // and fromUtf8() decodes them; a two-byte Cyrillic letter read as two characters becomes one
    // again.
    return QString::fromUtf8(name.toLatin1());
}

QString groupOf(const QString &key)
{
    // Only the first colon splits, so "A:b:c" is in group "A"; a key without a colon gives an
    // empty group.
    const int colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : key.left(colon);
}

} // namespace

Config::Config(QObject *parent)
    : QObject(parent)
{
    // The files are read at once, so a new Config can be used without calling reload().
    reload();
}

QString Config::configRoot()
{
    return HostPaths::resolve(QString::fromLatin1(HostPaths::kConfigRoot));
}

void Config::addAdditionalPath(const QDir &dir)
{
    // Stored already resolved, so TAVRO_ROOT is applied when the folder is added; a folder added
    // twice is read twice.
    extraPaths().append(HostPaths::resolve(dir.path()));
}

QStringList Config::additionalPaths()
{
    return extraPaths();
}

void Config::clearAdditionalPaths()
{
    extraPaths().clear();
}

void Config::reload()
{
    // Only file values are dropped; setValue() entries stay in m_set.
    m_fromFiles.clear();
    const QString root = configRoot();
    readFile(root + QStringLiteral("/pintel.ini"));
    // Folders go in this order, and a later insert() replaces an earlier value, which gives the
    // override order: base file, then pintel.ini.d, then each extra folder as added. A missing
    // folder yields no entries.
    QStringList folders{root + QStringLiteral("/pintel.ini.d")};
    folders += extraPaths();
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
            readFile(dir.filePath(name));
    }
}

void Config::readFile(const QString &path)
{
    // A missing path or a directory is skipped without error.
    if (!QFileInfo(path).isFile())
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    for (const QString &rawKey : ini.allKeys()) {
        const QString k = utf8KeyName(rawKey);
        // QSettings names a key "Group/key"; keys outside a group belong to
        // [General].
        const int slash = k.indexOf(QLatin1Char('/'));
        // "[Shop] name=x" arrives as "Shop/name" and becomes "Shop:name"; a top-level "name=x"
        // becomes "General:name".
        const QString key = slash < 0 ? QStringLiteral("General:") + k
                                      : k.left(slash) + QLatin1Char(':') + k.mid(slash + 1);
        // The value is read under the raw key, the name QSettings knows it by, not under the
        // re-decoded one.
        m_fromFiles.insert(key, ini.value(rawKey));
    }
}

QVariant Config::value(const QString &key) const
{
    // m_set is checked first, so a value set in code wins over the files.
    const auto set = m_set.constFind(key);
    if (set != m_set.constEnd())
        return *set;
    return m_fromFiles.value(key);
}

bool Config::contains(const QString &key) const
{
    return m_set.contains(key) || m_fromFiles.contains(key);
}

QString Config::getString(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return defaultValue;
    // QSettings splits a value with commas into a list.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

int Config::getInt(const QString &key, int defaultValue) const
{
    bool ok = false;
    // This goes through getString, so a list value is joined first and then fails to parse: " 42 "
    // gives 42, while "4x" or a missing key gives the default.
    const int v = getString(key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

double Config::getDouble(const QString &key, double defaultValue) const
{
    bool ok = false;
    const double v = getString(key).trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}

bool Config::getBool(const QString &key, bool defaultValue) const
{
    if (!contains(key))
        return defaultValue;
    // Case is ignored after trimming, so " ON " is true; any other word, the empty text included,
    // gives the default.
    const QString v = getString(key).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no") || v == QLatin1String("off"))
        return false;
    return defaultValue;
}

QStringList Config::getStringList(const QString &key, const QStringList &defaultValue) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return defaultValue;
    // A single value is split on commas here and empty items are dropped: "a, ,b" gives ["a","b"],
    // and an empty value gives an empty list, not the default.
    QStringList items = v.type() == QVariant::StringList ? v.toStringList()
                                                         : v.toString().split(QLatin1Char(','));
    QStringList result;
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

QStringList Config::getChildKeys(const QString &group) const
{
    // A QSet merges names found in both hashes, so each name is listed once.
    QSet<QString> keys;
    const QString prefix = group + QLatin1Char(':');
    for (const auto *source : {&m_fromFiles, &m_set}) {
        for (auto it = source->cbegin(); it != source->cend(); ++it) {
            if (it.key().startsWith(prefix))
                keys.insert(it.key().mid(prefix.size()));
        }
    }
    QStringList sorted(keys.cbegin(), keys.cend());
    sorted.sort();
    return sorted;
}

QStringList Config::getGroups(const QString &pattern) const
{
    // anchoredPattern makes the expression match the whole group name: "Pay.*" matches "Payment"
    // but not "XPay".
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QSet<QString> groups;
    for (const auto *source : {&m_fromFiles, &m_set}) {
        for (auto it = source->cbegin(); it != source->cend(); ++it) {
            const QString group = groupOf(it.key());
            // An invalid pattern matches nothing and gives an empty list; keys without a colon add
            // the empty group name, which only a pattern matching empty text accepts.
            if (re.isValid() && re.match(group).hasMatch())
                groups.insert(group);
        }
    }
    QStringList sorted(groups.cbegin(), groups.cend());
    sorted.sort();
    return sorted;
}

void Config::setValue(const QString &key, const QVariant &value)
{
    // This replaces an earlier set value; the file value under the key stays and comes back after
    // clearValues().
    m_set.insert(key, value);
}

void Config::clearValues()
{
    m_set.clear();
}
