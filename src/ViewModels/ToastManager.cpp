/*
 * Keeps a newest-first list of toasts, each with a single-shot QTimer stored under its id that
 * calls dismiss when it fires. show prepends the toast, trims the oldest ones beyond kMaxToasts
 * and cancels their timers, then arms the new toast's timer. dismiss and the trimming both go
 * through cancelDismissal, so every removed toast loses its timer entry too. The Toast statics map
 * a style to an icon name, an asset flag and a colour for drawing. shared() hands out one instance
 * made on first use.
 */
#include "ViewModels/ToastManager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QTimer>

namespace corvane {

QString ToastManager::Toast::icon(Style style)
{
    switch (style) {
    case Style::success:
        return QStringLiteral("success");
    case Style::error:
        return QStringLiteral("icon-error");
    case Style::info:
        return QStringLiteral("info");
    case Style::git:
        return QStringLiteral("arrow.triangle.branch");
    case Style::warning:
        return QStringLiteral("icon-warn");
    case Style::reminder:
        return QStringLiteral("bell.badge.fill");
    }
    // Reached only for a value outside the listed styles: an empty name.
    return {};
}

bool ToastManager::Toast::usesAsset(Style style)
{
    // The three styles whose icon names in icon() are our own assets rather than platform symbols.
    return style == Style::success || style == Style::error || style == Style::warning;
}

QColor ToastManager::Toast::color(Style style)
{
    // The platform's standard named colours.
    switch (style) {
    case Style::success:
        return QColor(0x34, 0xC7, 0x59);
    case Style::error:
        return QColor(0xFF, 0x3B, 0x30);
    case Style::info:
        return QColor(0x00, 0x7A, 0xFF);
    case Style::git:
        return QColor(0xFF, 0x95, 0x00);
    case Style::warning:
        return QColor(0xFF, 0xCC, 0x00);
    case Style::reminder:
        return QColor(0x00, 0x7A, 0xFF);
    }
    return {};
}

ToastManager &ToastManager::shared()
{
    // Created on first call and never deleted; it has no parent.
    static ToastManager *instance = new ToastManager;
    return *instance;
}

ToastManager::ToastManager(QObject *parent) : QObject(parent) {}

ToastManager::~ToastManager() = default;

double ToastManager::displayTime(Style style, std::optional<double> duration)
{
    // An explicit duration wins even when it is zero or negative; without one an error shows 6.0 s
    // and every other style 3.5 s.
    if (duration)
        return *duration;
    return style == Style::error ? kErrorDuration : kDefaultDuration;
}

void ToastManager::show(const QString &title, const std::optional<QString> &subtitle, Style style,
                        std::optional<double> duration, std::function<void()> onTap)
{
    Toast toast;
    toast.id = QUuid::createUuid();
    toast.style = style;
    toast.title = title;
    toast.subtitle = subtitle;
    toast.onTap = std::move(onTap);

    m_activeToasts.prepend(toast);
    // Showing a sixth toast leaves six in the list; the oldest, at the end, is removed and its
    // timer cancelled.
    while (m_activeToasts.size() > kMaxToasts) {
        cancelDismissal(m_activeToasts.constLast().id);
        m_activeToasts.removeLast();
    }

    // QTimer takes whole milliseconds in int range; a negative time closes at once.
    const double ms = std::clamp(std::round(displayTime(style, duration) * 1000.0), 0.0, double(INT_MAX));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // For example 3.5 s becomes 3500 ms, and -1 s becomes 0 ms, which dismisses on the next timer
    // turn.
    timer->setInterval(int(ms));
    const QUuid id = toast.id;
    // The lambda keeps the id, not a position, so prepending or trimming other toasts cannot make
    // it dismiss the wrong one.
    connect(timer, &QTimer::timeout, this, [this, id] { dismiss(id); });
    m_dismissTasks.insert(id, timer);
    timer->start();

    Q_EMIT activeToastsChanged();
}

void ToastManager::dismiss(const QUuid &id)
{
    cancelDismissal(id);
    // removeIf answers the number removed, so an id already gone emits nothing.
    const auto removed = m_activeToasts.removeIf([&id](const Toast &t) { return t.id == id; });
    if (removed > 0)
        Q_EMIT activeToastsChanged();
}

std::optional<int> ToastManager::dismissInterval(const QUuid &id) const
{
    // value() gives a null pointer for an unknown or already dismissed id.
    if (QTimer *timer = m_dismissTasks.value(id))
        return timer->interval();
    return std::nullopt;
}

void ToastManager::cancelDismissal(const QUuid &id)
{
    if (QTimer *timer = m_dismissTasks.take(id)) {
        timer->stop();
        // Deleted later: this may run inside the timer's own timeout.
        timer->deleteLater();
    }
}

} // namespace corvane
