#include <QApplication>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "ViewModels/AppState.h"
#include "Views/TerminalSession.h"
#include "Views/ZshTerminalSession.h"
#include "app/ContentView.h"
#include "app/CorvaneLiteApp.h"
#include "app/StartupProbe.h"

int main(int argc, char **argv)
{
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
