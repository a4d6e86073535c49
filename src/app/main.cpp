/*
 * Application entry. It refuses to start without a display, builds the QApplication, and lets only
 * one instance run. A second launch hands its markdown path to the running instance and exits. The
 * first instance listens for such handovers, shows the session's window, then opens its own
 * markdown argument. Markdown files are opened by posting an app-wide notification, not by calling
 * the window.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QUrl>

#include "Platform/AppNotifications.h"
#include "Platform/BeforeApplication.h"
#include "Platform/SingleInstance.h"
#include "app/AppSession.h"
#include "app/ContentView.h"

namespace {

// The first argument that names a local markdown file, or "".
QString markdownArgument(const QStringList &arguments)
{
    // Index 0 is the program itself, so the search starts at 1.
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
    // A variable counts only when set and non-empty.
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
    corvane::BeforeApplication::run();
    QApplication app(argc, argv);
    corvane::AppSession::configureApplication();

    const QString markdown = markdownArgument(QApplication::arguments());
    // A second launch always returns 0: after a successful handover, or with a message when there
    // is no markdown path or the handover fails.
    if (corvane::SingleInstance::isAnotherRunning()) {
        if (!markdown.isEmpty() && corvane::SingleInstance::handOver(markdown))
            return 0;
        std::fprintf(stderr, "Corvane Lite is already running.\n");
        return 0;
    }
    // Listening starts only after the check above, so only the first instance serves handovers.
    corvane::SingleInstance instance;
    instance.listen();

    corvane::AppSession session;
    corvane::ContentView &window = session.window();
    // A received path is opened and the window brought to the front. The window is the context, so
    // the connection ends with it.
    QObject::connect(&instance, &corvane::SingleInstance::fileReceived, &window, [&window](const QString &path) {
        openMarkdown(path);
        window.raise();
        window.activateWindow();
    });
    session.show();
    // Posted only after session.show(), so the window is up when the notification arrives.
    if (!markdown.isEmpty())
        openMarkdown(markdown);
    return QApplication::exec();
}
