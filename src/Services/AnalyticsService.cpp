#include "Services/AnalyticsService.h"

#include "Services/SectionDwellTracker.h"

#include "Platform/UserDefaults.h"

namespace corvane {

namespace {
AnalyticsService::Sender &senderStorage()
{
    static AnalyticsService::Sender sender;
    return sender;
}
} // namespace

void AnalyticsService::configure(Sender sender)
{
    senderStorage() = std::move(sender);
}

bool AnalyticsService::isConfigured()
{
    return bool(senderStorage());
}

bool AnalyticsService::isEnabled()
{
    const UserDefaults &defaults = UserDefaults::standard();
    return defaults.boolValue(QStringLiteral("analyticsEnabled"), true) &&
           !defaults.boolValue(QStringLiteral("analyticsDisabledByPolicy"), false);
}

void AnalyticsService::send(const QString &signal, const QHash<QString, QString> &parameters)
{
    if (!isConfigured() || !isEnabled())
        return;
    senderStorage()(signal, parameters);
}

void AnalyticsService::claudeSessionStarted(const QString &agentType)
{
    send(QStringLiteral("claude_session_started"), {{QStringLiteral("agentType"), agentType}});
}

void AnalyticsService::claudeCLIError(const QString &reason)
{
    send(QStringLiteral("claude_cli_error"), {{QStringLiteral("reason"), reason}});
}

void AnalyticsService::approvalDecision(const QString &decision)
{
    send(QStringLiteral("approval_decision"), {{QStringLiteral("decision"), decision}});
}

void AnalyticsService::gitCommit()
{
    send(QStringLiteral("git_commit"));
}

void AnalyticsService::sectionViewed(const QString &section)
{
    send(QStringLiteral("section_viewed"), {{QStringLiteral("section"), section}});
}

void AnalyticsService::repoConnected(bool isFirst)
{
    send(QStringLiteral("repo_connected"),
         {{QStringLiteral("kind"), isFirst ? QStringLiteral("first") : QStringLiteral("switch")}});
}

void AnalyticsService::sectionDwell(const QString &section, DwellBucket bucket)
{
    send(QStringLiteral("section_dwell"), {{QStringLiteral("section"), section}, {QStringLiteral("duration"), wireName(bucket)}});
}

} // namespace corvane
