#include <csignal>
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "Platform/AppNotifications.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/MainToolbar.h"
#include "Views/TerminalSession.h"
#include "Views/WorkflowTerminalView.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/MainMenus.h"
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
    void init();
    void cleanup();
    void startsOverTheSavedRepository();
    void bottomTerminalToggles();
    void interactiveWidgetsHaveAccessibleNames();
    void menusShowNoTerminalChords();
    void newChatAddsAnAgentPane();
    void sigtermQuitsCleanlyAndSecondStartHandsOver();

private:
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ContentView> m_window;
};

void MainWindowTest::initTestCase()
{
    qputenv("SHELL", "/bin/bash");
    ZshTerminalSession::installFactory();
    TerminalSession::installFactory();
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->commitFiles({{QStringLiteral("README.md"), QByteArray("# hello\n")}}, QStringLiteral("first"));
}

void MainWindowTest::init()
{
    UserDefaults::standard().setValue(AppState::lastRepoKey, m_repo->path());
    UserDefaults::standard().remove(ContentView::kShowTerminalKey);
    m_state = std::make_unique<AppState>();
    m_state->loadSavedState();
    CorvaneLiteApp::startUp(UserDefaults::standard());
    m_window = std::make_unique<ContentView>(*m_state);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_state->gitVM());
}

void MainWindowTest::cleanup()
{
    m_window.reset();
    m_state.reset();
}

void MainWindowTest::startsOverTheSavedRepository()
{
    QCOMPARE(m_window->size(), ContentView::kDefaultSize);
    QCOMPARE(m_state->gitVM()->repoURL(), m_repo->path());
    QCOMPARE(UserDefaults::standard().number(QStringLiteral("NSInitialToolTipDelay")), std::optional<double>(100));
    QCOMPARE(UserDefaults::standard().boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(true));
    // The agent workspaces fill the detail; toolbar and menus are there.
    QVERIFY(qobject_cast<ClaudeTerminalSplitView *>(m_window->detailView()));
    QVERIFY(m_window->toolbar()->newChatButton()->isVisible());
    QVERIFY(m_window->menus()->action(QStringLiteral("menu.toggleTerminal")));
}

void MainWindowTest::bottomTerminalToggles()
{
    QVERIFY(!m_window->bottomTerminal());
    m_window->toolbar()->terminalButton()->click();
    QVERIFY(m_window->bottomTerminal());
    QVERIFY(m_window->bottomTerminal()->isVisible());
    QCOMPARE(UserDefaults::standard().boolean(ContentView::kShowTerminalKey), std::optional<bool>(true));
    // A new window starts with the panel as it was left.
    m_window.reset();
    m_window = std::make_unique<ContentView>(*m_state);
    QVERIFY(m_window->bottomTerminal());
    AppNotifications::instance().post(AppNotifications::toggleTerminal);
    QVERIFY(!m_window->bottomTerminal());
    QCOMPARE(UserDefaults::standard().boolean(ContentView::kShowTerminalKey), std::optional<bool>(false));
}

void MainWindowTest::interactiveWidgetsHaveAccessibleNames()
{
    m_window->toolbar()->terminalButton()->click();
    const QList<QAbstractButton *> buttons = m_window->toolbar()->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->objectName().startsWith(QLatin1String("qt_")))
            continue; // the toolbar's own extension button
        QVERIFY2(!button->objectName().isEmpty(), qPrintable(button->text()));
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
    }
}

void MainWindowTest::menusShowNoTerminalChords()
{
    // A bare Ctrl+letter or Ctrl+digit belongs to the program in a terminal.
    for (QAction *action : m_window->menuBar()->findChildren<QAction *>()) {
        const QKeySequence chord = action->shortcut();
        if (chord.isEmpty())
            continue;
        const QKeyCombination key = chord[0];
        const bool ctrlOnly = key.keyboardModifiers() == Qt::ControlModifier;
        const bool letterOrDigit = (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
            || (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9);
        QVERIFY2(!(ctrlOnly && letterOrDigit), qPrintable(action->objectName()));
    }
    QCOMPARE(m_window->menus()->action(QStringLiteral("menu.toggleTerminal"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    m_state->setZoomLevel(1.0);
    m_window->menus()->action(QStringLiteral("menu.zoomIn"))->trigger();
    QCOMPARE(m_state->zoomLevel(), 1.1);
    m_window->menus()->action(QStringLiteral("menu.zoomReset"))->trigger();
    QCOMPARE(m_state->zoomLevel(), 1.0);
}

void MainWindowTest::newChatAddsAnAgentPane()
{
    const qsizetype before = m_state->getClaudeTerminalSplitVM()->panes().size();
    m_window->toolbar()->newChatButton()->click();
    QCOMPARE(m_state->getClaudeTerminalSplitVM()->panes().size(), before + 1);
}

void MainWindowTest::sigtermQuitsCleanlyAndSecondStartHandsOver()
{
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/corvane-lite");
    if (!QFileInfo(app).isExecutable())
        QSKIP("the application is not built");
    // A process of its own: its own home and runtime folder, outside the test harness.
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/Corvane Lite")));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString defaultsFile = home + QStringLiteral("/.config/Corvane Lite/defaults.json");
    {
        QFile f(defaultsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"buildPermissionMode", "plan"}}).toJson());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XCTestSessionIdentifier"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString socket = runtime + QStringLiteral("/corvane-lite/") + SingleInstance::kSocketName;

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(app, {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    // A second start hands its file over and ends by itself.
    const QString note = root.filePath(QStringLiteral("note.md"));
    {
        QFile noteFile(note);
        QVERIFY(noteFile.open(QIODevice::WriteOnly));
    }
    QProcess second;
    second.setProcessEnvironment(env);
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
    const QJsonObject saved = QJsonDocument::fromJson(f.readAll()).object();
    QVERIFY(!saved.contains(QStringLiteral("buildPermissionMode")));
}

CORVANE_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
