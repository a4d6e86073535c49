#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QString>

namespace corvane {

enum class DwellBucket;
struct CrashReport;

// Usage-analytics signals. Nothing is sent until a client is configured, nor
// while the user has analytics switched off ("analyticsEnabled") or a policy
// forbids it ("analyticsDisabledByPolicy").
class AnalyticsService
{
public:
    AnalyticsService() = delete;

    using Sender = std::function<void(const QString &signal, const QHash<QString, QString> &parameters)>;
    using ErrorSender = std::function<void(const QString &identifier, const QString &category,
                                           const std::optional<QString> &message,
                                           const QHash<QString, QString> &parameters)>;
    // The category crashes are reported in.
    static inline const QString thrownExceptionCategory = QStringLiteral("thrownException");

    // The analytics client; an empty sender means not configured. Error reports go to
    // errorSender (dropped without one).
    static void configure(Sender sender, ErrorSender errorSender = {});
    // Makes the client in place of the HTTP one (a test seam).
    static void setClientFactory(std::function<Sender()> factory);
    // While analytics is enabled and no client is configured yet, configures the client: the
    // factory's, else the HTTP client when an analytics address is set. At most once per
    // process; without an address analytics stays unconfigured.
    static void configure();
    // The administrator's profile forces "analyticsDisabledByPolicy".
    static bool isManaged();
    // The user switched analytics (the value is stored already): on configures the client.
    static void setEnabled(bool enabled);
    static bool isConfigured();
    // The usage-analytics client has been configured.
    static bool initialized() { return isConfigured(); }
    // The user allows analytics and no policy forbids it.
    static bool isEnabled();
    // Signals would be sent: enabled and configured.
    static bool isCollecting() { return isEnabled() && isConfigured(); }

    static void send(const QString &signal, const QHash<QString, QString> &parameters = {});

    // "app_launched", at start-up right after configure().
    static void appLaunched();
    // One crash as an error report in the thrown-exception category.
    static void crashDetected(const CrashReport &report);
    // The error report's parameters of a crash ("crashVersion" … "crashFrames").
    static QHash<QString, QString> crashParameters(const CrashReport &report);

    static void claudeSessionStarted(const QString &agentType);
    static void claudeCLIError(const QString &reason);
    // "git_commit", after a successful commit.
    static void gitCommit();
    // "section_viewed" with the shown section's title.
    static void sectionViewed(const QString &section);
    // "repo_connected", kind "first" when no repository was connected before, else "switch".
    static void repoConnected(bool isFirst);
    // "section_dwell" with the section key and the duration bucket's wire name.
    static void sectionDwell(const QString &section, DwellBucket bucket);
    // "approval_decision": "approve", "deny" or "always_allow".
    static void approvalDecision(const QString &decision);
};

} // namespace corvane
