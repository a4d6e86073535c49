/*
 * Turns the default agent's registry of installed plug-ins into a list sorted by name. loadAll
 * reads the file through StateFile and passes the bytes to parse, which alone decides which
 * entries are kept and how each key splits into a name and a marketplace.
 */
#include "Models/InstalledPlugin.h"

#include <algorithm>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/StateFile.h"

namespace corvane {

QString InstalledPlugin::registryPath()
{
    return QDir::homePath() + QStringLiteral("/.claude/plugins/installed_plugins.json");
}

QList<InstalledPlugin> InstalledPlugin::loadAll()
{
    const StateFile::ReadResult read = StateFile::read(registryPath());
    // Any status other than Ok, such as a missing or unreadable file, yields an empty list instead
    // of an error.
    return read.status == StateFile::ReadStatus::Ok ? parse(read.data) : QList<InstalledPlugin>();
}

QList<InstalledPlugin> InstalledPlugin::parse(const QByteArray &registry)
{
    const QJsonDocument document = QJsonDocument::fromJson(registry);
    const QJsonValue plugins = document.object().value(QStringLiteral("plugins"));
    // Text that is not JSON gives a null document whose object() is empty, so plugins is undefined
    // and the list comes back empty.
    if (!document.isObject() || !plugins.isObject())
        return {};
    QList<InstalledPlugin> list;
    const QJsonObject entries = plugins.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonArray records = it->toArray();
        // An entry counts only when its value is a non-empty array of objects; only the first
        // record supplies the version, scope and path.
        if (!it->isArray() || records.isEmpty()
            || !std::all_of(records.begin(), records.end(), [](const QJsonValue &v) { return v.isObject(); }))
            continue;
        const QJsonObject record = records.first().toObject();
        InstalledPlugin plugin;
        plugin.id = it.key();
        const QString key = it.key();
        // Leading "@" signs are skipped. The name runs to the next "@" and the marketplace is the
        // rest: "@@x@m" gives "x" and "m", "a@b@c" gives "a" and "b@c", "x" has no marketplace,
        // and "@@" is kept whole as the name.
        qsizetype start = 0;
        while (start < key.size() && key[start] == u'@')
            ++start;
        if (start == key.size()) {
            plugin.name = key;
        } else {
            const qsizetype at = key.indexOf(u'@', start);
            plugin.name = key.mid(start, at < 0 ? -1 : at - start);
            plugin.marketplace = at < 0 ? QString() : key.mid(at + 1);
        }
        plugin.version = record.value(QStringLiteral("version")).toString();
        plugin.scope = record.value(QStringLiteral("scope")).toString();
        plugin.installPath = record.value(QStringLiteral("installPath")).toString();
        list << plugin;
    }
    // The stable sort keeps names that differ only in case in the order the loop met them.
    std::stable_sort(list.begin(), list.end(), [](const InstalledPlugin &a, const InstalledPlugin &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return list;
}

} // namespace corvane
