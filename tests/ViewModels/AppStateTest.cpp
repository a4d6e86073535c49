/*
 * Tests AppState, which holds the current theme and UI zoom level, saves them under two
 * UserDefaults keys and restores them with loadSavedState. The cases compare what is in memory,
 * which signals fire, and what is stored, since setting a value and storing it are separate steps
 * here. The UserDefaults::standard() and AppNotifications::instance() singletons are shared by
 * every test function, so init clears both keys first. Zoom checks rely on a step of 0.1 between
 * the limits 0.8 and 2.0, with restored values snapped to that step.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Models/UIZoom.h"
#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Key the tests read to see which theme identifier AppState stored; it must match the key AppState
// writes.
const QString kTheme = QStringLiteral("selectedTheme");
// Key the tests read to see which zoom level AppState stored.
const QString kZoom = QStringLiteral("uiZoomLevel");
UserDefaults &defaults()
{
    return UserDefaults::standard();
}
} // namespace

class AppStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void startsWithNordAndNoZoom();
    void assigningTheSameThemeIsSilent();
    void assigningAThemeStoresNothing();
    void setThemeStoresTheIdentifier();
    void themeChangedNotification_data();
    void themeChangedNotification();
    void themeRestore_data();
    void themeRestore();
    void zoomInTenTimesReachesTwo();
    void zoomLimitsAndReset();
    void zoomSignalsOnlyOnChange();
    void directWriteIsSavedAsWritten();
    void zoomRestoreIsNotWrittenBack();
    void zoomIsAProperty();
    void terminalWorkspacesMadeOnceOnFirstUse();
};

// QtTest runs this before each test function, so neither key is left over from an earlier case.
void AppStateTest::init()
{
    defaults().remove(kTheme);
    defaults().remove(kZoom);
}

// With nothing stored, loading gives the nord theme (whose display name differs from its id) and
// zoom 1.0, and writes neither key back.
void AppStateTest::startsWithNordAndNoZoom()
{
    AppState state;
    state.loadSavedState();
    QCOMPARE(state.currentTheme(), AppTheme::nord());
    QCOMPARE(state.currentTheme().name, QStringLiteral("Corvane"));
    QCOMPARE(state.zoomLevel(), 1.0);
    QVERIFY(!state.isLoadingZoomLevel());
    QVERIFY(!defaults().contains(kZoom));
    QVERIFY(!defaults().contains(kTheme));
}

// setCurrentTheme compares whole theme values, so a separately built copy equal to the current
// theme emits nothing.
void AppStateTest::assigningTheSameThemeIsSilent()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::currentThemeChanged);
    state.setCurrentTheme(AppTheme::nord());
    AppTheme copy = AppTheme::nord();
    state.setCurrentTheme(copy);
    QCOMPARE(spy.count(), 0);
    state.setCurrentTheme(AppTheme::dracula());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<AppTheme>().id, QStringLiteral("dracula"));
    // A theme that differs in one colour only is a change.
    copy = AppTheme::dracula();
    // Only the accent colour's opacity differs from dracula, and that alone must count as a
    // change.
    copy.accentColor.opacity = 0.5;
    state.setCurrentTheme(copy);
    QCOMPARE(spy.count(), 2);
}

// setCurrentTheme only changes memory; storing the choice is left to setTheme and the notification
// handler.
void AppStateTest::assigningAThemeStoresNothing()
{
    AppState state;
    state.setCurrentTheme(AppTheme::matrix());
    QVERIFY(!defaults().contains(kTheme));
}

// setTheme both applies and stores, and it stores again even when the theme is unchanged, while
// the signal count stays at 1.
void AppStateTest::setThemeStoresTheIdentifier()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::currentThemeChanged);
    state.setTheme(AppTheme::oneDark());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(defaults().string(kTheme), std::optional<QString>(QStringLiteral("oneDark")));
    // Setting the same theme again still stores the choice, silently.
    defaults().remove(kTheme);
    state.setTheme(AppTheme::oneDark());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(defaults().string(kTheme), std::optional<QString>(QStringLiteral("oneDark")));
}

// An unknown string is still handled and falls back to nord, which is then stored; a non-string or
// empty payload is rejected, leaving dracula and storing nothing.
void AppStateTest::themeChangedNotification_data()
{
    QTest::addColumn<QVariant>("object");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("theme");
    QTest::newRow("known identifier") << QVariant(QStringLiteral("matrix")) << true << "matrix";
    QTest::newRow("unknown identifier") << QVariant(QStringLiteral("sepia")) << true << "nord";
    QTest::newRow("not a text") << QVariant(3) << false << "dracula";
    QTest::newRow("no object") << QVariant() << false << "dracula";
}

void AppStateTest::themeChangedNotification()
{
    QFETCH(QVariant, object);
    QFETCH(bool, handled);
    QFETCH(QString, theme);
    AppState state;
    state.setCurrentTheme(AppTheme::dracula());
    // Observed the way the main window observes it.
    connect(&AppNotifications::instance(), &AppNotifications::posted, &state,
            [&state](const QString &name, const QVariant &obj) {
                // Only themeChanged posts are applied; other notification names pass through this
                // handler unused.
                if (name == AppNotifications::themeChanged)
                    state.applyThemeChangedNotification(obj);
            });
    AppNotifications::instance().post(AppNotifications::themeChanged, object);
    QCOMPARE(state.currentTheme().id, theme);
    QCOMPARE(defaults().contains(kTheme), handled);
    if (handled)
        QCOMPARE(defaults().string(kTheme), std::optional<QString>(theme));
    // Applying the same payload directly must report the same handled flag as the posted
    // notification.
    QCOMPARE(state.applyThemeChangedNotification(object), handled);
}

// The stored id is matched exactly, so "Dracula" with a capital letter counts as unknown.
void AppStateTest::themeRestore_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("theme");
    QTest::newRow("unset") << QVariant() << "nord";
    QTest::newRow("known") << QVariant(QStringLiteral("solarizedDark")) << "solarizedDark";
    QTest::newRow("unknown") << QVariant(QStringLiteral("Dracula")) << "nord";
    QTest::newRow("not a text") << QVariant(true) << "nord";
}

void AppStateTest::themeRestore()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, theme);
    if (stored.isValid())
        defaults().setValue(kTheme, stored);
    AppState state;
    state.loadSavedState();
    QCOMPARE(state.currentTheme().id, theme);
    // Loading never rewrites or removes the stored value, even when it was unusable.
    QCOMPARE(defaults().object(kTheme), stored);
}

// Exact == rather than QCOMPARE's fuzzy match: ten 0.1 steps must land on 2.0 with no drift. At
// the limit zoomIn emits nothing yet still stores 2.0, as the removed key reappears.
void AppStateTest::zoomInTenTimesReachesTwo()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::zoomLevelChanged);
    for (int i = 0; i < 10; ++i)
        state.zoomIn();
    QVERIFY(state.zoomLevel() == 2.0);
    QCOMPARE(spy.count(), 10);
    defaults().remove(kZoom);
    state.zoomIn();
    QVERIFY(state.zoomLevel() == 2.0);
    QCOMPARE(spy.count(), 10);
    QCOMPARE(defaults().number(kZoom), std::optional<double>(2.0));
}

// From 1.0, five steps down give 0.9, 0.8, then stay clamped at 0.8; resetZoom stores 1.0.
void AppStateTest::zoomLimitsAndReset()
{
    AppState state;
    for (int i = 0; i < 5; ++i)
        state.zoomOut();
    QCOMPARE(state.zoomLevel(), 0.8);
    state.resetZoom();
    QCOMPARE(state.zoomLevel(), 1.0);
    QCOMPARE(defaults().number(kZoom), std::optional<double>(1.0));
}

// Resetting at 1.0 emits nothing but still stores; the signal then carries the new level, 1.1.
void AppStateTest::zoomSignalsOnlyOnChange()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::zoomLevelChanged);
    state.resetZoom();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(defaults().number(kZoom), std::optional<double>(1.0));
    state.zoomIn();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), 1.1);
}

// A level written directly is kept as written, not snapped to the 0.1 step.
void AppStateTest::directWriteIsSavedAsWritten()
{
    AppState state;
    state.setZoomLevel(1.25);
    QCOMPARE(state.zoomLevel(), 1.25);
    QCOMPARE(defaults().number(kZoom), std::optional<double>(1.25));
}

// A stored 1.25 loads as 1.3 and emits once, but the stored 1.25 stays as it was; only the next
// user step (1.3 to 1.2) is stored.
void AppStateTest::zoomRestoreIsNotWrittenBack()
{
    defaults().setValue(kZoom, 1.25);
    AppState state;
    QSignalSpy spy(&state, &AppState::zoomLevelChanged);
    state.loadSavedState();
    QCOMPARE(state.zoomLevel(), 1.3);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!state.isLoadingZoomLevel());
    QCOMPARE(defaults().number(kZoom), std::optional<double>(1.25));
    state.zoomOut();
    QCOMPARE(defaults().number(kZoom), std::optional<double>(1.2));
}

// setProperty returning true shows zoomLevel is a writable property that goes through the same
// setter and signal.
void AppStateTest::zoomIsAProperty()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::zoomLevelChanged);
    QVERIFY(state.setProperty("zoomLevel", 1.5));
    QCOMPARE(state.zoomLevel(), 1.5);
    QCOMPARE(state.property("currentTheme").value<AppTheme>(), AppTheme::nord());
    QCOMPARE(spy.count(), 1);
}

// The workspaces model is null until the getter first creates it; later calls return the same
// object, and the change signal fires once.
void AppStateTest::terminalWorkspacesMadeOnceOnFirstUse()
{
    AppState state;
    QVERIFY(state.terminalWorkspacesModel() == nullptr);
    QSignalSpy spy(&state, &AppState::terminalWorkspacesModelChanged);
    TerminalWorkspacesModel *first = state.getTerminalWorkspacesModel();
    QVERIFY(first);
    QCOMPARE(state.getTerminalWorkspacesModel(), first);
    QCOMPARE(state.terminalWorkspacesModel(), first);
    QCOMPARE(spy.count(), 1);

    QSignalSpy repoSpy(&state, &AppState::currentRepoPathChanged);
    state.setCurrentRepoPath(QStringLiteral("/srv/repo"));
    state.setCurrentRepoPath(QStringLiteral("/srv/repo"));
    // Setting the same repository path twice emits only once.
    QCOMPARE(repoSpy.count(), 1);
    QCOMPARE(state.currentRepoPath(), QStringLiteral("/srv/repo"));
}

CORVANE_TEST_MAIN(AppStateTest)
#include "AppStateTest.moc"
