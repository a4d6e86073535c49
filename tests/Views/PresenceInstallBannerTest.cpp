/*
 * Checks the card that offers to install presence hooks for a coding agent. PresenceBannerState
 * decides whether the card is offered for an agent, from whether its hooks are installed and
 * whether the user dismissed it. That decision is stored per agent under a UserDefaults key and
 * backed by the integrations held in the shared registry. init registers Copilot and Gemini
 * integrations that write under the home folder, and cleanup clears every preset's dismissal key
 * and those folders so the tests do not see each other's state. The banner tests click the real
 * buttons and read the labels by object name. The last two tests call the static install entry
 * point directly.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/Presence/AgentPresenceIntegration.h"
#include "Services/Presence/CopilotPresenceIntegration.h"
#include "Services/Presence/GeminiPresenceIntegration.h"
#include "Views/PresenceInstallBanner.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Counts how often the card asks whether the hooks are installed (a read of the agent's
// configuration file in the real integrations).
class CountingIntegration : public AgentPresenceIntegration
{
public:
    // Counts calls to isGloballyInstalled; it is mutable because that method is const.
    mutable int asked = 0;
    bool installed = false;
    std::expected<void, Error> installHooks(const QString &, const QString &) override { return {}; }
    bool isGloballyInstalled() const override
    {
        ++asked;
        return installed;
    }
    QString agentKind() const override { return QStringLiteral("codex"); }
    // Installing only flips the flag and returns a future that is already finished with true, so
    // any further reads see the agent as installed.
    QFuture<bool> installGlobalHooks() override
    {
        installed = true;
        return QtFuture::makeReadyFuture(true);
    }
};
} // namespace

class PresenceInstallBannerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shouldShow_data();
    void shouldShow();
    void enableInstallsAndTheCardIsNoLongerOffered();
    void aFailedInstallOffersRetry();
    void notNowDismissesTheAgentKindOnly();
    void onlyAgentsWithAGlobalInstallAreInstalled();
    void installStateIsReadOncePerChange();

private:
    QString geminiSettings() const { return QDir::homePath() + "/.gemini/settings.json"; }
};

void PresenceInstallBannerTest::init()
{
    auto &registry = AgentPresenceIntegrationRegistry::shared();
    registry.registerIntegration(std::make_shared<CopilotPresenceIntegration>(QDir::homePath() + "/.copilot/hooks"));
    registry.registerIntegration(std::make_shared<GeminiPresenceIntegration>(geminiSettings()));
}

void PresenceInstallBannerTest::cleanup()
{
    for (const CodingAgent &agent : CodingAgent::presets())
        UserDefaults::standard().remove(PresenceBannerState::dismissedKey(agent));
    // Deleting these folders makes the next test start with neither agent installed.
    QDir(QDir::homePath() + "/.copilot").removeRecursively();
    QDir(QDir::homePath() + "/.gemini").removeRecursively();
}

void PresenceInstallBannerTest::shouldShow_data()
{
    QTest::addColumn<CodingAgent>("agent");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("dismissed");
    QTest::addColumn<bool>("shown");
    QTest::newRow("codex, not set up") << CodingAgent::codex() << false << false << true;
    QTest::newRow("codex, installed") << CodingAgent::codex() << true << false << false;
    QTest::newRow("codex, dismissed") << CodingAgent::codex() << false << true << false;
    // The default agent, grok and a custom command never get the card, even when they are neither
    // installed nor dismissed.
    QTest::newRow("the default agent") << CodingAgent::claude() << false << false << false;
    QTest::newRow("grok") << CodingAgent::grok() << false << false << false;
    QTest::newRow("a custom command") << CodingAgent::custom("my-agent") << false << false << false;
}

void PresenceInstallBannerTest::shouldShow()
{
    QFETCH(CodingAgent, agent);
    QFETCH(bool, installed);
    QFETCH(bool, dismissed);
    QFETCH(bool, shown);
    QCOMPARE(PresenceBannerState::shouldShow(agent, installed, dismissed), shown);
    // The key is "presenceBannerDismissed." followed by the agent id, e.g.
    // "presenceBannerDismissed.codex" for the first rows.
    QCOMPARE(PresenceBannerState::dismissedKey(agent), "presenceBannerDismissed." + agent.id);
}

void PresenceInstallBannerTest::enableInstallsAndTheCardIsNoLongerOffered()
{
    // Starts from the cleaned state: no Copilot hooks folder and no dismissal.
    QVERIFY(PresenceBannerState::isVisible(CodingAgent::copilot()));
    PresenceInstallBanner banner(CodingAgent::copilot(), AppTheme(), {});
    banner.show();
    QCOMPARE(banner.findChild<QLabel *>("presenceBannerTitle")->text(), QStringLiteral("Show GitHub Copilot's status in the HUD?"));
    QVERIFY(!banner.findChild<QLabel *>("presenceBannerRestartHint")->isVisible());
    auto *enable = banner.findChild<QPushButton *>("presenceBannerEnable");
    QCOMPARE(enable->text(), QStringLiteral("Enable"));
    enable->click();
    // While the install runs, the button reads "Enabling…" and is disabled so it cannot start a
    // second install.
    QCOMPARE(enable->text(), QStringLiteral("Enabling…"));
    QVERIFY(!enable->isEnabled());
    // The install finishes later, so the restart hint is polled; once it appears the Enable button
    // is hidden.
    QTRY_VERIFY(banner.findChild<QLabel *>("presenceBannerRestartHint")->isVisible());
    QVERIFY(!enable->isVisible());
    QVERIFY(!PresenceBannerState::isVisible(CodingAgent::copilot())); // installed now
}

void PresenceInstallBannerTest::aFailedInstallOffersRetry()
{
    // A settings file that is not a JSON object is never written.
    QVERIFY(QDir().mkpath(QFileInfo(geminiSettings()).path()));
    QFile file(geminiSettings());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A JSON array rather than an object makes the Gemini install fail.
    file.write("[1, 2]");
    file.close();
    PresenceInstallBanner banner(CodingAgent::gemini(), AppTheme(), {});
    banner.show();
    auto *enable = banner.findChild<QPushButton *>("presenceBannerEnable");
    enable->click();
    // After a failure the same button is turned into an enabled "Retry", and the error label names
    // the agent.
    QTRY_COMPARE(enable->text(), QStringLiteral("Retry"));
    QVERIFY(enable->isEnabled());
    QVERIFY(banner.findChild<QLabel *>("presenceBannerError")->isVisible());
    QCOMPARE(banner.findChild<QLabel *>("presenceBannerError")->text(),
             "Couldn't enable. Check that " + CodingAgent::gemini().name + " is set up, then try again.");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The failed install must leave the user's file byte for byte as it was.
    QCOMPARE(file.readAll(), QByteArray("[1, 2]"));
    file.close();

    QVERIFY(file.open(QIODevice::WriteOnly)); // fixed by the user: "Retry" runs the install again
    // An empty JSON object is accepted, so the second click succeeds and the restart hint shows.
    file.write("{}");
    file.close();
    enable->click();
    QTRY_VERIFY(banner.findChild<QLabel *>("presenceBannerRestartHint")->isVisible());
}

void PresenceInstallBannerTest::notNowDismissesTheAgentKindOnly()
{
    int changes = 0;
    // The callback passed to the banner runs once per dismissal and lets the owner redraw.
    PresenceInstallBanner banner(CodingAgent::copilot(), AppTheme(), [&changes] { ++changes; });
    banner.show();
    banner.findChild<QPushButton *>("presenceBannerNotNow")->click();
    QCOMPARE(changes, 1);
    QVERIFY(UserDefaults::standard().boolValue(PresenceBannerState::dismissedKey(CodingAgent::copilot())));
    QVERIFY(!PresenceBannerState::isVisible(CodingAgent::copilot()));
    // Gemini is still offered, so the dismissal is stored for Copilot alone.
    QVERIFY(PresenceBannerState::isVisible(CodingAgent::gemini()));
}

void PresenceInstallBannerTest::onlyAgentsWithAGlobalInstallAreInstalled()
{
    // grok has no hooks to install and claude is the default agent; "Copilot" with a capital
    // letter does not match the registered "copilot" id.
    for (const QString &id : {QStringLiteral("grok"), QStringLiteral("claude"), QStringLiteral("Copilot")}) {
        QFuture<bool> result = PresenceInstallBanner::installGlobalHooks(id);
        // Each refused id gives a future that is already finished with false, and nothing is
        // written under ~/.copilot.
        QVERIFY(result.isFinished());
        QVERIFY(!result.result());
    }
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/.copilot"));
}

void PresenceInstallBannerTest::installStateIsReadOncePerChange()
{
    // Before: every refresh of every pane read the agent's configuration again (each keystroke of
    // a rename refreshes them all).
    auto counting = std::make_shared<CountingIntegration>();
    // Registering under the id "codex" makes the counting integration the one that
    // PresenceBannerState asks.
    AgentPresenceIntegrationRegistry::shared().registerIntegration(counting);
    for (int i = 0; i < 20; ++i)
        QVERIFY(PresenceBannerState::isVisible(CodingAgent::codex()));
    // Twenty visibility checks cost only one installed-state read, so the answer is cached between
    // changes.
    QCOMPARE(counting->asked, 1);
    // An install through the app is seen at once.
    QFuture<bool> install = PresenceInstallBanner::installGlobalHooks(QStringLiteral("codex"));
    // The future is polled because its last step has to run on the GUI thread, which only turns
    // while the test waits.
    QTRY_VERIFY(install.isFinished()); // its last step runs on the GUI thread
    QVERIFY(install.result());
    QVERIFY(!PresenceBannerState::isVisible(CodingAgent::codex()));
    // The install through the app triggers exactly one fresh read, which now reports the hooks as
    // installed.
    QCOMPARE(counting->asked, 2);
    // Registering nullptr under "codex" takes the counting integration out of the shared registry
    // again.
    AgentPresenceIntegrationRegistry::shared().registerIntegration(QStringLiteral("codex"), nullptr);
}

CORVANE_TEST_MAIN(PresenceInstallBannerTest)
#include "PresenceInstallBannerTest.moc"
