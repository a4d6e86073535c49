/*
 * Checks AnalyticsService's gate with a callback sender passed to configure() instead of HTTP,
 * recording each sent signal as a name and a hash of string parameters. configure({})
 * unconfigures, and each test ends with it so the shared service does not keep a callback that
 * captures a local list.
 */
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
    void gitCommitPassesTheGate_data();
    void gitCommitPassesTheGate();
};

void AnalyticsServiceTest::sentOnlyWhenConfiguredAndAllowed()
{
    QList<QPair<QString, QHash<QString, QString>>> sent;
    // Sent before configure() and never recorded.
    AnalyticsService::claudeCLIError(QStringLiteral("not_installed")); // not configured: dropped
    AnalyticsService::configure([&sent](const QString &signal, const QHash<QString, QString> &parameters) {
        sent.append({signal, parameters});
    });
    AnalyticsService::claudeSessionStarted(QStringLiteral("Codex"));
    AnalyticsService::claudeCLIError(QStringLiteral("codex_not_installed"));
    // The preference is read at send time: the session start after this is dropped while the
    // service stays configured.
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), false);
    AnalyticsService::claudeSessionStarted(QStringLiteral("Codex"));
    AnalyticsService::configure({});

    // Only the session start and the CLI error pass, in call order, each with a single parameter.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].first, QStringLiteral("claude_session_started"));
    QCOMPARE(sent[0].second, (QHash<QString, QString>{{QStringLiteral("agentType"), QStringLiteral("Codex")}}));
    QCOMPARE(sent[1].first, QStringLiteral("claude_cli_error"));
    QCOMPARE(sent[1].second,
             (QHash<QString, QString>{{QStringLiteral("reason"), QStringLiteral("codex_not_installed")}}));
}

void AnalyticsServiceTest::gitCommitPassesTheGate_data()
{
    QTest::addColumn<QVariant>("enabled");
    QTest::addColumn<QVariant>("disabledByPolicy");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("sent");
    // An invalid enabled value follows the default-on behaviour; the policy key overrides a user's
    // true.
    QTest::newRow("default on, configured") << QVariant() << QVariant() << true << true;
    QTest::newRow("not configured") << QVariant() << QVariant() << false << false;
    QTest::newRow("user opted out") << QVariant(false) << QVariant() << true << false;
    QTest::newRow("policy forbids") << QVariant(true) << QVariant(true) << true << false;
}

void AnalyticsServiceTest::gitCommitPassesTheGate()
{
    QFETCH(QVariant, enabled);
    QFETCH(QVariant, disabledByPolicy);
    QFETCH(bool, configured);
    QFETCH(bool, sent);
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), enabled);
    UserDefaults::standard().setValue(QStringLiteral("analyticsDisabledByPolicy"), disabledByPolicy);
    QList<QPair<QString, QHash<QString, QString>>> signalsSent;
    // Unconfigure first so that the "not configured" row starts from scratch regardless of earlier
    // rows.
    AnalyticsService::configure({});
    if (configured)
        AnalyticsService::configure([&](const QString &name, const QHash<QString, QString> &parameters) {
            signalsSent.append({name, parameters});
        });
    QCOMPARE(AnalyticsService::initialized(), configured);
    AnalyticsService::gitCommit();
    AnalyticsService::configure({});
    QCOMPARE(signalsSent.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(signalsSent.first().first, QStringLiteral("git_commit"));
        // git_commit carries no parameters.
        QVERIFY(signalsSent.first().second.isEmpty());
    }
}

CORVANE_TEST_MAIN(AnalyticsServiceTest)
#include "AnalyticsServiceTest.moc"
