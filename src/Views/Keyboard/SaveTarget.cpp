/*
 * Keeps a process-wide table from top-level widget pointer to a save callback and an optional
 * availability check. install() adds an entry and removes it when the widget is destroyed.
 * active() looks up QApplication::activeWindow() and returns its save only while it is available.
 * saveActive() runs that save. The first install() also connects the saveFile notification to
 * saveActive().
 */
#include "Views/Keyboard/SaveTarget.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

#include "Platform/AppNotifications.h"

namespace corvane::SaveTarget {

namespace {

struct Target
{
    std::function<void()> save;
    std::function<bool()> available;
};

QHash<const QWidget *, Target> &saves()
{
    static QHash<const QWidget *, Target> table;
    return table;
}

} // namespace

void install(QWidget *window, std::function<void()> save, std::function<bool()> available)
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
    // A second install() for the same window replaces its earlier entry.
    saves().insert(window, {std::move(save), std::move(available)});
    QObject::connect(window, &QObject::destroyed, qApp, [window] { saves().remove(window); });
}

std::function<void()> active()
{
    const QWidget *window = QApplication::activeWindow();
    const Target target = window ? saves().value(window) : Target();
    // A missing window or entry yields a default Target, whose empty save is returned. An absent
    // availability check counts as always available.
    return !target.available || target.available() ? target.save : std::function<void()>();
}

bool saveActive()
{
    const std::function<void()> save = active();
    if (save)
        save();
    return bool(save);
}

} // namespace corvane::SaveTarget
