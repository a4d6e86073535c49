/*
 * Turns the shipped release notes into inbox announcements and tracks which versions the user has
 * seen. The seen set is saved to user defaults after each change. The constructor reads the saved
 * set; on a first run it instead seeds the set with every shipped version, so nothing shows as
 * unread.
 */
#include "ViewModels/SystemInboxStore.h"

#include <algorithm>

#include "Platform/UserDefaults.h"

namespace corvane {

namespace {

// Only an array of texts counts; any other stored value is taken as absent.
std::optional<QSet<QString>> storedVersions(const UserDefaults &defaults)
{
    const std::optional<QVariantList> list = defaults.list(SystemInboxStore::seenKey);
    // The key is missing.
    if (!list)
        return std::nullopt;
    QSet<QString> versions;
    for (const QVariant &item : *list) {
        // A single non-text item voids the whole list, as if it were absent.
        if (item.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        versions.insert(item.toString());
    }
    return versions;
}

} // namespace

SystemInboxStore::SystemInboxStore(UserDefaults &defaults, const QList<ReleaseNote> &notes, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    if (const auto stored = storedVersions(m_defaults)) {
        m_seen = *stored;
    } else {
        for (const ReleaseNote &note : notes)
            m_seen.insert(note.version);
        persist();
    }
    for (const ReleaseNote &note : notes)
        m_announcements.append({note.version, QStringLiteral("Corvane Hub ") + note.version,
                                QStringLiteral("What's new \u00b7 ") + note.date});
}

int SystemInboxStore::unreadCount() const
{
    // This counts announcements whose version is not in the seen set; seen versions without an
    // announcement do not count.
    return int(std::ranges::count_if(m_announcements, [this](const Announcement &a) { return isUnread(a); }));
}

void SystemInboxStore::markRead(const Announcement &announcement)
{
    if (m_seen.contains(announcement.id))
        return;
    m_seen.insert(announcement.id);
    persist();
    Q_EMIT seenChanged();
}

void SystemInboxStore::markAllRead()
{
    const qsizetype before = m_seen.size();
    for (const Announcement &announcement : std::as_const(m_announcements))
        m_seen.insert(announcement.id);
    persist();
    // The set is saved even when nothing was added; the signal fires only when the set grew.
    if (m_seen.size() != before)
        Q_EMIT seenChanged();
}

void SystemInboxStore::persist()
{
    QStringList versions(m_seen.cbegin(), m_seen.cend());
    // Sorted only so that the file does not churn between runs.
    versions.sort();
    m_defaults.setValue(seenKey, versions);
}

} // namespace corvane
