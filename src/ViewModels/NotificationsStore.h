#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include "Models/GitHubModels.h"

namespace corvane {

class DesktopNotifications;

// The user's hosted-Git notification threads for the toolbar inbox: polled every minute,
// newest first, filtered by the reasons the user keeps on; threads that were not there at the
// previous poll are announced on the desktop (one summary when more than three arrive).
// A failed read keeps the list and the known threads, so the next poll announces nothing old.
// Main thread.
class NotificationsStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString reasonKeyPrefix = QStringLiteral("inbox.show.");
    static inline const QString notifyOnNewKey = QStringLiteral("inbox.notifyOnNew");

    // "inbox.show." followed by the reason's raw value.
    static QString reasonKey(GitHubNotificationReason reason);
    // Whether the toolbar inbox shows notifications of the reason; always for other.
    static bool isReasonEnabled(GitHubNotificationReason reason);
    // Whether newly arrived notifications also post a desktop notification.
    static bool notifyOnNewEnabled();

    explicit NotificationsStore(DesktopNotifications &desktop, QObject *parent = nullptr);

    QList<GitHubNotification> allItems() const { return m_allItems; }
    // allItems without the reasons switched off.
    QList<GitHubNotification> items() const;
    int unreadCount() const;
    bool isAuthed() const { return m_isAuthed; }
    bool isPrimed() const { return m_primed; }

    // Polls at once, then every interval (60 s); a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }
    void setPollIntervalMs(int milliseconds) { m_intervalMs = milliseconds; }
    // One poll now; only the newest poll's answer counts.
    void refresh();
    void markRead(const GitHubNotification &notification);
    void markAllRead();

Q_SIGNALS:
    void itemsChanged();
    void isAuthedChanged();
    // A poll has been applied (whether or not anything changed).
    void refreshed();

private:
    void apply(QList<GitHubNotification> fetched, quint64 localChangesAtStart);
    void notifyNew(const QList<GitHubNotification> &threads);
    void setAuthed(bool authed);
    void setAllItems(const QList<GitHubNotification> &items);

    DesktopNotifications &m_desktop;
    QList<GitHubNotification> m_allItems;
    bool m_isAuthed = false;
    QSet<QString> m_knownIDs;
    bool m_primed = false;
    bool m_started = false;
    int m_intervalMs = 60000;
    QTimer m_timer;
    quint64 m_generation = 0;
    // Marks made here that a poll started earlier cannot know of: a thread's id with the count
    // of local changes at its mark, and the count at the last "mark all read".
    quint64 m_localChanges = 0;
    QHash<QString, quint64> m_readHere;
    quint64 m_allReadAt = 0;
};

} // namespace corvane
