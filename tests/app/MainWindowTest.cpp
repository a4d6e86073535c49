/*
 * Drives the whole main window over a temporary Git repository saved as the last repository:
 * section routing from the sidebar, menus and key chords, change badges, repository tabs, the
 * bottom terminal, notifications, zoom, the command palette, the cheat sheet, accessibility, and a
 * separate application process for single-instance hand-over and SIGTERM. initTestCase installs
 * the terminal session factories, makes the repository with one commit, points the Git host at a
 * local address and stores a token. init rebuilds the state, the keybindings and the window for
 * each test and waits until the Git view model has opened the repository. cleanup destroys them
 * again, and cleanupTestCase deletes the token.
 */
#include <csignal>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "Platform/AppNotifications.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Services/ClaudeSessionService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/KeybindingStore.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Services/BranchTracker.h"
#include "Views/AgentPaneView.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/Chat/SessionListView.h"
#include "Views/MainToolbar.h"
#include "Views/RepoTabBar.h"
#include "Views/SidebarView.h"
#include "Views/TerminalSectionView.h"
#include "Views/TerminalSession.h"
#include "Views/UnavailableSectionView.h"
#include "Views/WorkflowTerminalView.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/MainMenus.h"
#include "support/AccessibleNames.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

// The whole main window over a saved repository, as the application entry builds it.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startsOverTheSavedRepository();
    void sidebarRoutesSections_data();
    void sidebarRoutesSections();
    void menusRouteSections();
    void badgesFollowARealChange();
    void repositoryTabs();
    void sessionRowResumesInANewAgentPane();
    void bottomTerminalToggles();
    void markdownNotificationsTakeOnlyLocalFiles();
    void menusShowNoTerminalChords();
    void menuCommands();
    void rebindShowsEverywhereAtOnce();
    void paletteOpensAndRuns();
    void zoomScalesTheContent();
    void newChatAddsAnAgentPane();
    void theWindowFitsItsScreen();
    void closingTheOnlyPaneInAnotherRepository();
    void buttonAndMenuTextsHaveNoMnemonics();
    void notificationClickRevealsTheAgentPane();
    void interactiveWidgetsHaveAccessibleNames();
    void sigtermQuitsCleanlyAndSecondStartHandsOver();

private:
    SidebarView *sidebar() const { return m_window->sidebar(); }

    // The repository lasts for the whole test case; the other three are rebuilt by init for each
    // test. The window holds references to the state and the keybindings, which is why cleanup
    // destroys it first.
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<KeybindingStore> m_keybindings;
    std::unique_ptr<ContentView> m_window;
};

void MainWindowTest::initTestCase()
{
    // SHELL is fixed for the test run before any terminal is created.
    qputenv("SHELL", "/bin/bash");
    // Both session factories are installed before any window is built.
    ZshTerminalSession::installFactory();
    TerminalSession::installFactory();
    m_repo = std::make_unique<TempGitRepo>();
    // One commit gives the repository a branch and a history, and leaves a clean tree, so change
    // badges start at zero.
    m_repo->commitFiles({{QStringLiteral("README.md"), QByteArray("# hello\n")}}, QStringLiteral("first"));
    // Signed in, so the Git section shows its screens; nothing reaches a real host.
    GitHubService::setApiBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    GitHubService::setWebBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_window")));
}

void MainWindowTest::cleanupTestCase()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

void MainWindowTest::init()
{
    // init saves the repository as the last one, so loadSavedState opens it.
    UserDefaults::standard().setValue(AppState::lastRepoKey, m_repo->path());
    // These keys are cleared so that each test starts without the bottom terminal and with only
    // the saved repository's tab.
    UserDefaults::standard().remove(ContentView::kShowTerminalKey);
    UserDefaults::standard().remove(AppState::openRepoTabsKey);
    m_state = std::make_unique<AppState>();
    // A short Git poll, so file changes reach the badges within a test's wait.
    m_state->setGitPollInterval(50);
    m_state->loadSavedState();
    // startUp registers the defaults that startsOverTheSavedRepository reads back.
    CorvaneLiteApp::startUp(UserDefaults::standard());
    m_keybindings = std::make_unique<KeybindingStore>();
    m_window = std::make_unique<ContentView>(*m_state, *m_keybindings);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Every test may assume a Git view model whose current repository is the saved one.
    QTRY_VERIFY(m_state->gitVM());
    QTRY_COMPARE(m_state->currentRepoPath(), m_repo->path());
}

