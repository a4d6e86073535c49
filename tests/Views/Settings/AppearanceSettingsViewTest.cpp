#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Models/AppTheme.h"
#include "Models/UIZoom.h"
#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/AppearanceSettingsView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The Appearance pane: the theme picker and its announcement, the zoom stepper and its label.
class AppearanceSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void themeChoiceIsStoredAndAnnouncedOnce();
    void storedThemeFollowsElsewhere();
    void zoomStepsWithinItsBounds();
    void zoomLabelRounds_data();
    void zoomLabelRounds();
    void helpNamesTheZoomChords();

    void controlsAreNamed();
private:
    QComboBox *picker() const { return m_view->findChild<QComboBox *>(QStringLiteral("themePicker")); }
    QLabel *zoomLabel() const { return m_view->findChild<QLabel *>(QStringLiteral("zoomLabel")); }
    QToolButton *stepper(const char *direction) const
    {
        return m_view->findChild<QToolButton *>(QStringLiteral("zoomStepper.") + QLatin1String(direction));
    }

    std::unique_ptr<AppState> m_state;
    KeybindingStore m_keybindings;
    std::unique_ptr<AppearanceSettingsView> m_view;
};

void AppearanceSettingsViewTest::init()
{
    UserDefaults::standard().remove(AppState::themeKey);
    UserDefaults::standard().remove(UIZoom::kDefaultsKey);
    m_state = std::make_unique<AppState>();
    m_view = std::make_unique<AppearanceSettingsView>(*m_state, m_keybindings);
    m_view->show();
}

void AppearanceSettingsViewTest::cleanup()
{
    m_view.reset();
    m_state.reset();
}

void AppearanceSettingsViewTest::themeChoiceIsStoredAndAnnouncedOnce()
{
    QComboBox *themes = picker();
    QCOMPARE(themes->count(), AppTheme::allThemes().size());
    for (int i = 0; i < themes->count(); ++i)
        QCOMPARE(themes->itemText(i), AppTheme::allThemes().at(i).name);
    QCOMPARE(themes->currentData().toString(), QStringLiteral("nord"));

    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    const QString light = AppTheme::defaultLight().id;
    themes->setCurrentIndex(themes->findData(light));
    Q_EMIT themes->activated(themes->currentIndex());
    QCOMPARE(UserDefaults::standard().stringValue(AppState::themeKey), light);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().at(0).toString(), AppNotifications::themeChanged);
    QCOMPARE(posted.first().at(1).toString(), light);
    // The entry already chosen posts nothing.
    Q_EMIT themes->activated(themes->currentIndex());
    QCOMPARE(posted.count(), 1);
}

void AppearanceSettingsViewTest::storedThemeFollowsElsewhere()
{
    UserDefaults::standard().setValue(AppState::themeKey, AppTheme::dracula().id);
    QCOMPARE(picker()->currentData().toString(), AppTheme::dracula().id);
    UserDefaults::standard().setValue(AppState::themeKey, QStringLiteral("no-such-theme"));
    QCOMPARE(picker()->currentIndex(), -1);
}

void AppearanceSettingsViewTest::zoomStepsWithinItsBounds()
{
    QCOMPARE(zoomLabel()->text(), QStringLiteral("Interface zoom: 100%"));
    for (int i = 0; i < 3; ++i)
        stepper("up")->click();
    QCOMPARE(zoomLabel()->text(), QStringLiteral("Interface zoom: 130%"));
    QCOMPARE(UserDefaults::standard().number(UIZoom::kDefaultsKey), std::optional(1.3));
    for (int i = 0; i < 12 && stepper("up")->isEnabled(); ++i)
        stepper("up")->click();
    QCOMPARE(m_state->zoomLevel(), 2.0);
    QCOMPARE(zoomLabel()->text(), QStringLiteral("Interface zoom: 200%"));
    QVERIFY(!stepper("up")->isEnabled());
    for (int i = 0; i < 20 && stepper("down")->isEnabled(); ++i)
        stepper("down")->click();
    QCOMPARE(m_state->zoomLevel(), 0.8);
    QCOMPARE(zoomLabel()->text(), QStringLiteral("Interface zoom: 80%"));
    QVERIFY(!stepper("down")->isEnabled());
    // The zoom changed elsewhere (a chord) shows at once.
    m_state->resetZoom();
    QCOMPARE(zoomLabel()->text(), QStringLiteral("Interface zoom: 100%"));
    QVERIFY(stepper("down")->isEnabled());
}

void AppearanceSettingsViewTest::zoomLabelRounds_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("label");
    QTest::newRow("1.25") << 1.25 << "Interface zoom: 125%";
    QTest::newRow("1.3 inexact") << 1.0 + 0.1 + 0.1 + 0.1 << "Interface zoom: 130%";
}

void AppearanceSettingsViewTest::zoomLabelRounds()
{
    QFETCH(double, zoom);
    QFETCH(QString, label);
    QCOMPARE(AppearanceSettingsView::zoomLabel(zoom), label);
}

void AppearanceSettingsViewTest::helpNamesTheZoomChords()
{
    const QString expected = QStringLiteral("Scales the whole window. Also adjustable with Ctrl+Shift+=, "
                                            "Ctrl+Shift+\u2212, and Ctrl+Shift+0.");
    bool found = false;
    for (QLabel *label : m_view->findChildren<QLabel *>())
        found = found || label->text() == expected;
    QVERIFY2(found, qPrintable(m_keybindings.zoomChordsText()));
}

void AppearanceSettingsViewTest::controlsAreNamed()
{
    QWidget *view = m_view.get();
    const QStringList unnamed = test::unnamedControls(view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(AppearanceSettingsViewTest)
#include "AppearanceSettingsViewTest.moc"
