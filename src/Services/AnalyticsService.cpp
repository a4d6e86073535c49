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

std::function<AnalyticsService::Sender()> &factoryStorage()
{
    static std::function<AnalyticsService::Sender()> factory;
    return factory;
}

const QString kPolicyKey = QStringLiteral("analyticsDisabledByPolicy");
} // namespace

void AnalyticsService::configure(Sender sender)
{
    senderStorage() = std::move(sender);
}

void AnalyticsService::setClientFactory(std::function<Sender()> factory)
{
    factoryStorage() = std::move(factory);
}

void AnalyticsService::configure()
{
    if (!isEnabled() || isConfigured() || !factoryStorage())
        return;
    configure(factoryStorage()());
}

bool AnalyticsService::isManaged()
{
    return UserDefaults::standard().isManaged(kPolicyKey);
}

void AnalyticsService::setEnabled(bool enabled)
{
    if (enabled)
        configure();
}

bool AnalyticsService::isConfigured()
{
    return bool(senderStorage());
}

bool AnalyticsService::isEnabled()
{
    const UserDefaults &defaults = UserDefaults::standard();
    return defaults.boolValue(QStringLiteral("analyticsEnabled"), true) &&
           !defaults.boolValue(kPolicyKey, false);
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
