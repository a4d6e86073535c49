#include "Views/Keyboard/SaveTarget.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

#include "Platform/AppNotifications.h"

namespace corvane::SaveTarget {

namespace {

QHash<const QWidget *, std::function<void()>> &saves()
{
    static QHash<const QWidget *, std::function<void()>> table;
    return table;
}

} // namespace

void install(QWidget *window, std::function<void()> save)
{
    // The "saveFile" notification (posted by the Save action) goes to the active window.
    static const bool listening = [] {
        QObject::connect(&AppNotifications::instance(), &AppNotifications::posted, qApp, [](const QString &name) {
            if (name == AppNotifications::saveFile)
                saveActive();
        });
        return true;
    }();
    Q_UNUSED(listening);
    saves().insert(window, std::move(save));
    QObject::connect(window, &QObject::destroyed, qApp, [window] { saves().remove(window); });
}

std::function<void()> active()
{
    const QWidget *window = QApplication::activeWindow();
    return window ? saves().value(window) : std::function<void()>();
}

bool saveActive()
{
    const std::function<void()> save = active();
    if (save)
        save();
    return bool(save);
}

} // namespace corvane::SaveTarget
