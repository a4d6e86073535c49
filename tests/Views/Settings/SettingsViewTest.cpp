/*
 * Opens the real settings window through SettingsWindow's static install, open and instance, and
 * checks the SettingsView it hosts. The tests cover the fixed tab list and order, the tab chosen
 * from a stored value or a link, tab clicks being stored, pane factories making panes anew each
 * time the window opens, and the palette following the stored theme. init clears the tab and theme
 * keys and installs the window over a fresh AppState. cleanup uninstalls the window, drops the
 * "keyboard" factory one test registers, and only then destroys the state the window was installed
 * with.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Settings/SettingsWindow.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A pane that counts its appearances, standing in for a real one.
class ProbePane : public QLabel
{
public:
    // The factory lambda increments alive, not this constructor; the destructor decrements it, so
    // alive counts panes made but not yet destroyed.
    explicit ProbePane(QWidget *parent) : QLabel(QStringLiteral("probe"), parent) { setObjectName(QStringLiteral("probePane")); }
    // The counters are static, so tests can read them after the pane is gone; they are reset by
    // hand before use.
    static inline int shown = 0;
    static inline int alive = 0;
    ProbePane(const ProbePane &) = delete;
    ~ProbePane() override { --alive; }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Counts every show event, so switching away from the tab and back counts again.
        ++shown;
        QLabel::showEvent(event);
    }
};

} // namespace

// The settings window's host: its seven tabs, the stored tab and theme, and the panes it makes.
class SettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tabsAreFixed();
    void opensOnTheStoredTab_data();
    void opensOnTheStoredTab();
    void choosingAndFollowingTheTab();
    void panesLiveWhileTheWindowShows();
    void paletteFollowsTheTheme_data();
    void paletteFollowsTheTheme();

private:
    SettingsView *openWindow(std::optional<QString> tab = std::nullopt);

    // Held by pointer so cleanup can destroy it after the window is uninstalled; m_keybindings
    // lives as long as the test object.
    std::unique_ptr<AppState> m_state;
    KeybindingStore m_keybindings;
};

void SettingsViewTest::init()
{
    UserDefaults::standard().remove(SettingsView::tabKey);
    UserDefaults::standard().remove(SettingsView::themeKey);
    m_state = std::make_unique<AppState>();
    // The window takes the state and keybindings made above, so this must follow make_unique.
    SettingsWindow::install(*m_state, m_keybindings);
}

void SettingsViewTest::cleanup()
{
    SettingsWindow::uninstall();
    // Without this the factory stays registered, and later tests expect "keyboard" to show its
    // plain title.
    SettingsView::unregisterPane(QStringLiteral("keyboard"));
    m_state.reset();
}

SettingsView *SettingsViewTest::openWindow(std::optional<QString> tab)
{
    SettingsWindow::open(std::move(tab));
    SettingsWindow *window = SettingsWindow::instance();
    // Returns nullptr when there is no window or it did not show, so callers QVERIFY the result.
    return window && window->isVisible() ? window->view() : nullptr;
}

void SettingsViewTest::tabsAreFixed()
{
    const QStringList values{"general", "appearance", "ai", "github", "notifications", "permissions", "keyboard"};
    const QStringList titles{"General", "Appearance", "AI", "GitHub", "Notifications", "Permissions", "Keyboard"};
    QStringList shownValues;
    QStringList shownTitles;
    for (const SettingsView::Tab &tab : SettingsView::tabs()) {
        shownValues << tab.value;
        shownTitles << tab.title;
    }
    QCOMPARE(shownValues, values);
    QCOMPARE(shownTitles, titles);

    SettingsView *view = openWindow();
    QVERIFY(view);
    // Minimum and maximum sizes being equal means the window cannot be resized.
    QCOMPARE(SettingsWindow::instance()->size(), QSize(500, 480));
    QCOMPARE(SettingsWindow::instance()->minimumSize(), SettingsWindow::instance()->maximumSize());
    // Activating the layout places the buttons, so their x positions are set before being read.
    view->layout()->activate();
    // Each button must lie right of the previous one; starting at -1 lets the first pass at x 0.
    int previousX = -1;
    for (const QString &value : values) {
        QAbstractButton *button = view->tabButton(value);
        QVERIFY2(button, qPrintable(value));
        QCOMPARE(button->accessibleName(), titles.at(values.indexOf(value)));
        QVERIFY(button->x() > previousX);
        previousX = button->x();
    }
    // Nothing registered here: each tab shows its title only.
    QCOMPARE(view->selectedTab(), QStringLiteral("general"));
    // With no factory registered, the visible pane is a QLabel holding the tab's title.
    auto *title = qobject_cast<QLabel *>(view->visiblePane());
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("General"));
}

void SettingsViewTest::opensOnTheStoredTab_data()
{
    // Columns: the stored tab value, the link passed to open, the expected pane title, the checked
    // tab (empty for none), and the stored value afterwards.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<QString>>("link");
    QTest::addColumn<QString>("shownPane");
    QTest::addColumn<QString>("checkedTab");
    QTest::addColumn<QVariant>("storedAfter");
    // With nothing stored, General shows and nothing is written.
    QTest::newRow("nothing stored") << QVariant() << std::optional<QString>() << "General" << "general" << QVariant();
    // A link chooses the tab and is stored, as a click would be.
    QTest::newRow("link to github") << QVariant() << std::optional<QString>("github") << "GitHub" << "github"
                                    << QVariant("github");
    QTest::newRow("last used") << QVariant("keyboard") << std::optional<QString>() << "Keyboard" << "keyboard"
                               << QVariant("keyboard");
    // Another view's value that names no tab: General shows, no tab is marked, nothing is rewritten.
    QTest::newRow("unknown") << QVariant("integrations") << std::optional<QString>() << "General" << QString()
                             << QVariant("integrations");
}

void SettingsViewTest::opensOnTheStoredTab()
{
    QFETCH(QVariant, stored);
    QFETCH(std::optional<QString>, link);
    QFETCH(QString, shownPane);
    QFETCH(QString, checkedTab);
    QFETCH(QVariant, storedAfter);
    UserDefaults::standard().setValue(SettingsView::tabKey, stored);
    SettingsView *view = openWindow(link);
    QVERIFY(view);
    QCOMPARE(qobject_cast<QLabel *>(view->visiblePane())->text(), shownPane);
    QCOMPARE(view->selectedTab(), checkedTab);
    for (const SettingsView::Tab &tab : SettingsView::tabs())
        QCOMPARE(view->tabButton(tab.value)->isChecked(), tab.value == checkedTab);
    // object reads the raw value, so an unknown stored value can be shown to stay untouched.
    QCOMPARE(UserDefaults::standard().object(SettingsView::tabKey), storedAfter);
}

void SettingsViewTest::choosingAndFollowingTheTab()
{
    SettingsView *view = openWindow();
    QTest::mouseClick(view->tabButton(QStringLiteral("notifications")), Qt::LeftButton);
    // The choice is stored as soon as the tab is clicked.
    QCOMPARE(UserDefaults::standard().stringValue(SettingsView::tabKey), QStringLiteral("notifications"));
    QCOMPARE(view->visiblePane(), view->pane(QStringLiteral("notifications")));
    // A link followed while the window is open switches the tab on show.
    SettingsWindow::open(QStringLiteral("appearance"));
    // Opening while the window shows reuses the same view instead of making another.
    QCOMPARE(SettingsWindow::instance()->view(), view);
    QCOMPARE(view->visiblePane(), view->pane(QStringLiteral("appearance")));
    QVERIFY(view->tabButton(QStringLiteral("appearance"))->isChecked());
    QVERIFY(!view->tabButton(QStringLiteral("notifications"))->isChecked());
}

void SettingsViewTest::panesLiveWhileTheWindowShows()
{
    ProbePane::shown = 0;
    ProbePane::alive = 0;
    // The factory counts each pane it makes.
    SettingsView::registerPane(QStringLiteral("keyboard"), [](QWidget *parent) {
        ++ProbePane::alive;
        return new ProbePane(parent);
    });
    SettingsView *view = openWindow(QStringLiteral("keyboard"));
    QCOMPARE(view->visiblePane()->objectName(), QStringLiteral("probePane"));
    QCOMPARE(ProbePane::alive, 1);
    QCOMPARE(ProbePane::shown, 1);
    QTest::mouseClick(view->tabButton(QStringLiteral("general")), Qt::LeftButton);
    QTest::mouseClick(view->tabButton(QStringLiteral("keyboard")), Qt::LeftButton);
    // Showing the tab again raises the count to 2.
    QCOMPARE(ProbePane::shown, 2);

    SettingsWindow::instance()->close();
    // QTRY_COMPARE lets events run until the pane's destructor has brought alive back to 0.
    QTRY_COMPARE(ProbePane::alive, 0);
    // The window is reused; its content is made anew.
    view = openWindow();
    QCOMPARE(ProbePane::alive, 1);
    QCOMPARE(view->visiblePane()->objectName(), QStringLiteral("probePane"));
}

void SettingsViewTest::paletteFollowsTheTheme_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    // An unset theme and an unknown id both fall back to "nord".
    QTest::newRow("default") << QVariant() << "nord";
    QTest::newRow("light") << QVariant(AppTheme::defaultLight().id) << AppTheme::defaultLight().id;
    QTest::newRow("unknown") << QVariant("no-such-theme") << "nord";
}

void SettingsViewTest::paletteFollowsTheTheme()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    UserDefaults::standard().setValue(SettingsView::themeKey, stored);
    SettingsView *view = openWindow();
    const AppTheme &theme = AppTheme::find(expected);
    // The lambdas read the palette anew on each call, so the checks after the theme change see the
    // new colours.
    const auto isDark = [view] { return ThemeStyle::isDarkPalette(view); };
    const auto accent = [](const AppTheme &t) { return ThemeStyle::palette(t).color(QPalette::Highlight); };
    QCOMPARE(isDark(), theme.isDark);
    QCOMPARE(view->palette().color(QPalette::Highlight), accent(theme));
    // A theme stored while the window shows recolours it at once.
    const AppTheme &other = theme.isDark ? AppTheme::defaultLight() : AppTheme::defaultDark();
    // No events are processed between storing and checking, so the update must happen at once.
    UserDefaults::standard().setValue(SettingsView::themeKey, other.id);
    QCOMPARE(isDark(), other.isDark);
    QCOMPARE(view->palette().color(QPalette::Highlight), accent(other));
}

CORVANE_TEST_MAIN(SettingsViewTest)
#include "SettingsViewTest.moc"
