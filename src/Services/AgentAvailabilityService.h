#pragma once

#include <functional>
#include <optional>

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

namespace corvane {

// Which agent tools are installed: each picker preset's executable looked up on
// the enriched PATH, and whether a custom command line's program can be found.
// The object lives on the main thread; detection runs on worker threads.
class AgentAvailabilityService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<QString> installed READ installed NOTIFY installedChanged)
public:
    using Detection = std::function<QSet<QString>()>;
    using Invalidation = std::function<void()>;
    using ExecutableTest = std::function<bool(const QString &path)>;

    explicit AgentAvailabilityService(Detection detect = {}, Invalidation invalidate = {},
                                      QObject *parent = nullptr);

    QSet<QString> installed() const { return m_installed; }

    // Forgets the PATH caches, detects again and updates installed().
    QFuture<void> refresh();
    QFuture<bool> commandInstalled(const QString &command) const;

    static QSet<QString> detectInstalledAgents(const QString &path);
    // May wait for the login shell (call off the GUI thread).
    static QSet<QString> detectInstalledAgents();
    static QSet<QString> detectInstalledAgentsFast();

    // The program a command line starts: leading "NAME=value" assignments are
    // skipped; a quoted first word runs to its closing quote (or the end).
    static std::optional<QString> firstBinaryToken(const QString &command);
    static std::optional<QString> resolveToken(const QString &token, const ExecutableTest &isExecutable = {});
    static bool isExecutableFile(const QString &path);
    // "~", "~/x" and "~user/x" expanded; anything else unchanged.
    static QString expandTilde(const QString &path);

Q_SIGNALS:
    void installedChanged();

private:
    void setInstalled(const QSet<QString> &installed);

    Detection m_detect;
    Invalidation m_invalidate;
    QSet<QString> m_installed;
};

} // namespace corvane
