/*
 * Keeps an in-memory map from storage key to sorted viewed paths, loaded once in the constructor
 * and written back whole on each setViewed. isViewed reads only the map, so later writes to the
 * stored key by others are not seen.
 */
#include "Services/PRViewedStore.h"

#include <algorithm>

#include <QSet>
#include <QVariantMap>

#include "Platform/UserDefaults.h"

namespace corvane {

PRViewedStore &PRViewedStore::shared()
{
    // Created on the first call, bound to the standard defaults, and never deleted.
    static PRViewedStore *store = new PRViewedStore(UserDefaults::standard());
    return *store;
}

PRViewedStore::PRViewedStore(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    const QVariantMap stored = m_defaults.map(storageKey).value_or(QVariantMap());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            continue;
        QStringList paths;
        bool texts = true;
        for (const QVariant &path : it.value().toList()) {
            // One non-text element rejects the whole entry, although the loop still runs to its
            // end.
            texts = texts && path.typeId() == QMetaType::QString;
            paths.append(path.toString());
        }
        if (texts)
            m_byPR.insert(it.key(), paths);
    }
}

bool PRViewedStore::isViewed(const QString &path, const PRViewedKey &key) const
{
    return m_byPR.value(key.storageKey()).contains(path);
}

void PRViewedStore::setViewed(bool viewed, const QString &path, const PRViewedKey &key)
{
    const QString current = key.storageKey();
    const QString scope = key.prScope();
    // With key "r|12|b", the entry "r|12|a" is removed but "r|123|a" stays, because the scope
    // "r|12|" ends in the separator.
    for (const QString &stored : m_byPR.keys()) {
        if (stored.startsWith(scope) && stored != current)
            m_byPR.remove(stored);
    }
    const QStringList existing = m_byPR.value(current);
    QSet<QString> paths(existing.cbegin(), existing.cend());
    if (viewed)
        paths.insert(path);
    else
        paths.remove(path);
    // Sorted so the stored list has one order whatever the set's hash order.
    QStringList sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    // An emptied set stays as an empty list rather than being removed.
    m_byPR.insert(current, sorted);

    QVariantMap stored;
    for (auto it = m_byPR.cbegin(); it != m_byPR.cend(); ++it)
        stored.insert(it.key(), QVariant(it.value()).toList());
    m_defaults.setValue(storageKey, stored);
    Q_EMIT changed();
}

} // namespace corvane