void MainWindowTest::cleanup()
{
    m_window.reset();
    // Undoes rebinds made by a test, so they do not carry over to the next one.
    if (m_keybindings)
        m_keybindings->resetAll();
    m_keybindings.reset();
    m_state.reset();
}

void MainWindowTest::startsOverTheSavedRepository()
{
    QCOMPARE(m_state->gitVM()->repoURL(), m_repo->path());
    // These come from the defaults that startUp registered in init.
    QCOMPARE(UserDefaults::standard().number(QStringLiteral("NSInitialToolTipDelay")), std::optional<double>(100));
    QCOMPARE(UserDefaults::standard().boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(true));
    // The agents section is first; sidebar, toolbar and menus are all there.
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);
    QVERIFY(sidebar()->isVisible());
    QVERIFY(m_window->toolbar()->newChatButton()->isVisible());
    QVERIFY(m_window->menus()->action(QStringLiteral("menu.toggleTerminal")));
    QVERIFY(sidebar()->width() >= 200);
}

void MainWindowTest::sidebarRoutesSections_data()
{
    QTest::addColumn<QString>("entry");
    // The entry is the object name of a sidebar button. The view is a namespaced class name, or
    // otherwise an unavailable section's title.
    QTest::addColumn<QString>("view"); // class name of the detail, or the unavailable section's title
    QTest::newRow("agents") << "sectionEntry.chat" << "corvane::ClaudeTerminalSplitView";
    QTest::newRow("sessions") << "sectionEntry.sessions" << "corvane::SessionListView";
    QTest::newRow("terminal") << "sectionEntry.terminal" << "corvane::TerminalSectionView";
    QTest::newRow("notes") << "sectionEntry.notes" << "corvane::NotesView";
    QTest::newRow("toolkit") << "sectionEntry.customize" << "corvane::CustomizeView";
    QTest::newRow("cockpit") << "sectionEntry.cockpit" << "corvane::CockpitView";
    QTest::newRow("git history") << "gitEntry.history" << "corvane::GitSectionView";
    QTest::newRow("git pull requests") << "gitEntry.pullRequests" << "corvane::GitSectionView";
    QTest::newRow("files") << "sectionEntry.files" << "corvane::GitContentView";
}

void MainWindowTest::sidebarRoutesSections()
{
    QFETCH(QString, entry);
    QFETCH(QString, view);
    auto *button = sidebar()->findChild<QAbstractButton *>(entry);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget *detail = m_window->detailView();
    QVERIFY(detail);
    // A value with the namespace prefix is compared as a class name. Any other value is looked for
    // as an UnavailableSectionView title, on the detail itself or inside it.
    if (view.startsWith(QStringLiteral("corvane::"))) {
        QCOMPARE(detail->metaObject()->className(), view.toLatin1());
    } else {
        auto *unavailable = qobject_cast<UnavailableSectionView *>(detail);
        if (!unavailable)
            unavailable = detail->findChild<UnavailableSectionView *>();
        QVERIFY(unavailable);
        QCOMPARE(unavailable->title(), view);
    }
    // Selecting a section entry clears the Git sub-view; a Git entry keeps the section.
    if (entry.startsWith(QStringLiteral("gitEntry")))
        QVERIFY(m_state->selectedGitSection());
    else
        QVERIFY(!m_state->selectedGitSection());
    // The clicked entry is marked as selected, which tells it apart from the other entries.
    QVERIFY(qobject_cast<SidebarEntry *>(button)->isSelected());
}

void MainWindowTest::menusRouteSections()
{
    // A Git menu entry sets the sub-section and selects the matching Git entry in the sidebar.
    m_window->menus()->action(QStringLiteral("menu.git.branches"))->trigger();
    QCOMPARE(m_state->selectedGitSection(), std::optional<GitSection>(GitSection::branches));
    QVERIFY(sidebar()->sectionList()->gitEntry(GitSection::branches)->isSelected());
    m_window->menus()->action(QStringLiteral("menu.section.sessions"))->trigger();
    QVERIFY(!m_state->selectedGitSection());
    QCOMPARE(m_state->selectedSection(), SidebarSection::sessions);
    QVERIFY(qobject_cast<SessionListView *>(m_window->detailView()));
    QPointer<QWidget> before = m_window->detailView();
    m_window->menus()->action(QStringLiteral("menu.section.terminal"))->trigger();
    QVERIFY(qobject_cast<TerminalSectionView *>(m_window->detailView()));
    // Polled, because the old view is deleted later; the QPointer goes null only once it is gone.
    QTRY_VERIFY(!before); // the previous view is not kept
}

