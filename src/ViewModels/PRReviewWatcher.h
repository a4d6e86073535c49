#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include "Models/GitHubModels.h"

namespace corvane {

class DesktopNotifications;

// Tells the user on the desktop when one of their open pull requests is approved or gets a
// request for changes. Polls every minute; the first poll only learns the decisions. A pull
// request whose reviews could not be read changes nothing. Main thread.
class PRReviewWatcher : public QObject
{
    Q_OBJECT
public:
    static inline const QString reviewNotificationsKey = QStringLiteral("inbox.show.reviewDecision");
    static bool reviewNotificationsEnabled();

    explicit PRReviewWatcher(DesktopNotifications &desktop, QObject *parent = nullptr);

    void start();
    bool isStarted() const { return m_started; }
    void setPollIntervalMs(int milliseconds) { m_intervalMs = milliseconds; }
    void refresh();
    bool isPrimed() const { return m_primed; }

Q_SIGNALS:
    // A poll has ended, its notifications posted.
    void refreshed();

private:
    void notify(const PullRequestInfo &pr, const std::optional<QString> &reviewer);
    void finish();

    DesktopNotifications &m_desktop;
    QHash<QString, PullRequestInfo::ReviewDecision> m_lastDecision;
    bool m_primed = false;
    bool m_started = false;
    int m_intervalMs = 60000;
    QTimer m_timer;
    quint64 m_generation = 0;
};

} // namespace corvane
