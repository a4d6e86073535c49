/*
 * Tells whether the screen in use is taller than wide. It asks the focused window's screen first,
 * then the primary screen.
 */
#include "Models/DisplayOrientation.h"

#include <optional>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace corvane::DisplayOrientation {

namespace {

std::optional<QRectF> activeScreenFrame()
{
    // Without a QGuiApplication there is no screen to ask, so there is no frame and isPortrait()
    // gives false.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    if (QWindow *window = QGuiApplication::focusWindow()) {
        if (QScreen *screen = window->screen())
            return QRectF(screen->geometry());
    }
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return QRectF(screen->geometry());
    return std::nullopt;
}

} // namespace

bool isPortrait()
{
    const auto frame = activeScreenFrame();
    return frame && isPortrait(*frame);
}

bool isPortrait(const QRectF &frame)
{
    // A 1080 by 1920 frame is portrait, while 1920 by 1080 and 1000 by 1000 are not.
    return frame.height() > frame.width();
}

} // namespace corvane::DisplayOrientation