void MainWindowTest::badgesFollowARealChange()
{
    // Badges start at zero on the clean tree left by initTestCase.
    QCOMPARE(sidebar()->badges().changes, 0);
    m_repo->writeFile(QStringLiteral("new.txt"), "changed\n");
    m_repo->writeFile(QStringLiteral("README.md"), "# changed\n");
    // One new untracked file plus one modified tracked file count as 2, found by the short Git
    // poll set in init.
    QTRY_COMPARE(sidebar()->badges().changes, 2);
    SidebarEntry *changes = sidebar()->sectionList()->gitEntry(GitSection::changes);
    QCOMPARE(changes->badgeText(), QStringLiteral("changes"));
    QVERIFY(changes->compactDot());
    QFile::remove(m_repo->path() + QStringLiteral("/new.txt"));
    // With the new file removed and README restored from the index, the tree is clean again and
    // the count returns to 0.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("README.md")});
    QTRY_COMPARE(sidebar()->badges().changes, 0);
    QVERIFY(!changes->compactDot());
}

void MainWindowTest::repositoryTabs()
{
    // The changes sub-view holds the repository tab bar.
    m_window->menus()->action(QStringLiteral("menu.git.changes"))->trigger();
    auto *tabs = m_window->detailView()->findChild<RepoTabBar *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->tabWidgets().size(), 1);
    QVERIFY(tabs->tabWidgets().first()->isCurrent());
    QVERIFY(sidebar()->sectionList()->repoChip()->isVisible());

    TempGitRepo other;
    // The picker is replaced, so adding a tab opens the other repository without a folder dialog.
    tabs->setFolderPicker([&other](QWidget *) { return other.path(); });
    tabs->addButton()->click();
    // The added repository becomes current, and its tab, the second one, is the current tab.
    QTRY_COMPARE(m_state->currentRepoPath(), other.path());
    QTRY_COMPARE(tabs->tabWidgets().size(), 2);
    QVERIFY(tabs->tabWidgets()[1]->isCurrent());
    QVERIFY(!tabs->tabWidgets()[0]->isCurrent());
    // The first tab switches back; closing it leaves the other one.
    QTest::mouseClick(tabs->tabWidgets()[0], Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(m_state->currentRepoPath(), m_repo->path());
    // Closing the current tab leaves one tab and makes its repository current.
    tabs->tabWidgets()[0]->closeButton()->click();
    QTRY_COMPARE(tabs->tabWidgets().size(), 1);
    QTRY_COMPARE(m_state->currentRepoPath(), other.path());
}

void MainWindowTest::sessionRowResumesInANewAgentPane()
{
    // A stub transcript of the default agent for this repository.
    const QString folder = ClaudeSessionService::projectDirectory(m_repo->path());
    QVERIFY(QDir().mkpath(folder));
    QFile transcript(folder + QStringLiteral("/5e55-1011.jsonl"));
    QVERIFY(transcript.open(QIODevice::WriteOnly));
    // One JSON line with a user message; the list shows its text as the row's accessible name.
    transcript.write(R"({"type":"user","message":{"role":"user","content":"Fix the build"}})" "\n");
    transcript.close();

    QTest::mouseClick(sidebar()->findChild<QAbstractButton *>(QStringLiteral("sectionEntry.sessions")), Qt::LeftButton);
    auto *list = qobject_cast<SessionListView *>(m_window->detailView());
    QVERIFY(list);
    QTRY_COMPARE(list->rows().size(), 1);
    QCOMPARE(list->rows().first()->accessibleName(), QStringLiteral("Fix the build"));
    // Clicking a row switches to the chat section and adds a pane that resumes this session.
    QTest::mouseClick(list->rows().first(), Qt::LeftButton);
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);
    QVERIFY(qobject_cast<ClaudeTerminalSplitView *>(m_window->detailView()));
    const auto panes = m_state->getClaudeTerminalSplitVM()->panes();
    QVERIFY(std::any_of(panes.cbegin(), panes.cend(), [](const ClaudeTerminalSplitViewModel::Pane &pane) {
        return pane.sessionId == std::optional<QString>(QStringLiteral("5e55-1011"));
    }));
}

void MainWindowTest::bottomTerminalToggles()
{
    // No panel yet, because init cleared the stored flag.
    QVERIFY(!m_window->bottomTerminal());
    m_window->toolbar()->terminalButton()->click();
    QVERIFY(m_window->bottomTerminal());
    QVERIFY(m_window->bottomTerminal()->isVisible());
    QCOMPARE(UserDefaults::standard().boolean(ContentView::kShowTerminalKey), std::optional<bool>(true));
    // A new window starts with the panel as it was left.
    m_window.reset();
    m_window = std::make_unique<ContentView>(*m_state, *m_keybindings);
    QVERIFY(m_window->bottomTerminal());
    // The toggle notification hides the panel and stores false.
    AppNotifications::instance().post(AppNotifications::toggleTerminal);
    QVERIFY(!m_window->bottomTerminal());
    QCOMPARE(UserDefaults::standard().boolean(ContentView::kShowTerminalKey), std::optional<bool>(false));
}

