#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class QTimer;

namespace corvane {

// The one queue of in-window toasts. Any main-thread code reports the outcome of
// a user action through show(); the overlay draws activeToasts and forwards the
// user's clicks back to dismiss().
class ToastManager : public QObject
{
    Q_OBJECT
public:
    struct Toast
    {
        enum class Style
        {
            success,
            error,
            info,
            git,
            warning,
            reminder
        };

        QUuid id;
        Style style = Style::info;
        QString title;
        std::optional<QString> subtitle;
        std::function<void()> onTap;

        // Identity only: the action cannot be compared.
        bool operator==(const Toast &other) const { return id == other.id; }

        // Icon name: an image of our own assets when usesAsset, else a platform symbol.
        static QString icon(Style style);
        static bool usesAsset(Style style);
        static QColor color(Style style);
    };
    using Style = Toast::Style;

    static constexpr int kMaxToasts = 5;
    static constexpr double kDefaultDuration = 3.5;
    static constexpr double kErrorDuration = 6.0;
    // Curves the overlay uses: a spring on arrival, an ease-out on removal.
    static constexpr int kArrivalAnimationMs = 350;
    static constexpr int kRemovalAnimationMs = 250;

    static ToastManager &shared();

    explicit ToastManager(QObject *parent = nullptr);
    ~ToastManager() override;

    // Newest first, never more than kMaxToasts.
    const QList<Toast> &activeToasts() const { return m_activeToasts; }

    // duration in seconds; absent means the style's default.
    void show(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
              Style style = Style::info, std::optional<double> duration = std::nullopt,
              std::function<void()> onTap = {});
    // Removes the toast now and cancels its automatic dismissal; unknown ids are ignored.
    void dismiss(const QUuid &id);

    static double displayTime(Style style, std::optional<double> duration);

    // The pending automatic dismissal of a shown toast, in milliseconds.
    std::optional<int> dismissInterval(const QUuid &id) const;

Q_SIGNALS:
    void activeToastsChanged();

private:
    void cancelDismissal(const QUuid &id);

    QList<Toast> m_activeToasts;
    QHash<QUuid, QTimer *> m_dismissTasks;
};

} // namespace corvane
