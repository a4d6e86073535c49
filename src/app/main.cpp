#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "ViewModels/AppState.h"
#include "Views/TerminalSession.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/StartupProbe.h"

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    if (!hasDisplay(argc, argv)) {
        std::fputs("Corvane Lite needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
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

    corvane::CorvaneLiteApp::registerDefaults(corvane::UserDefaults::standard());
    // The login shell's PATH takes seconds to capture: start it now, in the
    // background, so agents and tools find it ready.
    corvane::ClaudeCodeService::warmShellPATH();
    // Terminal sessions are made by the models of the core through these.
    corvane::ZshTerminalSession::installFactory();
    corvane::TerminalSession::installFactory();

    corvane::AppState appState;
    appState.loadSavedState();

    corvane::ContentView window(appState);
    window.show();
    corvane::StartupProbe::installIfRequested(&window);
    return QApplication::exec();
}