void MainWindowTest::markdownNotificationsTakeOnlyLocalFiles()
{
    const QString note = m_repo->path() + QStringLiteral("/README.md");
    // Neither a plain string nor a remote URL opens anything: the section and the selected file
    // stay as they were.
    AppNotifications::instance().post(AppNotifications::openMarkdownFile, note); // text, not a URL
    AppNotifications::instance().post(AppNotifications::openMarkdownFile, QUrl(QStringLiteral("https://x.org/a.md")));
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);
    QVERIFY(m_state->selectedFileURL().isEmpty());
    // A Git sub-view is set first, so the check below shows that opening a file clears it.
    m_state->setSelectedGitSection(GitSection::tags);
    AppNotifications::instance().post(AppNotifications::openMarkdownFile, QUrl::fromLocalFile(note));
    // A local file URL switches to the files section and selects the file's local path.
    QCOMPARE(m_state->selectedSection(), SidebarSection::files);
    QVERIFY(!m_state->selectedGitSection());
    QCOMPARE(m_state->selectedFileURL(), note);
}

void MainWindowTest::interactiveWidgetsHaveAccessibleNames()
{
    // The terminal panel is opened so that its controls are part of the scan.
    m_window->toolbar()->terminalButton()->click();
    const QStringList unnamed = test::unnamedControls(m_window.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    // Menus and the main split are named for what they hold, not for their object names.
    for (QWidget *widget : m_window->findChildren<QWidget *>()) {
        // Only menus and splitters are checked, and only those named by the app and not with Qt's
        // internal "qt_" prefix.
        if (!qobject_cast<QMenu *>(widget) && !qobject_cast<QSplitter *>(widget))
            continue;
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(widget->accessibleName() != widget->objectName(), qPrintable(widget->objectName()));
    }
}

void MainWindowTest::menusShowNoTerminalChords()
{
    // Chords are text beside the item; the key monitor answers them, no Qt shortcut does.
    QStringList shown;
    // Every menu action has no Qt shortcut and no "&" in its text; the chord is shown as text
    // only.
    for (QAction *action : m_window->menuBar()->findChildren<QAction *>()) {
        QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->objectName()));
        QVERIFY2(!action->text().contains(u'&'), qPrintable(action->text()));
        const QString chord = MainMenus::chordText(action);
        // Save is left out of the list, because its Ctrl+S is meant to reach the terminal.
        if (!chord.isEmpty() && action->objectName() != QLatin1String("menu.save"))
            shown << chord;
    }
    // A bare Ctrl+letter or Ctrl+digit belongs to the program in a terminal; Save is let
    // through to it while a terminal has focus.
    static const QRegularExpression ctrlOnly(QStringLiteral("^Ctrl\\+[A-Z0-9]$"));
    for (const QString &chord : shown)
        QVERIFY2(!ctrlOnly.match(chord).hasMatch(), qPrintable(chord));
    const auto chord = [this](const char *name) {
        return MainMenus::chordText(m_window->menus()->action(QString::fromLatin1(name)));
    };
    QCOMPARE(chord("menu.section.chat"), QStringLiteral("Ctrl+Shift+1"));
    QCOMPARE(chord("menu.section.customize"), QStringLiteral("Ctrl+Shift+8"));
    QCOMPARE(chord("menu.git.worktrees"), QStringLiteral("Ctrl+Shift+Alt+7"));
    QCOMPARE(chord("menu.toggleTerminal"), QStringLiteral("Ctrl+Shift+Alt+T"));
    QCOMPARE(chord("menu.terminalAlias"), QStringLiteral("Ctrl+Shift+T"));
    QCOMPARE(chord("menu.zoomIn"), QStringLiteral("Ctrl+Shift+Plus"));
    QCOMPARE(chord("menu.zoomReset"), QStringLiteral("Ctrl+Shift+0"));
    QCOMPARE(chord("menu.save"), QStringLiteral("Ctrl+S"));
    // The menu text carries the chord after a tab, so it shows in the item's shortcut column.
    QCOMPARE(m_window->menus()->action(QStringLiteral("menu.zoomIn"))->text(), QStringLiteral("Zoom In\tCtrl+Shift+Plus"));
    QCOMPARE(m_window->toolbar()->terminalButton()->toolTip(), QStringLiteral("Terminal (Ctrl+Shift+Alt+T)"));
    QCOMPARE(m_window->toolbar()->searchButton()->toolTip(), QStringLiteral("Search (Ctrl+Shift+K)"));
    // A US keyboard delivers Ctrl+Shift+2 as Ctrl+Shift+@: both forms select the section.
    m_window->sidebar()->setFocus();
    // Ctrl+Shift+@ is handled as Ctrl+Shift+2, which selects sessions, the second section.
    QTest::keyClick(m_window.get(), Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_state->selectedSection(), SidebarSection::sessions);
    // The digit form selects the third section, cockpit.
    QTest::keyClick(m_window.get(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_state->selectedSection(), SidebarSection::cockpit);
    // Alt alone leaves the menu bar alone.
    QTest::keyClick(m_window.get(), Qt::Key_Alt, Qt::AltModifier);
    QVERIFY(!m_window->menuBar()->activeAction());
    QVERIFY(!m_window->menuBar()->hasFocus());
}

