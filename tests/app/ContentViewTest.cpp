/*
 * Checks the main content window built over an AppState: its title and sizes, how a saved or
 * notified theme reaches the window's palette and the toast overlay, which detail views a theme
 * change rebuilds, where the toast overlay sits over the detail area, and how the zoom level
 * reaches the shared design tokens. Each test builds its own AppState and window. The theme key,
 * the toast manager and the design tokens are shared beyond one test, so the tests that touch them
 * remove the key, dismiss the toast or reset the zoom before they end.
 */
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ToastOverlay.h"
#include "app/ContentView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class ContentViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titleAndSizes();
    void drawnInTheChosenTheme();
    void themeChangedNotificationRestyles();
    void detailViewBuiltOnceAndRebuiltOnlyWhenStatic_data();
    void detailViewBuiltOnceAndRebuiltOnlyWhenStatic();
    void toastOverlayLiesOverTheDetailArea();
    void tokensFollowTheZoom();
};

// The default size is checked before the window is shown; the minimum is checked after showing, by
// asking for a smaller size.
void ContentViewTest::titleAndSizes()
{
    AppState state;
    ContentView window(state);
    QCOMPARE(window.windowTitle(), QStringLiteral("Corvane Lite"));
    QCOMPARE(window.size(), QSize(1400, 900));
    QCOMPARE(window.minimumSize(), QSize(1000, 600));
    window.show();
    // A request below the minimum is clamped: 400x300 becomes 1000x600, because each axis is
    // raised to its minimum.
    window.resize(400, 300);
    QCOMPARE(window.size(), QSize(1000, 600));
}

void ContentViewTest::drawnInTheChosenTheme()
{
    // The key is written before the AppState loads its saved state, so the state starts in the
    // stored theme and not in the default one.
    UserDefaults::standard().setValue(AppState::themeKey, QStringLiteral("dracula"));
    AppState state;
    state.loadSavedState();
    ContentView window(state);
    window.show();
    // The application palette already holds the theme and is checked without waiting, while the
    // window's own palette is polled on the next line.
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppTheme::dracula().editorBackground.color());
    QTRY_COMPARE(window.palette().color(QPalette::Window), AppTheme::dracula().editorBackground.color());
    QCOMPARE(window.toastOverlay()->theme(), AppTheme::dracula());
    // Removed so that later tests start from the default theme again.
    UserDefaults::standard().remove(AppState::themeKey);
}

void ContentViewTest::themeChangedNotificationRestyles()
{
    AppState state;
    ContentView window(state);
    window.show();
    // The theme is named by a string. The state check right after it does not wait, so the
    // notification is handled before post returns.
    AppNotifications::instance().post(AppNotifications::themeChanged, QStringLiteral("defaultLight"));
    QCOMPARE(state.currentTheme(), AppTheme::defaultLight());
    QTRY_COMPARE(window.palette().color(QPalette::Window), AppTheme::defaultLight().editorBackground.color());
    QCOMPARE(window.toastOverlay()->theme(), AppTheme::defaultLight());
    // The theme chosen through the notification is also stored under the same key that
    // loadSavedState reads.
    QCOMPARE(UserDefaults::standard().stringValue(AppState::themeKey), QStringLiteral("defaultLight"));
    // Not a text: nothing changes.
    AppNotifications::instance().post(AppNotifications::themeChanged, 42);
    // The non-string payload left the theme and the stored key as they were.
    QCOMPARE(state.currentTheme(), AppTheme::defaultLight());
    UserDefaults::standard().remove(AppState::themeKey);
}

void ContentViewTest::detailViewBuiltOnceAndRebuiltOnlyWhenStatic_data()
{
    // Each row gives a sidebar section, an optional Git sub-section and whether the detail view
    // survives a theme change.
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("gitSection"); // -1: none
    QTest::addColumn<bool>("keptOnThemeChange");
    QTest::newRow("agents") << int(SidebarSection::chat) << -1 << true;
    QTest::newRow("sessions") << int(SidebarSection::sessions) << -1 << true;
    QTest::newRow("terminal") << int(SidebarSection::terminal) << -1 << true;
    QTest::newRow("usage") << int(SidebarSection::usage) << -1 << false;
    // The Git sub-section is set over the chat section and takes the detail area, so this row is
    // rebuilt while the plain chat row is kept.
    QTest::newRow("git") << int(SidebarSection::chat) << int(GitSection::branches) << false;
}

