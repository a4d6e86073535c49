#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The General pane: its toggles store at once; the analytics toggle configures the client once
// and yields to the administrator's profile.
class GeneralSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // First: the client is configured at most once per process.
    void analyticsIsConfiguredAtMostOnce();
    void togglesStoreAtOnce_data();
    void togglesStoreAtOnce();
    void managedLock_data();
    void managedLock();

    void controlsAreNamed();
private:
    QCheckBox *toggle(const QString &name) const;
    static QString managedPath();
    void setManaged(const QByteArray &json);

    std::unique_ptr<GeneralSettingsView> m_view;
    int m_configured = 0;
};

QString GeneralSettingsViewTest::managedPath()
{
    // Where the test environment points the administrator's profile.
    return QFileInfo(qEnvironmentVariable("HOME")).absolutePath() + QStringLiteral("/etc/managed.json");
}

void GeneralSettingsViewTest::setManaged(const QByteArray &json)
{
    QFile::remove(managedPath());
    if (!json.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(managedPath()).absolutePath()));
        QVERIFY(StateFile::writeAtomically(managedPath(), json).has_value());
    }
    UserDefaults::standard().reloadManaged();
}

void GeneralSettingsViewTest::initTestCase()
{
    AnalyticsService::setClientFactory([this] {
        ++m_configured;
        return AnalyticsService::Sender([](const QString &, const QHash<QString, QString> &) {});
    });
}

void GeneralSettingsViewTest::init()
{
    for (const char *key : {"automaticUpdateChecks", "showApiCost", "analyticsEnabled", "analyticsDisabledByPolicy",
                            "startTerminalInActiveRepo"})
        UserDefaults::standard().remove(QString::fromLatin1(key));
    setManaged({});
    m_view = std::make_unique<GeneralSettingsView>();
    m_view->resize(500, 430);
    m_view->show();
}

void GeneralSettingsViewTest::cleanup()
{
    m_view.reset();
    setManaged({});
}

QCheckBox *GeneralSettingsViewTest::toggle(const QString &name) const
{
    return m_view->findChild<QCheckBox *>(QStringLiteral("toggle.") + name);
}

void GeneralSettingsViewTest::togglesStoreAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shownByDefault");
    QTest::newRow("updates") << "autoCheckUpdates" << "automaticUpdateChecks" << "Automatically check for updates" << true;
    QTest::newRow("terminal") << "startTerminalInActiveRepo" << "startTerminalInActiveRepo"
                              << "Start terminal in active repo" << true;
    QTest::newRow("cost") << "showApiCost" << "showApiCost" << "Show API cost in toolbar" << false;
    QTest::newRow("analytics") << "analyticsEnabled" << "analyticsEnabled" << "Share anonymous usage analytics" << true;
}

void GeneralSettingsViewTest::togglesStoreAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(bool, shownByDefault);
    QCheckBox *box = toggle(name);
    QVERIFY(box);
    QCOMPARE(box->accessibleName(), title);
    QCOMPARE(box->isChecked(), shownByDefault);
    QVERIFY(!UserDefaults::standard().contains(key)); // showing writes nothing
    box->click();
    QCOMPARE(UserDefaults::standard().boolean(key), std::optional(!shownByDefault));
    box->click();
    QCOMPARE(UserDefaults::standard().boolean(key), std::optional(shownByDefault));
    // A value written elsewhere shows at once.
    UserDefaults::standard().setValue(key, !shownByDefault);
    QCOMPARE(box->isChecked(), !shownByDefault);
    QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("analyticsLockRow"))->isVisibleTo(m_view.get()));
}

void GeneralSettingsViewTest::managedLock_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("text");
    QTest::newRow("forced true") << QByteArray(R"({"analyticsDisabledByPolicy": true})") << true
                                 << "Turned off by your organisation's configuration profile.";
    QTest::newRow("forced false") << QByteArray(R"({"analyticsDisabledByPolicy": false})") << true
                                  << "Managed by your organisation's configuration profile.";
    QTest::newRow("not managed") << QByteArray(R"({"updateChannel": "stable"})") << false << QString();
}

void GeneralSettingsViewTest::managedLock()
{
    QFETCH(QByteArray, profile);
    QFETCH(bool, locked);
    QFETCH(QString, text);
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), false);
    setManaged(profile);
    // The pane reads the profile again each time it comes into view.
    m_view->hide();
    m_view->show();
    QCheckBox *analytics = toggle(QStringLiteral("analyticsEnabled"));
    QCOMPARE(analytics->isEnabled(), !locked);
    QVERIFY(!analytics->isChecked()); // the user's own choice still shows
    QCOMPARE(m_view->findChild<QWidget *>(QStringLiteral("analyticsLockRow"))->isVisibleTo(m_view.get()), locked);
    if (locked)
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("analyticsLockText"))->text(), text);
}

void GeneralSettingsViewTest::analyticsIsConfiguredAtMostOnce()
{
    QCheckBox *analytics = toggle(QStringLiteral("analyticsEnabled"));
    QVERIFY(!AnalyticsService::isConfigured()); // showing the pane configures nothing
    // Switched on while a policy forbids analytics: nothing is configured.
    UserDefaults::standard().setValue(QStringLiteral("analyticsDisabledByPolicy"), true);
    analytics->click();
    analytics->click();
    QCOMPARE(m_configured, 0);
    UserDefaults::standard().remove(QStringLiteral("analyticsDisabledByPolicy"));
    analytics->click(); // off
    QCOMPARE(m_configured, 0);
    analytics->click(); // on
    analytics->click();
    analytics->click();
    QCOMPARE(m_configured, 1);
    QVERIFY(AnalyticsService::isCollecting());
}

void GeneralSettingsViewTest::controlsAreNamed()
{
    QWidget *view = m_view.get();
    const QStringList unnamed = test::unnamedControls(view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(GeneralSettingsViewTest)
#include "GeneralSettingsViewTest.moc"
