#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

class QTimer;

namespace corvane {

// One entry of the update feed.
struct UpdateItem
{
    QString version;
    QString notes; // plain text
    QUrl downloadPage;
    bool operator==(const UpdateItem &) const = default;
};

// The update feed: an appcast-style RSS document whose items carry a version, notes and a
// download page. Pure.
namespace UpdateFeed {
// The items, or the reason the feed is not one.
std::optional<QList<UpdateItem>> parse(const QByteArray &xml, QString *error = nullptr);
// The newest item strictly newer (by dotted numbers) than the version; none when none is.
std::optional<UpdateItem> newestAfter(const QList<UpdateItem> &items, const QString &currentVersion);
} // namespace UpdateFeed

// What a check found: an update, none, or why it could not tell.
struct UpdateCheckOutcome
{
    std::optional<UpdateItem> update;
    QString error; // set when the check failed
};

// Checks the update feed (its address a setting; empty: no checks) 8 s after it is made, then
// daily while "automaticUpdateChecks" is on, and on request. Nothing is downloaded or run: a
// found update offers its download page. Main thread.
class UpdaterService : public QObject
{
    Q_OBJECT
public:
    static inline const QString automaticChecksKey = QStringLiteral("automaticUpdateChecks");
    static constexpr int kFirstCheckDelayMs = 8000;
    static constexpr int kCheckIntervalMs = 24 * 3600 * 1000;

    explicit UpdaterService(QObject *parent = nullptr, int firstCheckDelayMs = kFirstCheckDelayMs,
                            int checkIntervalMs = kCheckIntervalMs);

    bool canCheckForUpdates() const { return m_canCheck; }
    bool updateAvailable() const { return m_updateAvailable; }
    std::optional<QString> latestVersion() const { return m_latestVersion; }
    std::optional<UpdateItem> latestUpdate() const { return m_latestUpdate; }

    // A check the user asked for: its outcome also comes as userCheckFinished.
    void checkForUpdates();
    // Opens a found update's download page: web addresses only.
    bool openDownloadPage(const QUrl &page) const;
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_opener = std::move(opener); }
    // The version installed (the build's own unless a test sets one).
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }

    // The sidebar badge's tool tip: "Update to v…", or "Update available".
    QString badgeToolTip() const;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void updateAvailableChanged(bool available);
    void latestVersionChanged();
    void backgroundCheckFinished(const UpdateCheckOutcome &outcome);
    void userCheckFinished(const UpdateCheckOutcome &outcome);

private:
    void startCheck(bool userInitiated);
    void finishCheck(bool userInitiated, const UpdateCheckOutcome &outcome);
    void refreshCanCheck();
    void backgroundCheck();

    bool m_canCheck = false;
    bool m_updateAvailable = false;
    bool m_checking = false;
    std::optional<QString> m_latestVersion;
    std::optional<UpdateItem> m_latestUpdate;
    QString m_currentVersion;
    QTimer *m_dailyTimer = nullptr;
    std::function<void(const QUrl &)> m_opener;
};

} // namespace corvane