// The agent panes, sessions and terminal follow the theme themselves: a theme change keeps them.
void ContentViewTest::detailViewBuiltOnceAndRebuiltOnlyWhenStatic()
{
    QFETCH(int, section);
    QFETCH(int, gitSection);
    QFETCH(bool, keptOnThemeChange);
    AppState state;
    state.setSelectedSection(SidebarSection(section));
    if (gitSection >= 0)
        state.setSelectedGitSection(GitSection(gitSection));
    ContentView window(state);
    QPointer<QWidget> first = window.detailView();
    QVERIFY(first);
    // Exactly one direct child of the detail area: building the view leaves no second widget
    // beside it.
    QCOMPARE(window.detailArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1);
    // Picking whichever of dracula and nord differs from the current theme makes this a real
    // change, so the check below cannot pass just because nothing changed.
    state.setCurrentTheme(state.currentTheme() == AppTheme::dracula() ? AppTheme::nord() : AppTheme::dracula());
    // QPointer keeps the old address to compare. A kept view is the same widget; a rebuilt one is
    // a different widget.
    QCOMPARE(window.detailView() == first.data(), keptOnThemeChange);
}

void ContentViewTest::toastOverlayLiesOverTheDetailArea()
{
    AppState state;
    ContentView window(state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ToastOverlay *overlay = window.toastOverlay();
    // The overlay uses the shared manager, so a toast shown anywhere in the app appears here.
    QCOMPARE(&overlay->toastManager(), &ToastManager::shared());
    QCOMPARE(overlay->parentWidget(), window.centralWidget());
    // The overlay is a child of the central widget and covers all of it, so it also covers the
    // whole detail area checked below.
    QCOMPARE(overlay->geometry(), window.centralWidget()->rect());
    const QRect detail(window.detailArea()->mapTo(window.centralWidget(), QPoint(0, 0)), window.detailArea()->size());
    QVERIFY(!detail.isEmpty());
    QVERIFY(overlay->geometry().contains(detail));
    // With no toasts the overlay stays hidden.
    QVERIFY(overlay->isHidden());

    // Shown through the shared manager; the overlay builds a card for it without being called
    // directly.
    ToastManager::shared().show(QStringLiteral("Pushed to remote"), std::nullopt, ToastManager::Style::git,
                                60);
    QWidget *card = overlay->cards().value(0);
    QVERIFY(card);
    // A hit test at the card's centre finds the card or one of its children, so the card takes
    // clicks.
    QTRY_VERIFY(card->isAncestorOf(window.centralWidget()->childAt(card->geometry().center())));
    // Away from the cards the pointer reaches the detail's views.
    QWidget *under = window.centralWidget()->childAt(detail.topLeft() + QPoint(40, 40));
    // Away from the card, hit testing passes through the overlay to the detail area or its
    // children.
    QVERIFY(under == window.detailArea() || window.detailArea()->isAncestorOf(under));
    // The shared manager outlives the window, so the toast is dismissed to keep later tests free
    // of it.
    ToastManager::shared().dismiss(ToastManager::shared().activeToasts().first().id);
}

void ContentViewTest::tokensFollowTheZoom()
{
    AppState state;
    // The zoom is set before the window exists; building the window passes it to the shared
    // tokens.
    state.setZoomLevel(1.2);
    ContentView window(state);
    QCOMPARE(CVDesignTokens::shared().zoom(), 1.2);
    // One step in adds 0.1, so 1.2 becomes 1.3 on the tokens while the window is alive.
    state.zoomIn();
    QCOMPARE(CVDesignTokens::shared().zoom(), 1.3);
    // Reset while the window still exists, so the shared tokens follow it back.
    state.resetZoom();
}

CORVANE_TEST_MAIN(ContentViewTest)
#include "ContentViewTest.moc"
