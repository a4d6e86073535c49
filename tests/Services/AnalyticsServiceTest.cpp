#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class AnalyticsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sentOnlyWhenConfiguredAndAllowed();
};

void AnalyticsServiceTest::sentOnlyWhenConfiguredAndAllowed()
{
    QList<QPair<QString, QHash<QString, QString>>> sent;
    AnalyticsService::claudeCLIError(QStringLiteral("not_installed")); // not configured: dropped
    AnalyticsService::configure([&sent](const QString &signal, const QHash<QString, QString> &parameters) {
        sent.append({signal, parameters});
    });
    AnalyticsService::claudeSessionStarted(QStringLiteral("Codex"));
    AnalyticsService::claudeCLIError(QStringLiteral("codex_not_installed"));
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), false);
    AnalyticsService::claudeSessionStarted(QStringLiteral("Codex"));
    AnalyticsService::configure({});

    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].first, QStringLiteral("claude_session_started"));
    QCOMPARE(sent[0].second, (QHash<QString, QString>{{QStringLiteral("agentType"), QStringLiteral("Codex")}}));
    QCOMPARE(sent[1].first, QStringLiteral("claude_cli_error"));
    QCOMPARE(sent[1].second,
             (QHash<QString, QString>{{QStringLiteral("reason"), QStringLiteral("codex_not_installed")}}));
}

CORVANE_TEST_MAIN(AnalyticsServiceTest)
#include "AnalyticsServiceTest.moc"
