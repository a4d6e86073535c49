/*
 * Drives the command palette as a user would, through key presses, clicks and the clear button.
 * Each test gets a new AppState, which starts on the files section, a new KeybindingStore and a
 * new view, shown with the search field focused. cleanup destroys them again in reverse order. The
 * tests check the selection limits, that Return or Enter closes the panel before the chosen entry
 * runs, that Escape runs nothing, and that every control has an accessible name.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/CommandPalette/CommandPaletteView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The panel as the user drives it: typing, arrows, Return, Escape, clicks.
class CommandPaletteViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void controlsAreNamed();
    void opensEmptyWithTheFieldFocused();
    void arrowsStopAtTheEndsAndTypingResets();
    void returnRunsAfterClosing_data();
    void returnRunsAfterClosing();
    void noResults();
    void escapeClosesWithoutRunning();
    void clickRunsTheRow();
    void clearButton();

private:
    // Both helpers look up their widget by object name on every call instead of keeping a pointer.
    QLineEdit *field() { return m_view->findChild<QLineEdit *>(QStringLiteral("paletteSearch")); }
    QListView *list() { return m_view->findChild<QListView *>(QStringLiteral("paletteResults")); }

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<KeybindingStore> m_store;
    std::unique_ptr<CommandPaletteView> m_view;
};

void CommandPaletteViewTest::init()
{
    m_state = std::make_unique<AppState>();
    // The section starts on files, so a run can be seen as a change away from it.
    m_state->setSelectedSection(SidebarSection::files);
    m_store = std::make_unique<KeybindingStore>();
    m_view = std::make_unique<CommandPaletteView>(*m_state, *m_store);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->activateWindow();
    // Focus arrives after the window is activated, so the check retries instead of testing once.
    QTRY_VERIFY(field()->hasFocus());
}

void CommandPaletteViewTest::cleanup()
{
    // The view was built on references to the state and the store, so it is destroyed before them.
    m_view.reset();
    m_store.reset();
    m_state.reset();
}

void CommandPaletteViewTest::opensEmptyWithTheFieldFocused()
{
    QVERIFY(m_view->query().isEmpty());
    QCOMPARE(m_view->selectedIndex(), 0);
    // An empty query lists sixteen entries, with the first one selected.
    QCOMPARE(m_view->results().size(), 16);
    QCOMPARE(list()->model()->rowCount(), 16);
    QCOMPARE(list()->currentIndex().row(), 0);
    QCOMPARE(field()->placeholderText(), QStringLiteral("Search sections, repos, files…"));
    QVERIFY(list()->uniformItemSizes());
}

void CommandPaletteViewTest::arrowsStopAtTheEndsAndTypingResets()
{
    QTest::keyClick(field(), Qt::Key_Up);
    QCOMPARE(m_view->selectedIndex(), 0);
    // Twenty presses, half of them with Shift, stop on the last row, 15. Ten plain presses could
    // reach only row 10, so the Shift presses move the selection too.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(field(), Qt::Key_Down, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(m_view->selectedIndex(), 15);
    QCOMPARE(list()->currentIndex().row(), 15);
    QTest::keyClicks(field(), QStringLiteral("s"));
    QCOMPARE(m_view->query(), QStringLiteral("s"));
    // Any change to the query resets the selection to the first row.
    QCOMPARE(m_view->selectedIndex(), 0);
}

void CommandPaletteViewTest::returnRunsAfterClosing_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("section");
    QTest::newRow("return") << "quick" << int(Qt::Key_Return) << 0 << int(SidebarSection::notes);
    QTest::newRow("shift+return runs alike") << "todos" << int(Qt::Key_Return) << int(Qt::ShiftModifier)
                                             << int(SidebarSection::todos);
    // The spaces around the text and its upper case still find the terminal entry, so the query is
    // trimmed and matched regardless of case.
    QTest::newRow("keypad enter") << "  TERMINAL " << int(Qt::Key_Enter) << 0 << int(SidebarSection::terminal);
}

void CommandPaletteViewTest::returnRunsAfterClosing()
{
    QFETCH(QString, query);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, section);
    QTest::keyClicks(field(), query);
    QSignalSpy closed(m_view.get(), &CommandPaletteView::closeRequested);
    bool closedBeforeRun = false;
    // Records whether closeRequested had already been emitted when the section changed, which
    // proves the panel closes before the entry runs.
    connect(m_state.get(), &AppState::selectedSectionChanged, this,
            [&] { closedBeforeRun = closed.count() == 1; });
    QTest::keyClick(field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(closed.count(), 1);
    // The entry does not run during the key press itself; it runs later from the event loop, so
    // the next check retries until the section changes.
    QCOMPARE(m_state->selectedSection(), SidebarSection::files); // not yet: after this key
    QTRY_COMPARE(m_state->selectedSection(), SidebarSection(section));
    QVERIFY(closedBeforeRun);
}

void CommandPaletteViewTest::noResults()
{
    QTest::keyClicks(field(), QStringLiteral("zzzqqq"));
    QVERIFY(m_view->results().isEmpty());
    auto *body = m_view->findChild<QStackedWidget *>();
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("paletteNoResults"));
    QSignalSpy closed(m_view.get(), &CommandPaletteView::closeRequested);
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(field(), Qt::Key_Up);
    // With an empty list the arrows keep the selection at 0, and Return then does nothing, not
    // even close the panel.
    QCOMPARE(m_view->selectedIndex(), 0);
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(closed.count(), 0);
}

void CommandPaletteViewTest::escapeClosesWithoutRunning()
{
    QSignalSpy closed(m_view.get(), &CommandPaletteView::closeRequested);
    QSignalSpy section(m_state.get(), &AppState::selectedSectionChanged);
    QTest::keyClick(field(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    // Gives a deferred run the chance to happen before the check that the section never changed.
    QCoreApplication::processEvents();
    QCOMPARE(section.count(), 0);
}

void CommandPaletteViewTest::clickRunsTheRow()
{
    // The go-to entry, then the command entry of the same Git view.
    QTest::keyClicks(field(), QStringLiteral("branches"));
    // Row 1 holds the command entry; clicking it both selects it and runs it.
    const QModelIndex second = list()->model()->index(1, 0);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(second).center());
    QCOMPARE(m_view->selectedIndex(), 1);
    QTRY_COMPARE(m_state->selectedGitSection(), std::optional<GitSection>(GitSection::branches));
}

void CommandPaletteViewTest::clearButton()
{
    auto *clear = m_view->findChild<QToolButton *>(QStringLiteral("paletteClear"));
    QVERIFY(!clear->isVisible());
    QTest::keyClicks(field(), QStringLiteral("no"));
    QVERIFY(clear->isVisible());
    // Moving the selection first shows that the clear button resets it to 0 as well as emptying
    // the query.
    QTest::keyClick(field(), Qt::Key_Down);
    clear->click();
    QVERIFY(m_view->query().isEmpty());
    QCOMPARE(m_view->selectedIndex(), 0);
    QVERIFY(!clear->isVisible());
}

void CommandPaletteViewTest::controlsAreNamed()
{
    const QStringList unnamed = test::unnamedControls(m_view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(CommandPaletteViewTest)
#include "CommandPaletteViewTest.moc"
