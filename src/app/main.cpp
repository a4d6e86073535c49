#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QTimer>
#include <QUrl>

#include "Platform/AppNotifications.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignalWatcher.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/SettingsWindow.h"
#include "Views/TerminalSession.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/StartupProbe.h"

namespace {

// The first argument that names a local markdown file, or "".
QString markdownArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString path = corvane::SingleInstance::localMarkdownPath(arguments.at(i));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// Without a display Qt aborts with a core dump; say what is missing instead.
bool hasDisplay(int argc, char **argv)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char *v = std::getenv(name); v && *v)
            return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

void openMarkdown(const QString &path)
{
    corvane::AppNotifications::instance().post(corvane::AppNotifications::openMarkdownFile, QUrl::fromLocalFile(path));
}

} // namespace

int main(int argc, char **argv)
{
    if (!hasDisplay(argc, argv)) {
        std::fputs(
            "Corvane Lite needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
            "Start it from a desktop session (or set QT_QPA_PLATFORM, e.g. QT_QPA_PLATFORM=offscreen).\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Lite"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    // Only the domain: an organisation name would move Qt's per-application
    // folders under "<organisation>/Corvane Lite".
    QApplication::setOrganizationDomain(QStringLiteral("corvane-lite.com"));
    QApplication::setDesktopFileName(QStringLiteral("corvane-lite"));

    const QString markdown = markdownArgument(QApplication::arguments());
    if (corvane::SingleInstance::isAnotherRunning()) {
        if (!markdown.isEmpty() && corvane::SingleInstance::handOver(markdown))
            return 0;
        std::fprintf(stderr, "Corvane Lite is already running.\n");
        return 0;
    }
    corvane::SingleInstance instance;
    instance.listen();

    corvane::AppState appState;
    appState.loadSavedState();
    appState.setupPresence();
    corvane::CorvaneLiteApp::startUp(corvane::UserDefaults::standard());
    // Terminal sessions are made by the models of the core through these.
    corvane::ZshTerminalSession::installFactory();
    corvane::TerminalSession::installFactory();

    corvane::KeybindingStore keybindings;
    corvane::CorvaneLiteApp::installSettings(appState, keybindings);

    corvane::ContentView window(appState, keybindings);
    // SIGTERM and SIGINT quit as closing the window does.
    corvane::UnixSignalWatcher signalWatcher({SIGTERM, SIGINT});
    QObject::connect(&signalWatcher, &corvane::UnixSignalWatcher::received, &window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&appState] { corvane::CorvaneLiteApp::terminate(appState); });
    QObject::connect(&instance, &corvane::SingleInstance::fileReceived, &window, [&window](const QString &path) {
        openMarkdown(path);
        window.raise();
        window.activateWindow();
    });

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &window, [&appState](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            corvane::CorvaneLiteApp::applicationBecameActive(appState);
    });

    window.show();
    QTimer::singleShot(0, &window, [] { corvane::CorvaneLiteApp::launchTask(); });
    corvane::StartupProbe::installIfRequested(&window);
    if (!markdown.isEmpty())
        openMarkdown(markdown);
    const int status = QApplication::exec();
    corvane::SettingsWindow::uninstall();
    corvane::CorvaneLiteApp::terminate(appState);
    return status;
}