void MainWindowTest::menuCommands()
{
    // The chord is handled through the key monitor, so the section is polled instead of read at
    // once.
    QTest::keyClick(m_window.get(), Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(m_state->selectedSection(), SidebarSection::sessions);
    m_window->menus()->action(QStringLiteral("menu.git.history"))->trigger();
    // The terminal alias selects the terminal section and clears the Git sub-view set on the line
    // before.
    m_window->menus()->action(QStringLiteral("menu.terminalAlias"))->trigger();
    QVERIFY(!m_state->selectedGitSection());
    QCOMPARE(m_state->selectedSection(), SidebarSection::terminal);
    // The cycle wraps at both ends and leaves a Git sub-view.
    m_window->menus()->action(QStringLiteral("menu.section.chat"))->trigger();
    m_state->setSelectedGitSection(GitSection::tags);
    // Previous from chat, the first section, wraps to customize, the last listed one, and leaves
    // the Git sub-view.
    m_window->menus()->action(QStringLiteral("menu.sectionPrev"))->trigger();
    QVERIFY(!m_state->selectedGitSection());
    QCOMPARE(m_state->selectedSection(), SidebarSection::customize);
    // Next from customize wraps to chat, and one more step reaches sessions.
    m_window->menus()->action(QStringLiteral("menu.sectionNext"))->trigger();
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);
    m_window->menus()->action(QStringLiteral("menu.sectionNext"))->trigger();
    QCOMPARE(m_state->selectedSection(), SidebarSection::sessions);
    m_state->setSelectedSection(SidebarSection::workHub); // not listed: back to the first
    m_window->menus()->action(QStringLiteral("menu.sectionNext"))->trigger();
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);

    // Save belongs to the file-editor window: the main window has nothing to save.
    m_window->menus()->fileMenu()->popup(QPoint(0, 0));
    QVERIFY(!m_window->menus()->action(QStringLiteral("menu.save"))->isEnabled());
    m_window->menus()->fileMenu()->hide();
}

