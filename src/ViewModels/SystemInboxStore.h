#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "Models/ReleaseNotes.h"

namespace corvane {

class UserDefaults;

// The application's release notes as inbox announcements, one per release, unread until the
// user marks it read. The versions seen are kept under "seenReleaseNoteVersions"; a first run
// counts every version it ships with as seen, so only later releases show up unread.
// Main thread.
class SystemInboxStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString seenKey = QStringLiteral("seenReleaseNoteVersions");

    struct Announcement
    {
        QString id; // the release's version
        QString title;
        QString subtitle;
        bool operator==(const Announcement &) const = default;
    };

    explicit SystemInboxStore(UserDefaults &defaults, const QList<ReleaseNote> &notes = ReleaseNotes::all(),
                              QObject *parent = nullptr);

    // Every release's announcement, read or not, in the notes' order; fixed for the run.
    const QList<Announcement> &announcements() const { return m_announcements; }
    const QSet<QString> &seen() const { return m_seen; }
    int unreadCount() const;
    bool isUnread(const Announcement &announcement) const { return !m_seen.contains(announcement.id); }
    void markRead(const Announcement &announcement);
    void markAllRead();

Q_SIGNALS:
    void seenChanged();

private:
    void persist();

    UserDefaults &m_defaults;
    QSet<QString> m_seen;
    QList<Announcement> m_announcements;
};

} // namespace corvane
