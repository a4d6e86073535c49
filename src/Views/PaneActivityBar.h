#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPointer>

#include "Models/AppTheme.h"
#include "Services/CoordinationReader.h"

class QLabel;
class QAbstractButton;
class QVBoxLayout;
class QVariantAnimation;
class QStackedWidget;

namespace corvane {

class ActivityTimer;
class ToolActivityFeed;

// The floating card at the top of a default-agent pane's terminal: the newest tool call with
// its timer, opening into the running calls and the last finished ones. It lies over its
// parent (the terminal) and hears the shared feed of its repository only while the parent
// is on screen. The card hides once nothing runs and the last call ended 12 s ago or more.
// Main thread.
class PaneActivityBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kRecentSeconds = 12;
    static constexpr int kMaxWidth = 360;

    PaneActivityBar(ToolActivityFeed &feed, const QString &agentId, const QString &repoPath,
                    const AppTheme &theme, QWidget *parent);
    ~PaneActivityBar() override;

    // The short text shown for a call: a path's last component, else the first 48 characters.
    static QString label(const CockpitToolActivity &call);
    // Something runs, or the newest finished call ended less than 12 s before `now`.
    static bool shouldShow(const QList<CockpitToolActivity> &running,
                           const QList<CockpitToolActivity> &recent, const QDateTime &now);

    const QList<CockpitToolActivity> &running() const { return m_running; }
    const QList<CockpitToolActivity> &recent() const { return m_recent; }
    bool isCardShown() const { return m_cardShown; }
    bool isExpanded() const { return m_expanded; }
    bool isListening() const { return m_handle != 0; }
    void setExpanded(bool expanded);
    void setTheme(const AppTheme &theme);
    QString agentId() const { return m_agentId; }
    QString repoPath() const { return m_repoPath; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void listen(bool onScreen);
    QDateTime clock() const;
    void take(const QList<CockpitAgent> &agents, const QDateTime &readAt);
    void rebuild();
    void rebuildList();
    void restyle();
    void showCard(bool shown);
    void place();
    QWidget *makeRow(const CockpitToolActivity &call);

    QPointer<ToolActivityFeed> m_feed; // the application state's, which may go first at exit
    QString m_agentId;
    QString m_repoPath;
    AppTheme m_theme;
    QList<CockpitToolActivity> m_running;
    QList<CockpitToolActivity> m_recent;
    QDateTime m_now;
    bool m_expanded = false;
    bool m_cardShown = false;
    int m_handle = 0;

    QFrame *m_card = nullptr;
    QAbstractButton *m_summary = nullptr;
    QStackedWidget *m_stateMark = nullptr;
    QLabel *m_toolIcon = nullptr;
    QLabel *m_headline = nullptr;
    ActivityTimer *m_timer = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_chevron = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QVariantAnimation *m_animation = nullptr;
    double m_shown = 0; // 0 hidden above, 1 in place
};

} // namespace corvane
