/*
 * Builds the running application in a fixed order: saved state, core start-up, the terminal
 * factories, key bindings and settings, the main window, and then signal handling and to-do
 * reminders. Quit work is connected to aboutToQuit and also run from the destructor. The
 * destructor releases the members in the reverse of their creation, so the window goes before the
 * key bindings and the state it holds references to.
 */
#include "app/AppSession.h"

#include <csignal>

#include <QApplication>
#include <QTimer>

#include "Platform/UnixSignalWatcher.h"
#include "Services/AppNotificationDelegate.h"
#include "Services/TodoNotificationService.h"
#include "Services/TodosService.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/SettingsWindow.h"
#include "Views/TerminalSession.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/StartupProbe.h"

namespace corvane {

void AppSession::configureApplication()
{
    QApplication::setApplicationName(QStringLiteral("Corvane Lite"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    // Only the domain: an organisation name would move Qt's per-application
    // folders under "<organisation>/Corvane Lite".
    QApplication::setOrganizationDomain(QStringLiteral("corvane-lite.com"));
    QApplication::setDesktopFileName(QStringLiteral("corvane-lite"));
}

AppSession::AppSession()
{
    m_appState = std::make_unique<AppState>();
    // The state is loaded before anything reads it; the key bindings, settings and window made
    // below are all built on it.
    m_appState->loadSavedState();
    m_appState->setupPresence();
    CorvaneLiteApp::startUp(UserDefaults::standard());
    // Terminal sessions are made by the models of the core through these.
    ZshTerminalSession::installFactory();
    TerminalSession::installFactory();

    m_keybindings = std::make_unique<KeybindingStore>();
    // Settings need both the state and the key bindings alive, and the window made next holds
    // references to both, which is why the destructor resets the window before either of them.
    CorvaneLiteApp::installSettings(*m_appState, *m_keybindings);

    m_window = std::make_unique<ContentView>(*m_appState, *m_keybindings);
    // SIGTERM and SIGINT quit as closing the window does.
    m_signalWatcher = std::make_unique<UnixSignalWatcher>(QList<int>{SIGTERM, SIGINT});
    // The lambdas capture raw pointers, but each connection uses the window as its context, so Qt
    // disconnects them when the window is destroyed.
    ContentView *window = m_window.get();
    connect(m_signalWatcher.get(), &UnixSignalWatcher::received, window, [window] {
        window->close();
        QCoreApplication::quit();
    });
    AppState *appState = m_appState.get();
    // CorvaneLiteApp::terminate runs here on quit and again in the destructor.
    connect(qApp, &QCoreApplication::aboutToQuit, window, [appState] { CorvaneLiteApp::terminate(*appState); });
    // To-do reminders go out through the notification delegate, armed from "todos.json".
    TodoNotificationService &reminders = TodoNotificationService::shared();
    // Each reminder is handed to the state's notification delegate with its identifier and
    // content.
    reminders.setDeliver([appState](const QString &identifier, const DesktopNotifications::Content &content) {
        appState->notificationDelegate()->deliver(identifier, content);
    });
    // Every saved to-do is loaded at once and its reminders are armed.
    reminders.start(TodosService::loadAll());
    // On quit, the covered reminders are recorded and pending to-do writes are flushed, so nothing
    // queued is lost at exit.
    connect(qApp, &QCoreApplication::aboutToQuit, window, [] {
        TodoNotificationService::shared().recordCovered();
        TodosWriter::shared().flush();
    });
    // Only the change to active triggers the core's hook; going inactive or hidden does nothing.
    connect(qApp, &QGuiApplication::applicationStateChanged, window, [appState](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            CorvaneLiteApp::applicationBecameActive(*appState);
    });
}

AppSession::~AppSession()
{
    // The settings window goes first and then the quit work runs. The signal watcher is dropped
    // before the window, so no signal can close a window that is being destroyed.
    SettingsWindow::uninstall();
    CorvaneLiteApp::terminate(*m_appState);
    m_signalWatcher.reset();
    m_window.reset();
    m_keybindings.reset();
    m_appState.reset();
}

void AppSession::show()
{
    m_window->show();
    // The zero-delay timer runs the launch task after the window's show events have been handled;
    // with the window as context, the task is dropped if the window is gone first.
    QTimer::singleShot(0, m_window.get(), [] { CorvaneLiteApp::launchTask(); });
    StartupProbe::installIfRequested(m_window.get());
}

} // namespace corvane