void MainWindowTest::rebindShowsEverywhereAtOnce()
{
    const KeyAction zoomIn = KeyAction::plain(KeyAction::Kind::zoomIn);
    // Ctrl+Shift+/ opens the cheat sheet, whose labels are read while it stays open.
    QTest::keyClick(m_window.get(), Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->cheatSheet());
    // Finds the Zoom In chord label by its accessible name; returns false if no such label exists.
    const auto sheetShows = [this](const QString &chord) {
        for (QLabel *label : m_window->cheatSheet()->findChildren<QLabel *>(QStringLiteral("cheatSheetChord"))) {
            if (label->accessibleName() == QStringLiteral("Zoom In chord"))
                return label->text() == chord;
        }
        return false;
    };
    QVERIFY(sheetShows(QStringLiteral("Ctrl+Shift+Plus")));
    // The rebind shows at once in the menu chord text and in the open cheat sheet, without
    // reopening either.
    QVERIFY(m_keybindings->rebind(zoomIn, KeyChord::make(QStringLiteral("i"), 7)));
    QCOMPARE(MainMenus::chordText(m_window->menus()->action(QStringLiteral("menu.zoomIn"))),
             QStringLiteral("Ctrl+Shift+Alt+I"));
    QVERIFY(sheetShows(QStringLiteral("Ctrl+Shift+Alt+I")));
    // The new chord works, the old one no longer does.
    m_state->setZoomLevel(1.0);
    // The old chord no longer zooms, so the level stays 1.0; the new chord adds one step, reaching
    // 1.1.
    QTest::keyClick(m_window.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_state->zoomLevel(), 1.0);
    QTest::keyClick(m_window.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(m_state->zoomLevel(), 1.1);
    // resetAll puts back the default chord, and the open sheet shows it again.
    m_keybindings->resetAll();
    QVERIFY(sheetShows(QStringLiteral("Ctrl+Shift+Plus")));
    // The cheat sheet: its chord closes it; Escape does not; a click outside does.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(m_window->cheatSheet());
    // The opening chord closes the sheet. Here it arrives as Ctrl+Shift+?, the shifted form of the
    // slash.
    QTest::keyClick(m_window.get(), Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!m_window->cheatSheet());
    QTest::keyClick(m_window.get(), Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
    // The sheet sits on a backdrop widget; a click near the backdrop's corner counts as a click
    // outside the sheet.
    QWidget *backdrop = m_window->cheatSheet()->parentWidget();
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!m_window->cheatSheet());
}

void MainWindowTest::paletteOpensAndRuns()
{
    // Ctrl+Shift+K opens the palette, the same chord as the toolbar Search tooltip checked in
    // menusShowNoTerminalChords.
    QTest::keyClick(m_window.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_window->commandPalette());
    auto *field = m_window->commandPalette()->findChild<QLineEdit *>(QStringLiteral("paletteSearch"));
    QTRY_VERIFY(field->hasFocus());
    // Return runs the command found for "quick", which closes the palette and selects the notes
    // section.
    QTest::keyClicks(field, QStringLiteral("quick"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!m_window->commandPalette());
    QTRY_COMPARE(m_state->selectedSection(), SidebarSection::notes);
    // The toolbar's Search opens a fresh one; its own command closes and opens it again.
    m_window->toolbar()->searchButton()->click();
    QVERIFY(m_window->commandPalette());
    field = m_window->commandPalette()->findChild<QLineEdit *>(QStringLiteral("paletteSearch"));
    // A fresh palette: the earlier search text is not kept.
    QVERIFY(field->text().isEmpty());
    QPointer<QWidget> first = m_window->commandPalette();
    // The palette's own command closes this instance and opens a new one, so the QPointer to the
    // first goes null while a palette is still open.
    QTest::keyClicks(field, QStringLiteral("command palette"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!first);
    QTRY_VERIFY(m_window->commandPalette());
    QTest::keyClick(m_window->commandPalette(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->commandPalette());
}

void MainWindowTest::zoomScalesTheContent()
{
    m_state->setZoomLevel(1.0);
    // The work hub detail has a title label whose pixel size is measured before zooming.
    m_state->setSelectedSection(SidebarSection::workHub);
    auto *before = m_window->detailView()->findChild<QLabel *>(QStringLiteral("workHubTitle"));
    QVERIFY(before);
    const int titleSize = QFontInfo(before->font()).pixelSize();
    SidebarEntry *entry = sidebar()->sectionList()->sectionEntry(SidebarSection::notes);
    const int rowHeight = entry->sizeHint().height();
    const int cardHeight = sidebar()->accountCard()->sizeHint().height();

    // Five steps from 1.0 reach 1.5, at 0.1 per step.
    for (int step = 0; step < 5; ++step)
        m_window->menus()->action(QStringLiteral("menu.zoomIn"))->trigger();
    QCOMPARE(m_state->zoomLevel(), 1.5);
    auto *after = m_window->detailView()->findChild<QLabel *>(QStringLiteral("workHubTitle"));
    QVERIFY(after);
    // The title, the sidebar row and the account card all grow, which shows the zoom reaches the
    // detail, the sidebar and its card.
    QVERIFY(QFontInfo(after->font()).pixelSize() > titleSize);
    QVERIFY(entry->sizeHint().height() > rowHeight);
    QVERIFY(sidebar()->accountCard()->sizeHint().height() > cardHeight);

    // The agent panes apply the zoom themselves: their view is kept.
    m_window->menus()->action(QStringLiteral("menu.section.chat"))->trigger();
    QPointer<QWidget> panes = m_window->detailView();
    // Zooming out from 1.5 gives 1.4, and the chat detail is the same widget as before.
    m_window->menus()->action(QStringLiteral("menu.zoomOut"))->trigger();
    QCOMPARE(m_state->zoomLevel(), 1.4);
    QCOMPARE(m_window->detailView(), panes.data());
    m_window->menus()->action(QStringLiteral("menu.zoomReset"))->trigger();
    QCOMPARE(m_state->zoomLevel(), 1.0);
    // Resetting to 1.0 brings the sidebar row back to its exact height from before.
    QCOMPARE(entry->sizeHint().height(), rowHeight);
}

void MainWindowTest::newChatAddsAnAgentPane()
{
    // The pane count is read first, so the check allows for panes that already exist.
    const qsizetype before = m_state->getClaudeTerminalSplitVM()->panes().size();
    m_window->toolbar()->newChatButton()->click();
    QCOMPARE(m_state->getClaudeTerminalSplitVM()->panes().size(), before + 1);
}

// The only pane works in a repository other than the open one; closing it starts a fresh pane in the
// open one, which drops the old folder from the branch tracker while the pane row answers the change.
void MainWindowTest::closingTheOnlyPaneInAnotherRepository()
{
    TempGitRepo other;
    other.commitFiles({{QStringLiteral("f.txt"), QByteArray("1\n")}}, QStringLiteral("one"));
    ClaudeTerminalSplitViewModel *panes = m_state->getClaudeTerminalSplitVM();
    const auto pane = ClaudeTerminalSplitViewModel::Pane::make(other.path(), true);
    // This single pane in the other repository replaces all panes and is made active.
    panes->setPanes({pane});
    panes->setActivePaneId(pane.id);
    m_state->setSelectedSection(SidebarSection::chat);
    auto *row = m_window->findChild<ClaudeTerminalSplitView *>();
    QVERIFY(row);
    auto *tracker = row->findChild<BranchTracker *>();
    QVERIFY(tracker);
    // Polled until the tracker has read the other repository's branch, named main.
    QTRY_COMPARE(tracker->branches().value(other.path()), QStringLiteral("main"));

    QToolButton *close = nullptr;
    // The close button may appear later, so it is looked up again on each poll until found and
    // visible.
    QTRY_VERIFY((close = row->findChild<QToolButton *>(QStringLiteral("paneCloseButton"))) && close->isVisible());
    QCOMPARE(close->accessibleName(), QStringLiteral("Close and start a fresh chat"));
    QTest::mouseClick(close, Qt::LeftButton);
    // The old folder leaves the tracker, one pane remains, it is no longer in the other
    // repository, and the row shows one pane view.
    QTRY_VERIFY(!tracker->branches().contains(other.path()));
    QCOMPARE(panes->panes().size(), 1);
    QVERIFY(panes->panes().first().repoPath != std::optional<QString>(other.path()));
    QTRY_COMPARE(row->findChildren<AgentPaneView *>().size(), 1);
}

// The app uses no keyboard mnemonics: an "&" in a button's or a menu entry's text is the
// character itself ("Save & Run"), escaped so that Qt does not draw "Save _Run".
void MainWindowTest::buttonAndMenuTextsHaveNoMnemonics()
{
    QStringList marked;
    const auto check = [&marked](const QString &where, const QString &text) {
        // Flags text with a mnemonic, or with an "&" left after removing each "&&" escape: "Save &
        // Run" is flagged, "Save && Run" passes.
        if (!QKeySequence::mnemonic(text).isEmpty() || QString(text).remove(QStringLiteral("&&")).contains(u'&'))
            marked << where + QStringLiteral(": ") + text;
    };
    // Each sweep scans the window's buttons and actions and the menu bar's actions, prefixing menu
    // entries with "menu ".
    const auto sweep = [&] {
        for (const QAbstractButton *button : m_window->findChildren<QAbstractButton *>())
            check(button->objectName(), button->text());
        for (const QAction *action : m_window->findChildren<QAction *>())
            check(action->objectName(), action->text());
        for (const QAction *action : m_window->menuBar()->findChildren<QAction *>())
            check(QStringLiteral("menu ") + action->objectName(), action->text());
    };
    QStringList entries;
    for (const QAbstractButton *button : sidebar()->findChildren<QAbstractButton *>()) {
        if (button->objectName().startsWith(QStringLiteral("sectionEntry.")) ||
            button->objectName().startsWith(QStringLiteral("gitEntry.")))
            entries << button->objectName();
    }
    // More than five entries, so the sweep covers several detail views and not only the first one.
    QVERIFY(entries.size() > 5);
    for (const QString &entry : std::as_const(entries)) {
        auto *button = sidebar()->findChild<QAbstractButton *>(entry);
        QTest::mouseClick(button, Qt::LeftButton);
        // Lets the newly chosen detail view be built before it is swept.
        QCoreApplication::processEvents();
        sweep();
    }
    // Widgets that stay across sections are seen by every sweep; duplicates are removed so each
    // fault is listed once.
    marked.removeDuplicates();
    QCOMPARE(marked, QStringList());
}

void MainWindowTest::notificationClickRevealsTheAgentPane()
{
    ClaudeTerminalSplitViewModel *panes = m_state->getClaudeTerminalSplitVM();
    m_window->toolbar()->newChatButton()->click();
    m_window->toolbar()->newChatButton()->click();
    const QList<ClaudeTerminalSplitViewModel::Pane> all = panes->panes();
    // At least two panes, so the pane revealed below is not the active one.
    QVERIFY(all.size() >= 2);
    const QUuid first = all.first().id;
    panes->setActivePaneId(all.last().id);
    m_state->setSelectedGitSection(GitSection::branches);
    // The user clicks an agent's notice on the desktop.
    Q_EMIT DesktopNotifications::shared().actionInvoked(
        QStringLiteral("presence-1"), {{QStringLiteral("agentId"), first.toString(QUuid::WithoutBraces).toLower()}},
        DesktopNotifications::defaultAction);
    // The pane becomes active, the Git sub-view is cleared and the chat section is shown.
    QCOMPARE(panes->activePaneId(), first);
    QVERIFY(!m_state->selectedGitSection());
    QCOMPARE(m_state->selectedSection(), SidebarSection::chat);
    // A pane that was closed meanwhile changes nothing.
    m_state->setSelectedSection(SidebarSection::notes);
    // A fresh UUID matches no pane, so the section and the active pane stay as they were.
    Q_EMIT DesktopNotifications::shared().actionInvoked(
        QStringLiteral("presence-2"), {{QStringLiteral("agentId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}},
        DesktopNotifications::defaultAction);
    QCOMPARE(m_state->selectedSection(), SidebarSection::notes);
    QCOMPARE(panes->activePaneId(), first);
}

void MainWindowTest::sigtermQuitsCleanlyAndSecondStartHandsOver()
{
    // The application binary is looked up next to the test binary's folder; the test is skipped if
    // it has not been built.
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/corvane-lite");
    if (!QFileInfo(app).isExecutable())
        QSKIP("the application is not built");
    // A process of its own: its own home and runtime folder, outside the test harness.
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/Corvane Lite")));
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder is owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString defaultsFile = home + QStringLiteral("/.config/Corvane Lite/defaults.json");
    {
        QFile f(defaultsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The defaults file is seeded with the obsolete setting, to show that a start-up outside
        // the harness removes it.
        f.write(QJsonDocument(QJsonObject{{"buildPermissionMode", "plan"}}).toJson());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the child does not count as running under the harness, so it does its
    // full start-up.
    env.remove(QStringLiteral("XCTestSessionIdentifier"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The offscreen platform lets the child run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString socket = runtime + QStringLiteral("/corvane-lite/") + SingleInstance::kSocketName;

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(app, {});
    QVERIFY(first.waitForStarted());
    // The single-instance socket appearing shows the first instance is up and listening.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    // A second start hands its file over and ends by itself.
    const QString note = root.filePath(QStringLiteral("note.md"));
    {
        QFile noteFile(note);
        QVERIFY(noteFile.open(QIODevice::WriteOnly));
    }
    QProcess second;
    second.setProcessEnvironment(env);
    // Started with the file, the second instance passes it to the first and exits with 0 while the
    // first keeps running.
    second.start(app, {note});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit); // not killed by the signal
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
    // The start-up outside the harness removed the obsolete setting, and the file is whole.
    QFile f(defaultsFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file still parses as JSON and no longer holds the obsolete key.
    const QJsonObject saved = QJsonDocument::fromJson(f.readAll()).object();
    QVERIFY(!saved.contains(QStringLiteral("buildPermissionMode")));
}

void MainWindowTest::theWindowFitsItsScreen()
{
    const QRect available = m_window->screen()->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    // The frame's top-left lies on the screen's available area.
    QVERIFY2(available.contains(frame.topLeft()), qPrintable(QStringLiteral("frame at %1,%2 on a screen at %3,%4")
                                                                 .arg(frame.left()).arg(frame.top())
                                                                 .arg(available.left()).arg(available.top())));
    // Width is min(default, available) raised to the minimum: with a default of 1400 and a minimum
    // of 1000, a 1280-wide area gives 1280 and a 900-wide one gives 1000.
    QCOMPARE(m_window->width(), std::max(std::min(ContentView::kDefaultSize.width(), available.width()),
                                         ContentView::kMinimumSize.width()));
    QCOMPARE(m_window->height(), std::max(std::min(ContentView::kDefaultSize.height(), available.height()),
                                          ContentView::kMinimumSize.height()));
}

CORVANE_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
