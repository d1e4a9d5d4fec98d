#pragma once

#include <QDir>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

/*
 * The host's configuration. Keys are "Section:key": the INI key `key` of the
 * group [Section]. It reads the tree "/bellmora/cash/conf": "pintel.ini",
 * then every "*.ini" of "pintel.ini.d/" and of each folder added with
 * addAdditionalPath(), in that order and sorted by name within a folder; a
 * later file overrides an earlier one. Values set with setValue() override
 * every file. Every read takes the default to return when the key is
 * missing or does not convert.
 */
class Config : public QObject
{
    Q_OBJECT
public:
    explicit Config(QObject *parent = nullptr);

    static void addAdditionalPath(const QDir &dir);
    static QStringList additionalPaths();
    static void clearAdditionalPaths();

    // Reads the files again (the values set by setValue() stay).
    void reload();

    QString getString(const QString &key, const QString &defaultValue = QString()) const;
    int getInt(const QString &key, int defaultValue = 0) const;
    double getDouble(const QString &key, double defaultValue = 0) const;
    bool getBool(const QString &key, bool defaultValue = false) const;
    QStringList getStringList(const QString &key, const QStringList &defaultValue = QStringList()) const;
    bool contains(const QString &key) const;

    // The key names of a group, sorted.
    QStringList getChildKeys(const QString &group) const;
    // The names of the groups that match a regular expression as a whole, sorted.
    QStringList getGroups(const QString &pattern) const;

    void setValue(const QString &key, const QVariant &value);
    void clearValues();

    // The folder that every read starts from ("/bellmora/cash/conf", moved).
    static QString configRoot();

private:
    QVariant value(const QString &key) const;
    void readFile(const QString &path);

    QHash<QString, QVariant> m_fromFiles;
    QHash<QString, QVariant> m_set;
};
