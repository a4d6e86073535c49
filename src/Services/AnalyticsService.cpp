/*
 * Routes app events to a pluggable signal sender and crash reports to an error sender. Both are
 * held in one mutex-guarded static so events can come from any thread. configure installs them: a
 * factory set earlier wins; otherwise the analytics client is used when an endpoint exists. Each
 * event helper builds a fixed signal name with string parameters and goes through send. send drops
 * the event when no sender is installed or analytics is off.
 */
#include "Services/AnalyticsService.h"

#include <QMutex>

#include "Models/CrashReport.h"
#include "Services/AnalyticsClient.h"
#include "Services/SectionDwellTracker.h"

#include "Platform/UserDefaults.h"

namespace corvane {

namespace {
// Signals come from any thread; the client is set on the main thread.
struct Client
{
    // Guards both senders. They are copied out under the lock and called after it is released, so
    // a slow sender never holds it.
    QMutex mutex;
    AnalyticsService::Sender sender;
    AnalyticsService::ErrorSender errorSender;
};

Client &client()
{
    static Client c;
    return c;
}

AnalyticsService::Sender currentSender()
{
    QMutexLocker lock(&client().mutex);
    return client().sender;
}

std::function<AnalyticsService::Sender()> &factoryStorage()
{
    static std::function<AnalyticsService::Sender()> factory;
    return factory;
}

const QString kPolicyKey = QStringLiteral("analyticsDisabledByPolicy");
} // namespace

void AnalyticsService::configure(Sender sender, ErrorSender errorSender)
{
    QMutexLocker lock(&client().mutex);
    client().sender = std::move(sender);
    client().errorSender = std::move(errorSender);
}

void AnalyticsService::setClientFactory(std::function<Sender()> factory)
{
    factoryStorage() = std::move(factory);
}

void AnalyticsService::configure()
{
    // Does nothing when analytics is off or a sender is already installed, so repeated calls keep
    // the first sender.
    if (!isEnabled() || isConfigured())
        return;
    if (factoryStorage()) {
        // Only a signal sender comes from the factory.
        configure(factoryStorage()());
        return;
    }
    // Without an endpoint the service stays unconfigured, and every later send is dropped.
    if (!AnalyticsClient::endpoint())
        return;
    configure(&AnalyticsClient::sendSignal, &AnalyticsClient::sendError);
}

bool AnalyticsService::isManaged()
{
    return UserDefaults::standard().isManaged(kPolicyKey);
}

void AnalyticsService::setEnabled(bool enabled)
{
    // Turning analytics off clears nothing; send checks isEnabled on every call instead.
    if (enabled)
        configure();
}

bool AnalyticsService::isConfigured()
{
    return bool(currentSender());
}

bool AnalyticsService::isEnabled()
{
    const UserDefaults &defaults = UserDefaults::standard();
    // Enabled by default; the policy key overrides the user's own choice.
    return defaults.boolValue(QStringLiteral("analyticsEnabled"), true) &&
           !defaults.boolValue(kPolicyKey, false);
}

void AnalyticsService::send(const QString &signal, const QHash<QString, QString> &parameters)
{
    const Sender sender = currentSender();
    // Both the sender and the settings are checked per call, so a change in settings takes effect
    // at the next event.
    if (!sender || !isEnabled())
        return;
    sender(signal, parameters);
}

void AnalyticsService::appLaunched()
{
    send(QStringLiteral("app_launched"));
}

QHash<QString, QString> AnalyticsService::crashParameters(const CrashReport &report)
{
    // A crash without a signal is reported as "none", and the frames are joined with " < ".
    return {
        {QStringLiteral("crashVersion"), report.appVersion},
        {QStringLiteral("crashBuild"), report.buildVersion},
        {QStringLiteral("crashOS"), report.osVersion},
        {QStringLiteral("crashException"), report.exceptionType},
        {QStringLiteral("crashSignal"), report.signal.value_or(QStringLiteral("none"))},
        {QStringLiteral("crashFrames"), report.frames.join(QStringLiteral(" < "))},
    };
}

void AnalyticsService::crashDetected(const CrashReport &report)
{
    if (!isCollecting())
        return;
    // The error sender is copied under the lock and called outside it, like the signal sender.
    ErrorSender errorSender;
    {
        QMutexLocker lock(&client().mutex);
        errorSender = client().errorSender;
    }
    if (errorSender)
        errorSender(report.groupingID(), thrownExceptionCategory, report.message(), crashParameters(report));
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
    // The bucket is sent by its wireName, not as a number.
    send(QStringLiteral("section_dwell"), {{QStringLiteral("section"), section}, {QStringLiteral("duration"), wireName(bucket)}});
}

} // namespace corvane
