#pragma once

#include <functional>

#include <QDateTime>
#include <QWidget>

#include "Models/AppTheme.h"

class QLabel;
class QVariantAnimation;

namespace corvane {

class PresenceStore;
class WhileShownTimer;

// The header's capsule while the pane's agent works: a dot blinking once a second, what the
// agent does and how long its current step has taken. It follows the presence store, takes
// no room while the agent is not working, and redraws once a second only while shown.
// Main thread.
class ActivityChip : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ActivityChip(PresenceStore &store, const QString &agentId, QWidget *parent = nullptr);

    void setTheme(const AppTheme &theme, bool isActive);
    void setClock(Clock clock);

    // As last drawn: the activity text, the time and the dot's opacity.
    QString activityText() const;
    QString timeText() const;
    double dotOpacity() const { return m_dotTarget; }
    bool isTicking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void tick();

    PresenceStore &m_store;
    QString m_agentId; // lower case
    AppTheme m_theme;
    bool m_isActive = false;
    QString m_styleKey;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    QDateTime m_updatedAt;
    QWidget *m_dot = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_time = nullptr;
    WhileShownTimer *m_timer = nullptr;
    QVariantAnimation *m_blink = nullptr;
    double m_dotOpacity = 1.0;
    double m_dotTarget = 1.0;
};

} // namespace corvane
